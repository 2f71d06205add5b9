#pragma once
// Geometry shared by the navigation instruments (VOR/LOC indicators, HSI, radio altimeter).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/angles.h"
#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

// The point at angle_deg (0 straight up, clockwise) and distance from (cx, cy).
inline Point dial_point(double cx, double cy, double angle_deg, double distance) {
    const double a = angle_deg * DEG;
    return {cx + distance * std::sin(a), cy - distance * std::cos(a)};
}

// Every TO/FROM and OFF window has the same size: that of the top-right slot's radio
// altimeter, whose radius fraction depends on the engine layout.
struct WindowSize {
    double w, h;
};
inline WindowSize nav_flag_window_size(double layout_height) {
    const double rt = active_panel_layout().top_right.r;
    return {rt * layout_height * 1.12 * 0.241, rt * layout_height * 1.12 * 0.138};
}

// Calls fn(col, row) for each pixel of the inclusive ranges that lies in the frame and in this
// thread's RENDER_BAND: the pixel loops of the instruments honour the band themselves.
template <typename Fn>
void for_band_pixels(uint64_t width, uint64_t height, int64_t row0, int64_t row1, int64_t col0,
                     int64_t col1, Fn fn) {
    row0 = std::max<int64_t>({row0, 0, RENDER_BAND.y0});
    row1 = std::min<int64_t>({row1, static_cast<int64_t>(height) - 1, static_cast<int64_t>(RENDER_BAND.y1) - 1});
    col0 = std::max<int64_t>(col0, 0);
    col1 = std::min<int64_t>(col1, static_cast<int64_t>(width) - 1);
    for (int64_t row = row0; row <= row1; ++row)
        for (int64_t col = col0; col <= col1; ++col) fn(static_cast<int32_t>(col), static_cast<int32_t>(row));
}

}  // namespace zarv
