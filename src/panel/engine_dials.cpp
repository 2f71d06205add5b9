#include "panel/engine_dials.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/angles.h"
#include "panel/bar_strip.h"
#include "panel/instrument_parts.h"
#include "render/text.h"

namespace zarv {
namespace {

constexpr uint32_t MARKING = 0xE0DCCF;

double rad(double deg) { return deg * PI / 180.0; }
double fraction(double f) { return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0); }

// (deg C, X, Y) along the left CHT dial's scale, which is not a circle about the needle's pivot.
struct ChtScalePoint {
    double c, x, y;
};
constexpr std::array<ChtScalePoint, 7> CHT_SCALE_POINTS = {{
    {0, 202, 1400}, {50, 224, 1365}, {100, 246, 1320}, {150, 259, 1262},
    {200, 249, 1220}, {250, 223, 1185}, {300, 201, 1155},
}};

// The point at cluster angle a and distance d from c (design units).
Point cluster_polar(Point c, double a_deg, double d) {
    return {c.x + d * std::cos(rad(a_deg)), c.y - d * std::sin(rad(a_deg))};
}

Point towards(Point from, Point to, double length) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double l = std::max(std::hypot(dx, dy), 1.0);
    return {from.x + length * dx / l, from.y + length * dy / l};
}

void line(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, Point a, Point b, double width,
          uint32_t colour, double alpha = 1.0) {
    draw_line(px, len, w, h, a.x, a.y, b.x, b.y, width, colour, alpha);
}

// One arc of the RPM scale from v0 to v1 (hundreds) as 48 straight pieces; side -1 is the
// left dial, +1 the mirrored right one.
void rpm_arc(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, const LayoutRect& rect,
             double v0, double v1, double side, uint32_t colour) {
    const Point c = side < 0 ? TWIN_RPM_CENTRE_LEFT : TWIN_RPM_CENTRE_RIGHT;
    const auto at = [&](int i) {
        const double a = twin_rpm_angle_deg(v0 + (v1 - v0) * i / 48.0);
        return cluster_point(rect, cluster_polar(c, side < 0 ? a : 180 - a, 150));
    };
    const double width = 0.0078 * static_cast<double>(rect.h);
    for (int i = 0; i < 48; ++i) line(px, len, w, h, at(i), at(i + 1), width, colour);
}

void rpm_ticks(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, const LayoutRect& rect,
               double side) {
    const Point c = side < 0 ? TWIN_RPM_CENTRE_LEFT : TWIN_RPM_CENTRE_RIGHT;
    const double e = static_cast<double>(rect.w) / CLUSTER_W;
    for (int i = 0; i <= 30; ++i) {
        const double a0 = twin_rpm_angle_deg(i);
        const double a = side < 0 ? a0 : 180 - a0;
        const bool major = std::fabs(i / 5.0 - std::round(i / 5.0)) < 1e-9;
        line(px, len, w, h, cluster_point(rect, cluster_polar(c, a, major ? 142 : 150)),
             cluster_point(rect, cluster_polar(c, a, TWIN_RPM_TICK_OUTER)), (major ? 5 : 3) * e,
             MARKING);
    }
}

// The second hand is a plain orange stroke with a lit and a shaded edge.
void second_hand(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, Point c, double r,
                 double g) {
    const double k = SS_SCALE;
    const double wd = std::max(0.02 * r, 1.2 * k);
    const double ew = std::max(0.22 * wd, 0.8 * k);
    const Point tip{c.x + 0.88 * r * std::sin(rad(g)), c.y - 0.88 * r * std::cos(rad(g))};
    line(px, len, w, h, c, tip, wd, 0xE87B24);
    const double shift = 0.5 * wd - 0.5 * ew;
    const auto edge = [&](double toward, uint32_t colour, double alpha) {
        const double ox = shift * std::sin(rad(toward)), oy = -shift * std::cos(rad(toward));
        line(px, len, w, h, {c.x + ox, c.y + oy}, {tip.x + ox, tip.y + oy}, ew, colour, alpha);
    };
    edge(g - 90, 0xFFD9A0, 0.95);
    edge(g + 90, 0x7A4A08, 0.9);
    fill_circle(px, len, w, h, c.x, c.y, 0.04 * r, 0x141416, 1.0);
}

