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
                const size_t at = by * static_cast<size_t>(s.w);
                if (layer.colours.empty()) {
                    const uint32_t colour = layer.colour;
                    for (int64_t i = a; i < b; ++i) {
                        uint32_t& p = row[s.x0 + i];
                        p = blend_weighted(p, colour, layer.weights[at + static_cast<size_t>(i)]);
                    }
                } else {
                    for (int64_t i = a; i < b; ++i) {
                        const size_t k = at + static_cast<size_t>(i);
                        uint32_t& p = row[s.x0 + i];
                        p = blend_weighted(p, layer.colours[k], layer.weights[k]);
                    }
                }
            }
        }
    }
}

}  // namespace zarv
