#include "panel/vertical_speed_indicator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/angles.h"
#include "panel/instrument_parts.h"
#include "render/raster.h"

namespace zarv {

namespace {

constexpr uint32_t MARKING = 0xE0DCCF;

}  // namespace

void draw_vertical_speed_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                                   const LayoutRect& rect, const PanelLayout& layout,
                                   double vertical_speed_fpm) {
    const DialGeometry g = dial_geometry(rect, layout.vsi);
    const double cx = g.cx, cy = g.cy, r = g.r;
    const double R = 0.693 * r;
    // A point left of the pivot, p degrees above (side -1) or below (side +1) the horizontal.
    auto at = [&](double p, double d, double side) {
        return Point{cx - d * std::cos(p * DEG), cy + side * d * std::sin(p * DEG)};
    };

    // The UP arc runs from 11 to 35 degrees above the horizontal, the DOWN arc from 36 to 12
    // below; a faint wide pass under a crisp narrow one.
    std::vector<std::pair<Point, Point>> segments;
    for (double p = 11; p < 35; p += 2) segments.emplace_back(at(p, R, -1), at(p + 2, R, -1));
    for (double p = 36; p > 12; p -= 2) segments.emplace_back(at(p, R, 1), at(p - 2, R, 1));
    for (const auto& [a, b] : segments) draw_line(pixels, len, width, height, a.x, a.y, b.x, b.y, 0.024 * r, MARKING, 0.22);
    for (const auto& [a, b] : segments) draw_line(pixels, len, width, height, a.x, a.y, b.x, b.y, 0.011 * r, MARKING, 1);

    // Arrowheads at 36 degrees, pointing along the arcs away from zero.
    for (double side : {-1.0, 1.0}) {
        const Point tip = at(36, R, side);
        fill_polygon(pixels, len, width, height, {tip, at(29, R - 0.042 * r, side), at(29, R + 0.042 * r, side)},
                     MARKING, 0.28);
        fill_polygon(pixels, len, width, height, {tip, at(30, R - 0.036 * r, side), at(30, R + 0.036 * r, side)},
                     MARKING, 1);
    }

    if (std::isnan(vertical_speed_fpm)) return;
    const double v = std::clamp(vertical_speed_fpm, -VSI_LIMIT_FPM, VSI_LIMIT_FPM);
    draw_needle(pixels, len, width, height, cx, cy, r, vsi_dial_angle(v), 0.82, true);
}

}  // namespace zarv
