#pragma once
// Shading that depends only on where an instrument stands (its centre and size), not on what it
// shows: the per-pixel colour and blend weight are worked out once for that geometry and kept,
// and each frame only blends them in. The picture is the same as blending per pixel as it is
// worked out, since every pixel of a layer is blended on its own.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zarv {

// The blend rule's weight of a coverage: 0 leaves the pixel, 256 stores the colour, 1 to 255
// mix by that many 256ths (see blend_value).
uint32_t blend_weight(double coverage);
// blend_value with the weight already taken.
uint32_t blend_weighted(uint32_t dst, uint32_t src, uint32_t weight);

// The part of the frame a shading covers, cut to the frame: every pixel of it, or none.
struct LayerBox {
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
};
LayerBox layer_box(double left, double top, double right, double bottom, uint64_t width, uint64_t height);

// Rectangle [x0, x0 + w) x [y0, y0 + h) of frame pixels; per pixel of each layer a colour (or
// the layer's one colour) and a weight. Layers are blended in order.
struct StaticLayers {
    int64_t x0 = 0, y0 = 0, w = 0, h = 0;
    struct Layer {
        uint32_t colour = 0;               // when `colours` is empty
        std::vector<uint32_t> colours;     // w x h, or empty
        std::vector<uint16_t> weights;     // w x h
        // Per row of the box, the runs of columns [first, end) whose weights are not 0: rows are
        // blended only there. static_layers sets them; a layer without them is blended whole.
        std::vector<size_t> row_runs;                   // h + 1 offsets into `runs`
        std::vector<std::pair<int64_t, int64_t>> runs;  // columns of the box
    };
    std::vector<Layer> layers;

    // Sized for the box, with `count` layers of all-zero weights (and colours when per pixel).
    StaticLayers(const LayerBox& box, size_t count, bool per_pixel_colour);
    StaticLayers() = default;
    size_t at(int64_t x, int64_t y) const { return static_cast<size_t>((y - y0) * w + (x - x0)); }
};

// The kinds of kept shading, one per shading of an instrument.
enum StaticLayerKind : uint32_t {
    LAYERS_VOR_FACE = 1,
    LAYERS_HSI_INNER_EDGE,
    LAYERS_HSI_GLASS,
    LAYERS_NEEDLE_HUB,
    LAYERS_ATTITUDE_PEDESTAL,
};

// What a kind of shading is keyed by: the instrument's kind, the figures its shading reads and
// the frame's size (layers are made only where the frame is).
struct StaticLayerKey {
    uint32_t kind;
    std::array<double, 3> figures;
    uint64_t width, height;
    bool operator==(const StaticLayerKey&) const = default;
};

// The kept layers of this key, made by make() when missing; the whole rectangle is made, not
// only this thread's band, so every band worker shares one build. A few keys of each kind are
// kept (the instruments of a layout), the oldest dropped first.
std::shared_ptr<const StaticLayers> static_layers(const StaticLayerKey& key,
                                                  const std::function<StaticLayers()>& make);

// Blends the layers into the buffer, clipped to it and to this thread's RENDER_BAND.
void blend_static_layers(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         const StaticLayers& layers);

}  // namespace zarv
