#include "render/static_layer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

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
    auto made = std::make_shared<const StaticLayers>(make());
    const auto same_kind = std::count_if(c.entries.begin(), c.entries.end(),
                                         [&](const Entry& e) { return e.key.kind == key.kind; });
    if (static_cast<size_t>(same_kind) >= KEPT_PER_KIND) {
        c.entries.erase(std::find_if(c.entries.begin(), c.entries.end(),
                                     [&](const Entry& e) { return e.key.kind == key.kind; }));
    }
    c.entries.push_back({key, made});
    return made;
}

void blend_static_layers(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         const StaticLayers& s) {
    if (s.w <= 0 || s.h <= 0) return;
    const Canvas c(pixels, len, width, height);
    const Range rows = c.rows(static_cast<double>(s.y0), static_cast<double>(s.y0 + s.h - 1));
    const Range cols = c.cols(static_cast<double>(s.x0), static_cast<double>(s.x0 + s.w - 1));
    if (rows.empty() || cols.empty()) return;
    const int64_t x_lo = cols.lo, n = cols.hi - cols.lo + 1;
    for (int64_t y = rows.lo; y <= rows.hi; ++y) {
        uint32_t* out = c.row(y) + x_lo;
        // The layer's index of the first pixel drawn. A pointer to the layer's column 0 would lie
        // before its storage when the box starts right of the frame's column 0, which C++ does
        // not allow (the sanitizer build stops on it).
        const size_t at = static_cast<size_t>((y - s.y0) * s.w + (x_lo - s.x0));
        for (const StaticLayers::Layer& layer : s.layers) {
            const uint16_t* wt = layer.weights.data() + at;
            if (layer.colours.empty()) {
                const uint32_t colour = layer.colour;
                for (int64_t i = 0; i < n; ++i) out[i] = blend_weighted(out[i], colour, wt[i]);
            } else {
                const uint32_t* col = layer.colours.data() + at;
                for (int64_t i = 0; i < n; ++i) out[i] = blend_weighted(out[i], col[i], wt[i]);
            }
        }
    }
}

}  // namespace zarv
