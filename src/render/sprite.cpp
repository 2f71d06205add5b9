#include "render/sprite.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/numbers.h"
#include "render/canvas.h"
#include "render/image_decoder.h"
#include "render/raster.h"

namespace zarv {

SpriteCache& sprite_cache() {
    static SpriteCache cache;
    return cache;
}

std::optional<Sprite> make_sprite(std::span<const uint8_t> bytes, uint64_t side) {
    if (bytes.empty() || side == 0) return std::nullopt;
    const std::optional<RgbaImage> decoded = decode_image(bytes);
    if (!decoded) return std::nullopt;
    const std::optional<RgbaImage> square = resize_lanczos3(*decoded, side, side);
    if (!square) return std::nullopt;
    Sprite s;
    s.side = side;
    const size_t n = static_cast<size_t>(side * side);
    s.pixels.resize(n);
    s.alpha.resize(n);
    const uint8_t* p = square->rgba.data();
    for (size_t i = 0; i < n; ++i, p += 4) {
        s.pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        s.alpha[i] = p[3];
    }
    return s;
}

std::shared_ptr<const Sprite> sprite_cache_get(uint8_t id, std::span<const uint8_t> bytes, uint64_t side) {
    if (bytes.empty() || side == 0) return nullptr;
    SpriteCache& cache = sprite_cache();
    // Held through the decode, so band workers that miss together build the sprite only once.
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const SpriteCacheEntry& e : cache.entries) {
        if (e.id == id && e.side == side) return e.sprite;
    }
    std::optional<Sprite> built = make_sprite(bytes, side);
    if (!built) return nullptr;
    auto sprite = std::make_shared<const Sprite>(std::move(*built));
    std::erase_if(cache.entries, [id](const SpriteCacheEntry& e) { return e.id == id; });
    cache.entries.push_back({id, side, sprite});
    return sprite;
}

namespace {

// Texels j0..j1 - 1 of one row of a square onto the frame row `row`, the square's column 0 at
// frame column x0: alpha 0 leaves the pixel, 255 stores the colour, the rest blend.
inline void blit_texels(uint32_t* row, int64_t x0, const uint32_t* colour, const uint8_t* alpha, int64_t j0,
                        int64_t j1) {
    for (int64_t j = j0; j < j1; ++j) {
        if (alpha[j] == 0) continue;
        uint32_t& out = row[x0 + j];
        out = alpha[j] == 255 ? colour[j] : blend_value(out, colour[j], alpha[j] / 255.0);
    }
}

}  // namespace

void blit_square(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, int32_t x0, int32_t y0,
                 uint64_t side, const uint32_t* colour, const uint8_t* alpha) {
    if (side == 0) return;
    const Canvas c(pixels, len, width, height);
    const int64_t s = static_cast<int64_t>(std::min<uint64_t>(side, INT64_MAX / 4));
    const Range rows = c.rows(y0, static_cast<double>(y0 + s - 1)), cols = c.cols(x0, static_cast<double>(x0 + s - 1));
    if (rows.empty() || cols.empty()) return;
    const int64_t i0 = rows.lo - y0, i1 = rows.hi - y0 + 1;
    const int64_t j0 = cols.lo - x0, j1 = cols.hi - x0 + 1;
    for (int64_t i = i0; i < i1; ++i) {
        uint32_t* row = c.row(y0 + i);
        const uint32_t* c = colour + static_cast<uint64_t>(i) * side;
        const uint8_t* a = alpha + static_cast<uint64_t>(i) * side;
        int64_t j = j0;
#if defined(__SSE2__)
        // Artwork is mostly opaque or clear: sixteen such texels at a time are copied or left.
        const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF)), clear = _mm_setzero_si128();
        for (; j + 16 <= j1; j += 16) {
            const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(a16, clear)) == 0xFFFF) continue;
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(a16, opaque)) == 0xFFFF) {
                std::copy(c + j, c + j + 16, row + (x0 + j));
                continue;
            }
            blit_texels(row, x0, c, a, j, j + 16);
        }
#endif
        blit_texels(row, x0, c, a, j, j1);
    }
}

void blit_sprite(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx, double cy,
                 double size, uint8_t id, std::span<const uint8_t> bytes) {
    const double rounded = std::round(size);  // half away from zero
    if (!(rounded >= 1.0)) return;
    const uint64_t side = trunc_saturating<uint64_t>(rounded);
    const std::shared_ptr<const Sprite> sprite = sprite_cache_get(id, bytes, side);
    if (!sprite) return;
    const int32_t x0 = saturate_i32(std::round(cx - size / 2.0));
    const int32_t y0 = saturate_i32(std::round(cy - size / 2.0));
    blit_square(pixels, len, width, height, x0, y0, sprite->side, sprite->pixels.data(), sprite->alpha.data());
}

namespace {

struct NavArtworkStore {
    std::once_flag once;
    std::atomic<bool> ready{false};
    NavArtwork images;
};

NavArtworkStore& nav_artwork_store() {
    static NavArtworkStore store;
    return store;
}

}  // namespace

void nav_artwork_set(NavArtwork images) {
    NavArtworkStore& store = nav_artwork_store();
    std::call_once(store.once, [&] {
        store.images = std::move(images);
        store.ready.store(true, std::memory_order_release);
    });
}

const NavArtwork* nav_artwork() {
    NavArtworkStore& store = nav_artwork_store();
    return store.ready.load(std::memory_order_acquire) ? &store.images : nullptr;
}

std::span<const uint8_t> nav_artwork_image(size_t index) {
    const NavArtwork* art = nav_artwork();
    if (art == nullptr || index >= art->size()) return {};
    return (*art)[index];
}

ScaledImageCache& scaled_image_cache() {
    static ScaledImageCache cache;
    return cache;
}

bool with_scaled_image(std::span<const uint8_t> bytes, uint64_t side, int32_t full_scale,
                       const std::function<void(const ScaledImage&)>& draw) {
    ScaledImageCache& cache = scaled_image_cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const std::optional<ScaledImage>& held = cache.image;
    if (!held || held->side != side || held->full_scale != full_scale || held->source_len != bytes.size()) {
        std::optional<Sprite> built = make_sprite(bytes, side);
        if (!built) return false;
        cache.image = ScaledImage{std::move(built->pixels), side, full_scale, bytes.size(), std::move(built->alpha)};
    }
    draw(*cache.image);
    return true;
}

}  // namespace zarv