double positive_fmod(double x, double m) {
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

}  // namespace

Point cluster_point(const LayoutRect& rect, Point design) {
    return {static_cast<double>(rect.x) + design.x / CLUSTER_W * static_cast<double>(rect.w),
            static_cast<double>(rect.y) + design.y / CLUSTER_H * static_cast<double>(rect.h)};
}

double twin_rpm_angle_deg(double hundreds) { return -52 + 118 * std::min(1.0, hundreds / 30); }

double twin_egt_angle_deg(double egt_c) { return -52 + 118 * fraction(egt_c / 1600); }

bool twin_cht_scale_point(double cht_c, Point& q) {
    const double v = std::clamp(cht_c, 0.0, 300.0);
    for (size_t i = 0; i + 1 < CHT_SCALE_POINTS.size(); ++i) {
        const ChtScalePoint& lo = CHT_SCALE_POINTS[i];
        const ChtScalePoint& hi = CHT_SCALE_POINTS[i + 1];
        if (lo.c <= v && v <= hi.c) {
            const double t = (v - lo.c) / (hi.c - lo.c);
            q = {lo.x + t * (hi.x - lo.x), lo.y + t * (hi.y - lo.y)};
            return true;
        }
    }
    return false;
}

TwinNeedleTips twin_needle_tips(const InstrumentValues& v) {
    TwinNeedleTips t{};
    const auto rpm_tip = [](double rpm, Point centre, Point pivot, bool mirrored) {
        const double a = -52 + 118 * fraction(rpm / 100 / 30);
        const Point target = cluster_polar(centre, mirrored ? 180 - a : a, 142);
        return towards(pivot, target, TWIN_NEEDLE_LENGTH);
    };
    t.rpm_left = rpm_tip(v.eng1_rpm, TWIN_RPM_CENTRE_LEFT, TWIN_RPM_PIVOT_LEFT, false);
    t.rpm_right = rpm_tip(v.eng2_rpm, TWIN_RPM_CENTRE_RIGHT, TWIN_RPM_PIVOT_RIGHT, true);
    t.egt_left = cluster_polar(TWIN_EGT_PIVOT_LEFT, twin_egt_angle_deg(v.eng1_egt_c),
                               TWIN_NEEDLE_LENGTH);
    t.egt_right = cluster_polar(TWIN_EGT_PIVOT_RIGHT, 180 - twin_egt_angle_deg(v.eng2_egt_c),
                                TWIN_NEEDLE_LENGTH);
    Point q;
    if (twin_cht_scale_point(v.eng1_cht_c, q)) {
        t.cht_left = towards(TWIN_CHT_PIVOT_LEFT, {q.x - 9, q.y - 10}, TWIN_NEEDLE_LENGTH);
    } else {
        t.cht_left = towards(TWIN_CHT_PIVOT_LEFT,
                             {TWIN_CHT_PIVOT_LEFT.x + 62, TWIN_CHT_PIVOT_LEFT.y + 120},
                             TWIN_NEEDLE_LENGTH);
    }
    if (twin_cht_scale_point(v.eng2_cht_c, q)) {
        t.cht_right = towards(TWIN_CHT_PIVOT_RIGHT, {610 - q.x - 9, q.y - 10}, TWIN_NEEDLE_LENGTH);
    } else {
        t.cht_right = towards(TWIN_CHT_PIVOT_RIGHT,
                              {TWIN_CHT_PIVOT_RIGHT.x - 62, TWIN_CHT_PIVOT_RIGHT.y + 120},
                              TWIN_NEEDLE_LENGTH);
    }
    return t;
}

