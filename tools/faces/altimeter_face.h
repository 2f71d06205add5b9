#pragma once
// Markings of the altimeter's face, printed at the hands' own angles (altimeter_hand_angle), so
// that the hundreds needle points at the printed value.
#include <cmath>
#include <string>

#include "base/angles.h"
#include "panel/altimeter.h"
#include "render/raster.h"
#include "render/text.h"

namespace zarv {

// Ticks every 20 ft, long ones every 100 ft with the numerals 0 to 9 (hundreds of feet on the
// long needle, thousands on the short hand) and the legend. The setting window the instrument
// draws covers the face at 3 o'clock, between the 2 and the 3. (cx, cy, r) is the face in pixels.
inline void draw_altimeter_face(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, double cx, double cy,
                                double r) {
    constexpr uint32_t MARKING = 0xE0DCCF;
    auto polar = [&](double a_deg, double d) {
        return Point{cx + d * std::sin(a_deg * DEG), cy - d * std::cos(a_deg * DEG)};
    };
    for (int ft = 0; ft < 1000; ft += 20) {
        const bool major = ft % 100 == 0;
        const double a = altimeter_hand_angle(ft, 1000);
        const Point p0 = polar(a, (major ? 0.8 : 0.885) * r), p1 = polar(a, 0.965 * r);
        draw_line(px, len, w, h, p0.x, p0.y, p1.x, p1.y, (major ? 0.024 : 0.012) * r, MARKING, 1);
    }
    for (int n = 0; n < 10; ++n) {
        const Point p = polar(altimeter_hand_angle(n * 100.0, 1000), 0.665 * r);
        draw_gauge_text(px, len, w, h, p.x, p.y, std::to_string(n), 0.19 * r, 0, MARKING, true);
    }
    draw_gauge_text(px, len, w, h, cx, cy - 0.36 * r, "ALT", 0.09 * r, 0, MARKING, true);
    draw_gauge_text(px, len, w, h, cx, cy - 0.255 * r, "100 FEET", 0.06 * r, 0, MARKING, false);
    draw_gauge_text(px, len, w, h, cx - 0.02 * r, cy + 0.3 * r, "1000 FEET", 0.06 * r, 0, MARKING, false);
}

}  // namespace zarv
