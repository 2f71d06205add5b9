#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawing_settings.h"
#include "render/raster.h"
#include "render/static_layer.h"

namespace zarv {
namespace {

// The kept weight blends exactly as the coverage it came from.
TEST(StaticLayers, WeightsBlendAsTheirCoverage) {
    const double coverages[] = {-1.0, 0.0, std::nan(""), 1e-9, 0.003, 0.25, 0.5, 0.9985, 0.999, 1.0, 7.0};
    const uint32_t pairs[][2] = {{0x000000, 0xFFFFFF}, {0x123456, 0xABCDEF}, {0xFFFFFF, 0x000000}};
    for (const double c : coverages)
        for (const auto& p : pairs)
            EXPECT_EQ(blend_weighted(p[0], p[1], blend_weight(c)), blend_value(p[0], p[1], c)) << c;
}

StaticLayers two_layers(uint64_t width, uint64_t height) {
    StaticLayers s(layer_box(-2, 1, 3, 6, width, height), 2, false);
    s.layers[0].colour = 0xFFFFFF;
    s.layers[1].colour = 0x000000;
    for (int64_t y = s.y0; y < s.y0 + s.h; ++y)
        for (int64_t x = s.x0; x < s.x0 + s.w; ++x) {
            s.layers[0].weights[s.at(x, y)] = 256;
            s.layers[1].weights[s.at(x, y)] = x == 1 ? 128 : 0;
        }
    return s;
}

// Made once per key and shared; blended in layer order, cut to the frame and to the band.
TEST(StaticLayers, KeptPerKeyAndBlendedInTheBand) {
    ThreadSettings keep;
    int made = 0;
    const auto make = [&] {
        ++made;
        return two_layers(4, 8);
    };
    const StaticLayerKey key{LAYERS_VOR_FACE, {1.5, -2.0, 0.25}, 4, 8};
    const auto a = static_layers(key, make);
    const auto b = static_layers(key, make);
    StaticLayerKey other = key;
    other.figures[2] = 0.5;
    const auto c = static_layers(other, make);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(a->x0, 0);  // the box starts at the frame's edge
    EXPECT_EQ(a->w, 4);

    std::vector<uint32_t> frame(4 * 8, 0x202020);
    RENDER_BAND = {2, 5};
    blend_static_layers(frame.data(), frame.size(), 4, 8, *a);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool drawn = y >= 2 && y < 5;
            const uint32_t expected = !drawn ? 0x202020 : x == 1 ? 0x7F7F7F : x <= 3 ? 0xFFFFFF : 0x202020;
            EXPECT_EQ(frame[y * 4 + x], expected) << x << "," << y;
        }
}

}  // namespace
}  // namespace zarv