void draw_engine_needle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                        const LayoutRect& rect, double pivot_x, double pivot_y, double tip_x,
                        double tip_y, double dir) {
    const double k = SS_SCALE;
    const double e = static_cast<double>(rect.w) / CLUSTER_W;
    const Point p = cluster_point(rect, {pivot_x, pivot_y});
    const Point t = cluster_point(rect, {tip_x, tip_y});
    const double l = std::max(std::hypot(t.x - p.x, t.y - p.y), 1.0);
    const Point u{(t.x - p.x) / l, (t.y - p.y) / l};
    const Point d{p.x + 0.72 * l * u.x, p.y + 0.72 * l * u.y};
    const Point n{-u.y * 6.9 * e, u.x * 6.9 * e};
    const auto outline = [&](double ox, double oy) {
        return std::vector<Point>{{p.x - n.x + ox, p.y - n.y + oy}, {d.x - n.x + ox, d.y - n.y + oy},
                                  {t.x + ox, t.y + oy}, {d.x + n.x + ox, d.y + n.y + oy},
                                  {p.x + n.x + ox, p.y + n.y + oy}};
    };
    fill_polygon(pixels, len, width, height, outline(2.5 * dir * k, 3.5 * k), 0x000000, 0.45);
    fill_polygon(pixels, len, width, height, outline(0, 0), 0xD0CAB8, 1.0);
    const double ew = std::max(0.28 * 6.9 * e, k);
    const Point pl{p.x - n.x, p.y - n.y}, dl{d.x - n.x, d.y - n.y};
    const Point pd{p.x + n.x, p.y + n.y}, dd{d.x + n.x, d.y + n.y};
    line(pixels, len, width, height, pl, dl, ew, 0xFFF6E2, 0.95);
    line(pixels, len, width, height, dl, t, ew, 0xFFF6E2, 0.95);
    line(pixels, len, width, height, pd, dd, ew, 0x6E6752, 0.9);
    line(pixels, len, width, height, dd, t, ew, 0x6E6752, 0.9);

    // Knurled hub, lit from the side the needle's shadow falls away from.
    const double E = 16.5 * e;
    fill_circle(pixels, len, width, height, p.x + 2 * dir * k, p.y + 3 * k, E, 0x000000, 0.45);
    fill_circle(pixels, len, width, height, p.x, p.y, E, 0x2A2A2C, 1.0);
    fill_circle(pixels, len, width, height, p.x, p.y, 0.86 * E, 0x3A3A3C, 1.0);
    fill_circle(pixels, len, width, height, p.x - 0.25 * dir * E, p.y - 0.3 * E, 0.45 * E,
                0x555558, 0.35);
    for (int g = 0; g < 360; g += 15) {
        const double s = std::sin(rad(g)), c = -std::cos(rad(g));
        line(pixels, len, width, height, {p.x + 0.78 * E * s, p.y + 0.78 * E * c},
             {p.x + 0.95 * E * s, p.y + 0.95 * E * c}, std::max(1.4 * k, 1.0), 0x141416, 0.8);
    }
    draw_ring(pixels, len, width, height, p.x, p.y, 0.97 * E, 0.05 * E, 0x171719);
    fill_circle(pixels, len, width, height, p.x, p.y, 0.16 * E, 0x1C1C1E, 1.0);
    fill_circle(pixels, len, width, height, p.x - 0.05 * dir * E, p.y - 0.06 * E, 0.06 * E,
                0x8A8A8E, 0.8);
}

void draw_twin_engine_scales(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             const LayoutRect& rect) {
    for (const double side : {-1.0, 1.0}) {
        rpm_arc(pixels, len, width, height, rect, 17, 27, side, BAND_GREEN);
        rpm_arc(pixels, len, width, height, rect, 27, 30, side, BAND_RED);
    }
    rpm_ticks(pixels, len, width, height, rect, -1);
    rpm_ticks(pixels, len, width, height, rect, 1);
}

