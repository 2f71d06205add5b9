#pragma once
// Markings of the vertical speed indicator's face, printed at the needle's own angles
// (vsi_dial_angle), so that the needle points at the printed value.
#include <cmath>
#include <string>

#include "base/angles.h"
#include "panel/vertical_speed_indicator.h"
#include "render/raster.h"
#include "render/text.h"

namespace zarv {

// Ticks every 100 ft/min, long ones every 500, numerals in hundreds of ft/min (both 2000 marks
// share one at 3 o'clock), UP and DOWN inside the arrows the instrument draws, and the legend.
// (cx, cy, r) is the face in pixels of the buffer.
inline void draw_vertical_speed_face(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, double cx,
                                     double cy, double r) {
    constexpr uint32_t MARKING = 0xE0DCCF;
    auto polar = [&](double a_deg, double d) {
        return Point{cx + d * std::sin(a_deg * DEG), cy - d * std::cos(a_deg * DEG)};
    };
    for (int fpm = -1900; fpm <= 2000; fpm += 100) {
        const bool major = fpm % 500 == 0;
        const double a = vsi_dial_angle(fpm);
        const Point p0 = polar(a, (major ? 0.79 : 0.875) * r), p1 = polar(a, 0.965 * r);
        draw_line(px, len, w, h, p0.x, p0.y, p1.x, p1.y, (major ? 0.022 : 0.012) * r, MARKING, 1);
    }
    for (int fpm = -1500; fpm <= 2000; fpm += 500) {
        const Point p = polar(vsi_dial_angle(fpm), 0.655 * r);
        const std::string s = std::to_string(std::abs(fpm) / 100);
        draw_gauge_text(px, len, w, h, p.x, p.y, s, 0.16 * r, 0, MARKING, true);
    }
    // UP and DOWN sit inside the arrow arcs, which run at 0.693 r between 11 and 36 degrees.
    auto left_of_pivot = [&](double p_deg, double side, double d) {
        return Point{cx - d * std::cos(p_deg * DEG), cy + side * d * std::sin(p_deg * DEG)};
    };
    const Point up = left_of_pivot(24, -1, 0.5 * r), down = left_of_pivot(24, 1, 0.5 * r);
    draw_gauge_text(px, len, w, h, up.x, up.y, "UP", 0.085 * r, 0, MARKING, true);
    draw_gauge_text(px, len, w, h, down.x, down.y, "DOWN", 0.085 * r, 0, MARKING, true);
    draw_gauge_text(px, len, w, h, cx + 0.3 * r, cy - 0.17 * r, "VERTICAL SPEED", 0.072 * r, 0, MARKING, true);
    draw_gauge_text(px, len, w, h, cx + 0.3 * r, cy + 0.17 * r, "100 FEET PER MINUTE", 0.056 * r, 0, MARKING,
                    false);
}

}  // namespace zarv
