#pragma once
// What the drawing tests share: ThreadSettings (from the canvas) puts this thread's band and
// factor back when a test that changed them ends, and TestFrame is a buffer to draw into.
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/canvas.h"
#include "render/raster.h"

namespace zarv {

// The ground the instruments are drawn on in tests: dark enough for the cream markings, light
// enough that a black shadow shows.
inline constexpr uint32_t TEST_GROUND = 0x202020;

// A frame of w x h pixels in one colour, handed to a drawer as data(), len(), w, h.
struct TestFrame {
    uint64_t w, h;
    std::vector<uint32_t> px;
    TestFrame(uint64_t width, uint64_t height, uint32_t fill = TEST_GROUND)
        : w(width), h(height), px(w * h, fill) {}
    uint32_t* data() { return px.data(); }
    uint64_t len() const { return px.size(); }
    // The pixel nearest (x, y).
    uint32_t at(double x, double y) const {
        return px[static_cast<size_t>(std::lround(y)) * w + static_cast<size_t>(std::lround(x))];
    }
    uint32_t at(Point p) const { return at(p.x, p.y); }
};

}  // namespace zarv