void draw_twin_engine_cluster(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                              const LayoutRect& rect, const InstrumentValues& values) {
    const TwinNeedleTips t = twin_needle_tips(values);
    const auto needle = [&](Point pivot, Point tip, double dir) {
        draw_engine_needle(pixels, len, width, height, rect, pivot.x, pivot.y, tip.x, tip.y, dir);
    };
    needle(TWIN_RPM_PIVOT_LEFT, t.rpm_left, -1);
    needle(TWIN_RPM_PIVOT_RIGHT, t.rpm_right, 1);
    needle(TWIN_EGT_PIVOT_LEFT, t.egt_left, -1);
    needle(TWIN_EGT_PIVOT_RIGHT, t.egt_right, 1);
    needle(TWIN_CHT_PIVOT_LEFT, t.cht_left, -1);
    needle(TWIN_CHT_HUB_RIGHT, t.cht_right, 1);
}

double tachometer_angle_deg(double rpm) {
    return fraction(rpm / 100 / 35) * 270 - 135;
}

std::string hour_meter_text(double hours) {
    // Seven characters wide; a value too large for them is shown as it is rather than cut.
    const double h = std::isfinite(hours) ? hours : 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%07.1f", h);
    return buf;
}

ClockHands clock_hand_angles(double local_time_s) {
    const double t = std::isfinite(local_time_s) ? positive_fmod(local_time_s, 86400) : 0.0;
    return {std::fmod(t / 3600, 12) / 12 * 360, std::fmod(t, 3600) / 3600 * 360,
            std::fmod(t, 60) / 60 * 360};
}

double egt_needle_angle_deg(double egt_c) { return 130 * fraction(egt_c / 1600) - 65; }

double cht_needle_angle_deg(double cht_c) { return 245 - 130 * fraction(cht_c / 300); }

void draw_single_engine_tachometer(uint32_t* pixels, uint64_t len, uint64_t width,
                                   uint64_t height, const LayoutRect& rect,
                                   const PanelLayout& layout, const InstrumentValues& values) {
    const DialGeometry g = dial_geometry(rect, layout.left2);
    draw_needle(pixels, len, width, height, g.cx, g.cy, g.r, tachometer_angle_deg(values.eng1_rpm),
                0.8, true);
    draw_gauge_text(pixels, len, width, height, g.cx, g.cy + 0.46 * g.r + 0.52 * 0.15 * g.r,
                    hour_meter_text(values.hobbs_hours), 0.15 * g.r, 0, MARKING, true);
}

void draw_single_engine_clock_and_temps(uint32_t* pixels, uint64_t len, uint64_t width,
                                        uint64_t height, const LayoutRect& rect,
                                        const PanelLayout& layout,
                                        const InstrumentValues& values) {
    {
        const DialGeometry g = dial_geometry(rect, layout.left1);
        const ClockHands hands = clock_hand_angles(values.local_time_s);
        draw_needle(pixels, len, width, height, g.cx, g.cy, g.r, hands.hour, 0.55, true);
        draw_needle(pixels, len, width, height, g.cx, g.cy, g.r, hands.minute, 0.82, true);
        second_hand(pixels, len, width, height, {g.cx, g.cy}, g.r, hands.second);
    }
    {
        const DialGeometry g = dial_geometry(rect, layout.left3);
        draw_needle(pixels, len, width, height, g.cx, g.cy, g.r,
                    egt_needle_angle_deg(values.eng1_egt_c), 0.6, false);
        draw_needle(pixels, len, width, height, g.cx, g.cy, g.r,
                    cht_needle_angle_deg(values.eng1_cht_c), 0.56, false);
        draw_needle_hub(pixels, len, width, height, g.cx, g.cy, 0.6 * g.r / 90);
    }
}

void draw_single_engine_dials(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                              const LayoutRect& rect, const PanelLayout& layout,
                              const InstrumentValues& values) {
    draw_single_engine_tachometer(pixels, len, width, height, rect, layout, values);
    draw_single_engine_clock_and_temps(pixels, len, width, height, rect, layout, values);
}

}  // namespace zarv
