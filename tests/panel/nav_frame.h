#pragma once
// A small frame for the navigation instruments' tests, and a way to draw it in row bands.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "drawing_settings.h"
#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

struct NavFrame {
    uint64_t w, h;
    std::vector<uint32_t> px;
    NavFrame(uint64_t width, uint64_t height, uint32_t fill) : w(width), h(height), px(w * h, fill) {}
    uint32_t at(double x, double y) const {
        return px[static_cast<size_t>(std::lround(y)) * w + static_cast<size_t>(std::lround(x))];
    }
    uint32_t* data() { return px.data(); }
    uint64_t len() const { return px.size(); }
};

inline int chan(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
inline int red_of(uint32_t c) { return chan(c, 16); }
inline int green_of(uint32_t c) { return chan(c, 8); }
inline int blue_of(uint32_t c) { return chan(c, 0); }
inline int brightness(uint32_t c) { return red_of(c) + green_of(c) + blue_of(c); }
// Reddish-orange: red well above blue (lamp, bug, stripes).
inline bool orange_ish(uint32_t c) { return red_of(c) > 150 && red_of(c) > blue_of(c) + 80; }

// A 16:9 rectangle of height h at the origin, so a placement's centre is (cx 16h/9, cy h).
inline LayoutRect nav_rect(uint64_t h) { return {0, 0, h * 16 / 9, h}; }

// Draws into fresh frames once whole and once in bands of `rows` rows, for comparing.
using NavDraw = std::function<void(NavFrame&)>;
inline std::vector<uint32_t> draw_in_bands(uint64_t w, uint64_t h, uint32_t fill, uint64_t rows,
                                           const NavDraw& draw) {
    ThreadSettings keep;
    NavFrame f(w, h, fill);
    for (uint64_t y0 = 0; y0 < h; y0 += rows) {
        RENDER_BAND = {static_cast<int32_t>(y0), static_cast<int32_t>(std::min(y0 + rows, h))};
        draw(f);
    }
    return f.px;
}
inline std::vector<uint32_t> draw_whole(uint64_t w, uint64_t h, uint32_t fill, const NavDraw& draw) {
    ThreadSettings keep;
    RENDER_BAND = {0, static_cast<int32_t>(h)};
    NavFrame f(w, h, fill);
    draw(f);
    return f.px;
}

}  // namespace zarv
