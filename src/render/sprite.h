#pragma once
// Artwork sprites: encoded images turned into squares of a requested side, cached per id, and
// blitted into a frame buffer; plus the set-once store of the navigation artwork and the cache of
// the scaled airspeed face.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace zarv {

// A square picture, never changed once built, so it is read without a lock.
struct Sprite {
    uint64_t side = 0;
    std::vector<uint32_t> pixels;  // side x side, 0x00RRGGBB, top row first
    std::vector<uint8_t> alpha;    // side x side, straight opacity 0..255
};

// Sprite ids: one id always stands for the same image.
constexpr uint8_t SPRITE_HSI_FACE = 0;
constexpr uint8_t SPRITE_HSI_CARD = 1;
constexpr uint8_t SPRITE_RADIO_ALT_FACE = 2;

struct SpriteCacheEntry {
    uint8_t id;
    uint64_t side;
    std::shared_ptr<const Sprite> sprite;
};

// At most one entry per id; the lock is held while a missing sprite is built.
struct SpriteCache {
    std::mutex mutex;
    std::vector<SpriteCacheEntry> entries;
};

// The process-wide sprite cache, created empty on first use.
SpriteCache& sprite_cache();

// Decodes, resizes to side x side (stretching whatever the image's proportions) and splits into
// colour and alpha. None for empty bytes, side 0 or data that is not a PNG or JPEG.
std::optional<Sprite> make_sprite(std::span<const uint8_t> bytes, uint64_t side);

// The cached sprite of this id and side, built on a miss (replacing the id's sprite of any other
// side). None, with the cache unchanged, when make_sprite gives none.
std::shared_ptr<const Sprite> sprite_cache_get(uint8_t id, std::span<const uint8_t> bytes, uint64_t side);

// Draws a side x side square with its top-left pixel at (x0, y0): alpha 0 leaves the buffer,
// 255 stores the colour, anything between blends with coverage alpha / 255. Clipped to the
// buffer and to this thread's RENDER_BAND.
void blit_square(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, int32_t x0, int32_t y0,
                 uint64_t side, const uint32_t* colour, const uint8_t* alpha);

// Draws the sprite of side round(size) centred on (cx, cy); nothing when it cannot be had.
void blit_sprite(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx, double cy,
                 double size, uint8_t id, std::span<const uint8_t> bytes);

// The three encoded navigation images, in this order.
constexpr size_t NAV_HSI_FACE = 0;
constexpr size_t NAV_HSI_CARD = 1;
constexpr size_t NAV_RADIO_ALT_FACE = 2;
using NavArtwork = std::array<std::vector<uint8_t>, 3>;

// Stores the navigation artwork if it is not yet set; a later value is dropped.
void nav_artwork_set(NavArtwork images);
// The stored artwork, or null while unset. Never changes once set.
const NavArtwork* nav_artwork();
// One image of the store; empty while the store is unset.
std::span<const uint8_t> nav_artwork_image(size_t index);

// An airspeed dial face scaled for the current layout.
struct ScaledImage {
    std::vector<uint32_t> pixels;  // side x side, 0x00RRGGBB
    uint64_t side = 0;
    int32_t full_scale = 0;   // knots: 160, 200 or 300
    uint64_t source_len = 0;  // byte length of the encoded image it came from
    std::vector<uint8_t> alpha;
};

struct ScaledImageCache {
    std::mutex mutex;
    std::optional<ScaledImage> image;
};

// The process-wide scaled-face cache, empty at first.
ScaledImageCache& scaled_image_cache();

// Under the cache's lock: reuses the held face when side, full scale and byte length all match,
// else builds it from bytes and replaces the held one; then calls draw with it, still locked.
// False (draw not called, cache unchanged) when the bytes do not give an image.
bool with_scaled_image(std::span<const uint8_t> bytes, uint64_t side, int32_t full_scale,
                       const std::function<void(const ScaledImage&)>& draw);

}  // namespace zarv
