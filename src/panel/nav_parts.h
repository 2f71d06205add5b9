#pragma once
// Geometry shared by the navigation instruments (VOR/LOC indicators, HSI, radio altimeter).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/angles.h"
#include "panel/panel_layout.h"
#include "render/raster.h"
#include "render/sprite.h"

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

// A navigation picture centred on the dial of `placement`, `size` instrument radii across, the
// instrument's radius being `radius_scale` times the placement's.
inline void draw_face_picture(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                              const LayoutRect& rect, const DialPlacement& placement, double radius_scale,
                              double size, uint8_t sprite, size_t image) {
    const DialGeometry g = dial_geometry(rect, placement);
    blit_sprite(pixels, len, width, height, g.cx, g.cy, size * (radius_scale * g.r), sprite, nav_artwork_image(image));
}

}  // namespace zarv
