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

}  // namespace zarv
