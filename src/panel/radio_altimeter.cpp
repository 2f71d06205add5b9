#include "panel/radio_altimeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/colour.h"
#include "panel/instrument_parts.h"
#include "panel/nav_parts.h"
#include "render/canvas.h"
#include "render/raster.h"
#include "render/sprite.h"

namespace zarv {
namespace {

// Calls fn(col, row, distance) for every writable pixel of the square of half side s around
// (px, py).
template <typename Fn>
void for_square(const Canvas& c, double px, double py, double s, Fn fn) {
    const Range rows = c.rows(py - s, py + s), cols = c.cols(px - s, px + s);
    for (int64_t row = rows.lo; row <= rows.hi; ++row)
        for (int64_t col = cols.lo; col <= cols.hi; ++col)
            fn(col, row, std::hypot(static_cast<double>(col) - px, static_cast<double>(row) - py));
}

// The amber decision-height lamp: a soft glow, the lamp body darker towards its edge, a glint.
void draw_dh_lamp(const Canvas& c, double px, double py, double Rr) {
    const double glow = 0.11 * Rr;
    for_square(c, px, py, glow, [&](int64_t col, int64_t row, double d) {
        const double u = std::clamp(d / glow, 0.0, 1.0);
        if (u < 1) c.blend(col, row, 0xE87B24, 0.55 * (1 - u) * (1 - u));
    });
    const double lamp = 0.042 * Rr, glint = 0.02 * Rr;
    const double gx = px - 0.013 * Rr, gy = py - 0.013 * Rr;
    for_square(c, px, py, lamp, [&](int64_t col, int64_t row, double d) {
        const double u = std::clamp(d / lamp, 0.0, 1.0);
        if (!(u < 1)) return;
        const double u2 = u * u;
        const uint32_t body = mix_colour(0xFFB84D, 0xD96A14, u2);
        c.blend(col, row, body, std::clamp(3 * (1 - u), 0.0, 1.0));
        const double uh = std::clamp(
            std::hypot(static_cast<double>(col) - gx, static_cast<double>(row) - gy) / glint, 0.0, 1.0);
        if (uh < 1) c.blend(col, row, 0xFFE8C0, 0.85 * (1 - uh) * (1 - uh));
    });
}

}  // namespace

double radio_altitude_angle(double feet) {
    constexpr size_t n = std::size(RADIO_ALTITUDE_SCALE);
    if (std::isnan(feet)) return 0;
    for (size_t i = 1; i < n; ++i) {
        const RadioAltitudeMark lo = RADIO_ALTITUDE_SCALE[i - 1], hi = RADIO_ALTITUDE_SCALE[i];
        if (feet <= hi.feet) {
            return lo.degrees + (feet - lo.feet) / (hi.feet - lo.feet) * (hi.degrees - lo.degrees);
        }
    }
    return RADIO_ALTITUDE_SCALE[n - 1].degrees;
}

double effective_decision_height(double decision_height_ft) {
    return decision_height_ft > 0 ? decision_height_ft : 200.0;
}

void draw_radio_altimeter_face(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                               const LayoutRect& rect, const DialPlacement& placement) {
    draw_face_picture(pixels, len, width, height, rect, placement, RADIO_ALT_RADIUS_SCALE, RADIO_ALT_FACE_SIZE,
                      SPRITE_RADIO_ALT_FACE, NAV_RADIO_ALT_FACE);
}

void draw_radio_altimeter(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                          const LayoutRect& rect, const DialPlacement& placement,
                          const InstrumentValues& values) {
    const DialGeometry g = dial_geometry(rect, placement);
    const double cx = g.cx, cy = g.cy, Rr = RADIO_ALT_RADIUS_SCALE * g.r;
    const double dh = effective_decision_height(values.decision_height_ft);

    if (values.radio_alt_valid && values.radio_alt_ft <= dh) {
        draw_dh_lamp(Canvas(pixels, len, width, height), cx - 0.274 * Rr, cy - 0.611 * Rr, Rr);
    }

    const WindowSize win = nav_flag_window_size(static_cast<double>(rect.h));
    const double wx = cx - win.w / 2, wy = cy + 0.355 * Rr - win.h / 2;
    draw_flag_window(pixels, len, width, height, wx, wy, win.w, win.h, values.ra_off_flag,
                     {"", "RAOFF"});
    shade_window_well(pixels, len, width, height, wx, wy, win.w, win.h);

    // The fixed 200 ft mark stays where it is whatever the decision height.
    constexpr double SIN60 = 0.8660254037844386, COS60 = 0.5000000000000001;
    draw_line(pixels, len, width, height, cx + 0.715 * Rr * SIN60, cy - 0.715 * Rr * COS60,
              cx + 0.865 * Rr * SIN60, cy - 0.865 * Rr * COS60, 0.018 * Rr, 0xE0DCCF, 1.0);

    const double b = radio_altitude_angle(std::min(dh, 2500.0));
    const Point tip = dial_point(cx, cy, b, 0.71 * Rr);
    const Point before = dial_point(cx, cy, b - 2.8, 0.83 * Rr);
    const Point after = dial_point(cx, cy, b + 2.8, 0.83 * Rr);
    const std::vector<Point> bug{tip, before, after};
    polygon_drop_shadow(pixels, len, width, height, bug, Rr);
    fill_polygon(pixels, len, width, height, bug, 0xF07A1E, 1.0);
    const double edge = std::max(0.007 * Rr, 1.0);
    draw_line(pixels, len, width, height, tip.x, tip.y, before.x, before.y, edge, 0xFFD9A0, 0.95);
    draw_line(pixels, len, width, height, tip.x, tip.y, after.x, after.y, edge, 0x7A3408, 0.9);

    draw_needle(pixels, len, width, height, cx, cy, Rr,
                radio_altitude_angle(std::clamp(values.radio_alt_ft, 0.0, 2500.0)), 0.742, true);
}

}  // namespace zarv
