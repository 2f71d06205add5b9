#include "render/static_layer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/canvas.h"
#include "render/raster.h"

namespace zarv {

uint32_t blend_weight(double coverage) {
    if (!(coverage > 0.0)) return 0;
    if (coverage >= 0.999) return 256;
    return static_cast<uint32_t>(coverage * 256.0);
}

uint32_t blend_weighted(uint32_t dst, uint32_t src, uint32_t a) {
    if (a == 0) return dst;
    if (a >= 256) return src & 0x00FFFFFFu;
    return blend_mix(dst, src, a);
}

LayerBox layer_box(double left, double top, double right, double bottom, uint64_t width, uint64_t height) {
    LayerBox b;
    if (!(left <= right) || !(top <= bottom)) return b;
    // Every row of the frame, not only this thread's band: the layers are made once for all.
    const Range cols = pixel_range(left, right, {0, static_cast<int64_t>(std::min<uint64_t>(width, INT32_MAX)) - 1});
    const Range rows = pixel_range(top, bottom, {0, static_cast<int64_t>(std::min<uint64_t>(height, INT32_MAX)) - 1});
    b.x0 = cols.lo, b.y0 = rows.lo, b.x1 = cols.hi, b.y1 = rows.hi;
    return b;
}

StaticLayers::StaticLayers(const LayerBox& box, size_t count, bool per_pixel_colour) {
    if (box.x0 > box.x1 || box.y0 > box.y1) return;
    x0 = box.x0, y0 = box.y0, w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    layers.resize(count);
    for (Layer& l : layers) {
        l.weights.assign(static_cast<size_t>(w * h), 0);
        if (per_pixel_colour) l.colours.assign(static_cast<size_t>(w * h), 0);
    }
}

namespace {

constexpr size_t KEPT_PER_KIND = 8;

// Most of a shading's box is untouched (a ring, a glint at one side): the runs let each frame
// pass over it.
void find_runs(StaticLayers& s) {
    for (StaticLayers::Layer& layer : s.layers) {
        layer.row_runs.assign(1, 0);
        layer.runs.clear();
        for (int64_t y = 0; y < s.h; ++y) {
            const uint16_t* wt = layer.weights.data() + static_cast<size_t>(y * s.w);
            for (int64_t x = 0; x < s.w;) {
                if (wt[x] == 0) {
                    ++x;
                    continue;
                }
                const int64_t first = x;
                while (x < s.w && wt[x] != 0) ++x;
                layer.runs.emplace_back(first, x);
            }
            layer.row_runs.push_back(layer.runs.size());
        }
    }
}

struct Entry {
    StaticLayerKey key;
    std::shared_ptr<const StaticLayers> layers;
};

struct Cache {
    std::mutex mutex;
    std::vector<Entry> entries;  // newest last
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

std::shared_ptr<const StaticLayers> static_layers(const StaticLayerKey& key,
                                                  const std::function<StaticLayers()>& make) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const Entry& e : c.entries)
        if (e.key == key) return e.layers;
    StaticLayers built = make();
    find_runs(built);
    auto made = std::make_shared<const StaticLayers>(std::move(built));
    const auto same_kind = std::count_if(c.entries.begin(), c.entries.end(),
                                         [&](const Entry& e) { return e.key.kind == key.kind; });
    if (static_cast<size_t>(same_kind) >= KEPT_PER_KIND) {
        c.entries.erase(std::find_if(c.entries.begin(), c.entries.end(),
                                     [&](const Entry& e) { return e.key.kind == key.kind; }));
    }
    c.entries.push_back({key, made});
    return made;
}

namespace {

// blend_weighted over n pixels: out[i] with colours[i] (or `colour` when colours is null) by
// weights[i].
void blend_weighted_run(uint32_t* out, const uint32_t* colours, uint32_t colour, const uint16_t* weights, int64_t n) {
    int64_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: a channel times a weight of at most 256 stays below
    // 1 << 16, so each lane is blend_mix's channel exactly. A weight of 0 keeps the whole pixel;
    // any other clears its top byte, as blend_weighted does.
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    const __m128i low_bytes = _mm_set1_epi32(0x00FFFFFF);
    const __m128i one_colour = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 4 <= n; i += 4) {
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i src =
            colours ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i)) : one_colour;
        __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + i));
        w = _mm_sub_epi16(w, _mm_subs_epu16(w, full));  // weights above 256 count as 256
        const __m128i w2 = _mm_unpacklo_epi16(w, w);      // w0 w0 w1 w1 w2 w2 w3 w3
        const __m128i w_lo = _mm_unpacklo_epi32(w2, w2), w_hi = _mm_unpackhi_epi32(w2, w2);
        const auto mix = [&](__m128i s, __m128i d, __m128i a) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a))), 8);
        };
        const __m128i lo = mix(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero), w_lo);
        const __m128i hi = mix(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero), w_hi);
        const __m128i mixed = _mm_and_si128(_mm_packus_epi16(lo, hi), low_bytes);
        const __m128i keep = _mm_cmpeq_epi32(_mm_unpacklo_epi16(w, zero), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_and_si128(keep, dst), _mm_andnot_si128(keep, mixed)));
    }
#endif
    for (; i < n; ++i) out[i] = blend_weighted(out[i], colours ? colours[i] : colour, weights[i]);
}

}  // namespace

void blend_static_layers(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         const StaticLayers& s) {
    if (s.w <= 0 || s.h <= 0) return;
    const Canvas c(pixels, len, width, height);
    const Range rows = c.rows(static_cast<double>(s.y0), static_cast<double>(s.y0 + s.h - 1));
    const Range cols = c.cols(static_cast<double>(s.x0), static_cast<double>(s.x0 + s.w - 1));
    if (rows.empty() || cols.empty()) return;
    // The box's columns [b_lo, b_hi) that may be written.
    const int64_t b_lo = cols.lo - s.x0, b_hi = cols.hi + 1 - s.x0;
    const std::pair<int64_t, int64_t> whole{b_lo, b_hi};
    for (int64_t y = rows.lo; y <= rows.hi; ++y) {
        const size_t by = static_cast<size_t>(y - s.y0);
        // Indices from the frame's and the layer's row starts, not pointers to the box's column
        // 0: such a pointer would lie before the storage when the box starts left of the frame,
        // which C++ does not allow (the sanitizer build stops on it).
        uint32_t* row = c.row(y);
        for (const StaticLayers::Layer& layer : s.layers) {
            const bool indexed = layer.row_runs.size() == static_cast<size_t>(s.h) + 1;
            const auto* run = indexed ? layer.runs.data() + layer.row_runs[by] : &whole;
            const auto* end = indexed ? layer.runs.data() + layer.row_runs[by + 1] : &whole + 1;
            for (; run != end; ++run) {
                const int64_t a = std::max(run->first, b_lo), b = std::min(run->second, b_hi);
                if (a >= b) continue;
                const size_t at = by * static_cast<size_t>(s.w) + static_cast<size_t>(a);
                const uint32_t* colours = layer.colours.empty() ? nullptr : layer.colours.data() + at;
                blend_weighted_run(row + (s.x0 + a), colours, layer.colour, layer.weights.data() + at, b - a);
            }
        }
    }
}

}  // namespace zarv
