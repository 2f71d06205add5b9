#include "panel/altimeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "base/angles.h"
#include "panel/instrument_parts.h"
#include "render/canvas.h"
#include "render/text.h"

namespace zarv {

namespace {

constexpr uint32_t MARKING = 0xE0DCCF;
constexpr uint32_t LIT_EDGE = 0xFFF6E2;
constexpr uint32_t SHADED_EDGE = 0x6E6752;
// One drum cell is this many design units high.
constexpr double CELL = 79;

// Hundredths drum tick marks (x0, y0, x1, y1, width), design units.
struct Tick {
    double x0, y0, x1, y1, width;
};
constexpr Tick HUNDREDTHS_TICKS[] = {
    {208, 43, 225, 40, 2.6},  {211, 54, 227, 52, 2.4},   {213, 65, 229, 63.5, 2.4},
    {215, 76, 230, 75, 2.4},  {216, 88, 231, 87.5, 2.4}, {206, 100, 231, 100, 3.8},
    {216, 112, 231, 112.5, 2.4}, {215, 124, 230, 125, 2.4}, {213, 135, 229, 136.5, 2.4},
    {211, 146, 227, 148, 2.4}, {208, 157, 225, 160, 2.6},
};

// Where the setting window's design units land in the frame.
struct Window {
    double xc, yc, s;
    Point at(double X, double Y) const { return {xc + (X - 140) * s, yc + (Y - 100) * s}; }
};
Window window_of(double cx, double cy, double r) { return {cx + 0.58 * r, cy + 0.04 * r, 0.58 * r / 280}; }

Point quad_bezier(Point a, Point c, Point b, double t) {
    const double u = 1 - t;
    return {u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
}

// x of every edge of the closed outline that crosses row y, sorted. An edge counts when its ends
// lie on different sides of the row.
std::vector<double> row_crossings(const std::vector<Point>& outline, double y) {
    std::vector<double> xs;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const Point a = outline[i], b = outline[(i + 1) % n];
        if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

// Odd number of crossings right of x: inside.
bool inside_by_crossings(const std::vector<double>& xs, double x) {
    size_t right = 0;
    for (double c : xs) right += c > x;
    return right % 2 == 1;
}

void shade_row(const Canvas& c, int64_t y, double left, double right, double t) {
    const DrumShade shade = drum_shade(t);
    if (!(shade.opacity > 0)) return;
    const auto [c0, c1] = c.cols(left, right);
    uint32_t* row = c.row(y);
    for (int64_t x = c0; x <= c1; ++x) row[x] = blend_value(row[x], shade.colour, shade.opacity);
}

void text(const Canvas& c, double x, double y, const std::string& s, double size, bool bold) {
    draw_gauge_text(c.px, c.len, c.width, c.height, x, y, s, size, 0, MARKING, bold);
}

void line(const Canvas& c, Point a, Point b, double w, uint32_t colour, double alpha) {
    draw_line(c.px, c.len, c.width, c.height, a.x, a.y, b.x, b.y, w, colour, alpha);
}

void draw_setting_window(const Canvas& fr, double cx, double cy, double r, double baro_inhg) {
    const Window win = window_of(cx, cy, r);
    const double xc = win.xc, yc = win.yc, s = win.s;
    const BaroDrums drums = baro_drums(baro_inhg);

    // Integer window: frame, well, aperture.
    auto box = [&](double x0, double y0, double x1, double y1, double radius, uint32_t colour) {
        fill_rounded_rect(fr.px, fr.len, fr.width, fr.height, x0, y0, x1 - x0, y1 - y0, radius, colour, colour, 1);
    };
    box(xc - 107 * s, yc - 41 * s, xc - 9 * s, yc + 41 * s, 7 * s, 0x35373B);
    box(xc - 105.8 * s, yc - 39.8 * s, xc - 10.2 * s, yc + 39.8 * s, 5.8 * s, 0x101113);
    const double left = xc - 102 * s, right = xc - 14 * s, top = yc - 36 * s, bottom = yc + 36 * s;
    box(left, top, right, bottom, 4 * s, 0x212326);

    const SavedRegion whole_saved =
        fr.save(left - 90 * s, top - 90 * s, right + 10 * s, bottom + 90 * s);
    if (drums.shown)
        for (int k = -1; k <= 1; ++k) {
            const double y = yc + CELL * s * (k - drums.whole_roll);
            if (y > yc - 66 * s && y < yc + 66 * s) text(fr, xc - 61 * s, y, std::to_string(drums.whole + k), 60 * s, true);
        }
    {
        const auto [r0, r1] = fr.rows(top, bottom);
        for (int64_t y = r0; y <= r1; ++y)
            shade_row(fr, y, left, right, std::clamp((y - top) / (72 * s), 0.0, 1.0));
    }
    const double corner = 4 * s;
    fr.restore_outside(whole_saved, [&](int64_t row, int64_t col) {
        const double x = static_cast<double>(col), y = static_cast<double>(row);
        if (x < left || x > right || y < top || y > bottom) return true;
        const double dx = x - std::clamp(x, left + corner, right - corner);
        const double dy = y - std::clamp(y, top + corner, bottom - corner);
        return dx * dx + dy * dy > corner * corner;
    });
    fill_circle(fr.px, fr.len, fr.width, fr.height, xc - 24 * s, yc + 21 * s, 3.6 * s, MARKING, 1);
    text(fr, xc - 136 * s, yc, "inHg", 27 * s, false);

    // Hundredths window.
    fill_polygon(fr.px, fr.len, fr.width, fr.height, kollsman_window_outline(cx, cy, r, 0), 0x36383C, 1);
    fill_polygon(fr.px, fr.len, fr.width, fr.height, kollsman_window_outline(cx, cy, r, 1.3), 0x0F1012, 1);
    const std::vector<Point> aperture = kollsman_window_outline(cx, cy, r, 5);
    fill_polygon(fr.px, fr.len, fr.width, fr.height, aperture, 0x202225, 1);

    const SavedRegion hundredths_saved =
        fr.save(xc - 72 * s, yc - 162 * s, xc + 104 * s, yc + 162 * s);
    if (drums.shown) {
        const double f = drums.hundredths_roll;
        for (int k = -1; k <= 1; ++k) {
            const double y = yc + CELL * s * (k - f);
            if (!(y > yc - 72 * s && y < yc + 72 * s)) continue;
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02d", ((drums.hundredths + k) % 100 + 100) % 100);
            text(fr, xc + 36 * s, y, digits, 60 * s, true);
        }
        // The marks are printed on the drum and move with it.
        for (const Tick& t : HUNDREDTHS_TICKS) {
            const Point a = win.at(t.x0, t.y0 - CELL * f), b = win.at(t.x1, t.y1 - CELL * f);
            if (a.y > yc - 72 * s && a.y < yc + 72 * s) line(fr, a, b, t.width * s, MARKING, 1);
        }
    }
    {
        std::vector<double> xs;
        int64_t row_of_xs = INT64_MIN;
        fr.restore_outside(hundredths_saved, [&](int64_t row, int64_t col) {
            if (row != row_of_xs) {
                xs = row_crossings(aperture, static_cast<double>(row));
                row_of_xs = row;
            }
            return !inside_by_crossings(xs, static_cast<double>(col));
        });
    }
    {
        const double wtop = yc - 72 * s;
        const auto [r0, r1] = fr.rows(wtop, yc + 72 * s);
        for (int64_t y = r0; y <= r1; ++y) {
            const double t = std::clamp((y - wtop) / (144 * s), 0.0, 1.0);
            if (!(drum_shade(t).opacity > 0)) continue;
            const std::vector<double> xs = row_crossings(aperture, static_cast<double>(y));
            if (xs.size() >= 2) shade_row(fr, y, xs.front(), xs.back(), t);
        }
    }
    fill_polygon(fr.px, fr.len, fr.width, fr.height, {win.at(233, 100), win.at(264, 92), win.at(264, 108)}, MARKING, 1);
}

Point along(double cx, double cy, double angle_deg, double d) {
    return {cx + d * std::sin(angle_deg * DEG), cy - d * std::cos(angle_deg * DEG)};
}

void draw_ten_thousands_hand(const Canvas& fr, double cx, double cy, double r, double a) {
    const double k = SS_SCALE;
    const Point pa = along(cx, cy, a, 0.06 * r), pb = along(cx, cy, a, 0.48 * r), pc = along(cx, cy, a, 0.88 * r);
    const double sx = 2.5 * k, sy = 3.5 * k;
    line(fr, {pa.x + sx, pa.y + sy}, {pb.x + sx, pb.y + sy}, 0.03 * r, 0x000000, 0.5333333333333333);
    line(fr, pa, pb, 0.03 * r, 0xD4CEBC, 1);
    line(fr, pb, pc, 0.013 * r, 0xD4CEBC, 1);
    const double w1 = std::max(0.007 * r, k);
    const double d = 0.015 * r - w1 / 2;
    for (const auto& [side, colour, alpha] : {std::tuple{-90.0, LIT_EDGE, 0.95}, std::tuple{90.0, SHADED_EDGE, 0.9}}) {
        const Point o = along(0, 0, a + side, d);
        line(fr, {pa.x + o.x, pa.y + o.y}, {pb.x + o.x, pb.y + o.y}, w1, colour, alpha);
    }
}

void draw_thousands_hand(const Canvas& fr, double cx, double cy, double r, double b) {
    const double L = 0.92 * r, hw = 0.042 * L;
    const Point n = along(0, 0, b + 90, 1);
    const Point p1 = along(cx, cy, b, 0.55 * L), q = along(cx, cy, b, 0.462 * L);
    const Point p2{q.x + 0.92 * hw * n.x, q.y + 0.92 * hw * n.y};
    const Point p3{cx + 0.98 * hw * n.x, cy + 0.98 * hw * n.y};
    const Point p4{cx - 0.98 * hw * n.x, cy - 0.98 * hw * n.y};
    const Point p5{q.x - 0.92 * hw * n.x, q.y - 0.92 * hw * n.y};
    fill_polygon(fr.px, fr.len, fr.width, fr.height, {p1, p2, p3, p4, p5}, 0xD9D3C3, 1);
    const double ew = std::max(0.007 * L, SS_SCALE);
    line(fr, p1, p5, ew, LIT_EDGE, 0.95);
    line(fr, p5, p4, ew, LIT_EDGE, 0.95);
    line(fr, p1, p2, ew, SHADED_EDGE, 0.9);
    line(fr, p2, p3, ew, SHADED_EDGE, 0.9);
    fill_circle(fr.px, fr.len, fr.width, fr.height, cx, cy, 0.058 * L, 0x141416, 1);
    draw_ring(fr.px, fr.len, fr.width, fr.height, cx, cy, 0.058 * L, ew, 0x050506);
}

}  // namespace

double altimeter_hand_angle(double altitude_ft, double period_ft) {
    double m = std::fmod(altitude_ft, period_ft);
    if (m < 0) m += period_ft;
    const double a = m / period_ft * 360;
    // A tiny negative remainder rounds up to a whole turn.
    return a >= 360 ? 0.0 : a;
}

BaroDrums baro_drums(double baro_inhg) {
    if (!std::isfinite(baro_inhg)) return {0, 0, 0, 0, false};
    const int64_t whole = saturate_i32(std::floor(baro_inhg));
    const double frac = baro_inhg - static_cast<double>(whole);
    const double hundred = std::round(100 * frac);
    // Reduced in floating point first: a setting far outside any real range must not overflow.
    double h = std::fmod(hundred, 100);
    if (h < 0) h += 100;
    const double c = std::clamp((frac - 0.92) / 0.08, 0.0, 1.0);
    return {whole, static_cast<int>(h), 100 * frac - hundred, c * c * (3 - 2 * c), true};
}

std::vector<Point> kollsman_window_outline(double cx, double cy, double r, double d) {
    const Window win = window_of(cx, cy, r);
    std::vector<Point> design;
    design.reserve(53);
    for (int i = 0; i <= 10; ++i)
        design.push_back(quad_bezier({129 + d, 46 + d}, {178, 37 + d}, {226 - d, 29 + 2 * d}, i / 10.0));
    for (int j = 1; j <= 16; ++j) {
        const double q = -0.295 + 0.036875 * j;
        design.push_back({-7.4 + (244 - d) * std::cos(q), 100 + (244 - d) * std::sin(q)});
    }
    for (int i = 0; i <= 10; ++i)
        design.push_back(quad_bezier({226 - d, 171 - 2 * d}, {178, 163 - d}, {129 + d, 154 - d}, i / 10.0));
    for (int j = 1; j <= 15; ++j) {
        const double q = 0.415 - 0.051875 * j;
        design.push_back({6.4 + (134 - d) * std::cos(q), 100 + (134 - d) * std::sin(q)});
    }
    std::vector<Point> out;
    out.reserve(design.size());
    for (const Point& p : design) out.push_back(win.at(p.x, p.y));
    return out;
}

void draw_altimeter(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                    const LayoutRect& rect, const PanelLayout& layout, double altitude_ft,
                    double baro_inhg) {
    if (pixels == nullptr || width == 0) return;
    const DialGeometry g = dial_geometry(rect, layout.altimeter);
    if (!(g.r > 0) || !std::isfinite(g.r)) return;
    const Canvas fr(pixels, len, width, height);
    draw_setting_window(fr, g.cx, g.cy, g.r, baro_inhg);
    if (std::isnan(altimeter_hand_angle(altitude_ft, 1000))) return;
    draw_ten_thousands_hand(fr, g.cx, g.cy, g.r, altimeter_hand_angle(altitude_ft, 100000));
    draw_thousands_hand(fr, g.cx, g.cy, g.r, altimeter_hand_angle(altitude_ft, 10000));
    draw_needle(pixels, len, width, height, g.cx, g.cy, g.r, altimeter_hand_angle(altitude_ft, 1000), 0.84, true);
}

}  // namespace zarv
