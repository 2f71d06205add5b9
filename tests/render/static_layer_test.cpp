#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

// Any weights (0, full, past full, between) over any pixels (top bytes set too), with one colour
// or a colour per pixel, made through the cache (with its runs) or by hand (without): each pixel
// ends as blend_weighted makes it, layer after layer, in the box's part of the frame only.
TEST(StaticLayers, BlendedPixelByPixelAsTheRuleSays) {
    ThreadSettings keep;
    RENDER_BAND = {0, 1 << 30};
    constexpr uint64_t W = 37, H = 9;
    std::mt19937 gen(3);
    const auto any = [&](uint32_t n) { return static_cast<uint32_t>(gen() % n); };
    for (const bool per_pixel : {false, true}) {
        StaticLayers made(layer_box(-3, 1, 33, 7, W, H), 2, per_pixel);
        for (StaticLayers::Layer& layer : made.layers) {
            layer.colour = gen();
            for (size_t i = 0; i < layer.weights.size(); ++i) {
                // Runs of zeros and of full weights among the rest, so that runs of every length occur.
                const uint32_t kind = any(4);
                layer.weights[i] = static_cast<uint16_t>(kind == 0 ? 0 : kind == 1 ? 256 : kind == 2 ? any(600) : 1 + any(255));
                if (per_pixel) layer.colours[i] = gen();
            }
        }
        const StaticLayerKey key{LAYERS_VOR_FACE, {per_pixel ? 7.0 : 8.0, 1, 1}, W, H};
        const auto kept = static_layers(key, [&] { return made; });
        for (const StaticLayers* s : {static_cast<const StaticLayers*>(&made), kept.get()}) {
            std::vector<uint32_t> frame(W * H);
            for (uint32_t& p : frame) p = gen();
            std::vector<uint32_t> expected = frame;
            for (const StaticLayers::Layer& layer : s->layers)
                for (int64_t y = s->y0; y < s->y0 + s->h; ++y)
                    for (int64_t x = s->x0; x < s->x0 + s->w; ++x) {
                        const size_t i = s->at(x, y);
                        uint32_t& p = expected[static_cast<size_t>(y) * W + static_cast<size_t>(x)];
                        p = blend_weighted(p, per_pixel ? layer.colours[i] : layer.colour, layer.weights[i]);
                    }
            blend_static_layers(frame.data(), frame.size(), W, H, *s);
            EXPECT_EQ(frame, expected) << per_pixel << (s == &made ? " by hand" : " kept");
        }
    }
}

}  // namespace
}  // namespace zarv
