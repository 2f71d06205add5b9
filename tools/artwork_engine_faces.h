#pragma once
// Markings of the engine dials' faces and of the bar strip's plate for the panel artwork. Every
// scale is placed through the drawers' own scale functions, so needles and pointers land on the
// printed marks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/angles.h"
#include "panel/bar_strip.h"
#include "panel/engine_dials.h"
#include "panel/panel_layout.h"
#include "render/raster.h"
#include "render/text.h"

namespace zarv {
namespace engine_faces {

inline constexpr uint32_t MARKING = 0xE0DCCF;

struct Canvas {
    uint32_t* px;
    uint64_t len, w, h;

    void line(Point a, Point b, double width, uint32_t colour, double alpha = 1.0) const {
        draw_line(px, len, w, h, a.x, a.y, b.x, b.y, width, colour, alpha);
    }
    void text(Point p, const std::string& s, double size, bool bold = true, double angle = 0) const {
        draw_gauge_text(px, len, w, h, p.x, p.y, s, size, angle, MARKING, bold);
    }
    void polygon(const std::vector<Point>& pts, uint32_t colour, double alpha = 1.0) const {
        fill_polygon(px, len, w, h, pts, colour, alpha);
    }
};

// The point at dial angle a (0 up, clockwise) and distance d from (cx, cy).
inline Point dial_point(double cx, double cy, double a_deg, double d) {
    const double a = a_deg * PI / 180;
    return {cx + d * std::sin(a), cy - d * std::cos(a)};
}

// A coloured band between radii r0 and r1 along dial angles a0..a1.
inline void dial_arc(const Canvas& c, double cx, double cy, double a0, double a1, double r0,
                     double r1, uint32_t colour) {
    std::vector<Point> poly;
    const int steps = std::max(8, static_cast<int>(std::fabs(a1 - a0)));
    for (int i = 0; i <= steps; ++i) poly.push_back(dial_point(cx, cy, a0 + (a1 - a0) * i / steps, r1));
    for (int i = steps; i >= 0; --i) poly.push_back(dial_point(cx, cy, a0 + (a1 - a0) * i / steps, r0));
    c.polygon(poly, colour);
}

// Ticks of a round dial: from value lo to hi in steps of minor, long every major.
template <typename Angle>
void dial_ticks(const Canvas& c, double cx, double cy, double r, double lo, double hi, double minor,
                double major, double inner_major, double inner_minor, double outer, Angle angle) {
    const int n = static_cast<int>(std::lround((hi - lo) / minor));
    for (int i = 0; i <= n; ++i) {
        const double v = lo + i * minor;
        const bool is_major = std::fabs(std::remainder(v - lo, major)) < 1e-9;
        const double a = angle(v);
        c.line(dial_point(cx, cy, a, (is_major ? inner_major : inner_minor) * r),
               dial_point(cx, cy, a, outer * r), (is_major ? 0.03 : 0.014) * r, MARKING);
    }
}

}  // namespace engine_faces

// Tachometer, 0 to 3500 rpm, with its green arc and red line and room for the hour meter.
inline void draw_tachometer_face(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, double cx,
                                 double cy, double r) {
    using namespace engine_faces;
    const Canvas c{px, len, w, h};
    const auto angle = [](double hundreds) { return tachometer_angle_deg(hundreds * 100); };
    dial_arc(c, cx, cy, angle(21), angle(27), 0.935 * r, 0.985 * r, BAND_GREEN);
    dial_ticks(c, cx, cy, r, 0, 35, 1, 5, 0.75, 0.84, 0.93, angle);
    c.line(dial_point(cx, cy, angle(27), 0.75 * r), dial_point(cx, cy, angle(27), 0.985 * r),
           0.035 * r, BAND_RED);
    for (int v = 0; v <= 35; v += 5) {
        c.text(dial_point(cx, cy, angle(v), 0.6 * r), std::to_string(v), 0.14 * r);
    }
    c.text({cx, cy - 0.34 * r}, "RPM", 0.12 * r);
    c.text({cx, cy - 0.21 * r}, "×100", 0.085 * r, false);
    c.text({cx, cy + 0.72 * r}, "HOURS", 0.07 * r, false);
}

// Twelve-hour clock with minute marks.
inline void draw_clock_face(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, double cx, double cy,
                            double r) {
    using namespace engine_faces;
    const Canvas c{px, len, w, h};
    dial_ticks(c, cx, cy, r, 0, 59, 1, 5, 0.8, 0.88, 0.95, [](double m) { return m * 6; });
    for (int hour = 1; hour <= 12; ++hour) {
        c.text(dial_point(cx, cy, hour * 30.0, 0.67 * r), std::to_string(hour), 0.17 * r);
    }
}

// EGT over the top half (0 to 1600 deg C), CHT along the bottom (0 to 300 deg C). The single
// layout's background adds the CHT red arc on top of this face.
inline void draw_egt_cht_face(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, double cx,
                              double cy, double r) {
    using namespace engine_faces;
    const Canvas c{px, len, w, h};
    dial_ticks(c, cx, cy, r, 0, 1600, 100, 400, 0.62, 0.68, 0.76, egt_needle_angle_deg);
    for (int v = 0; v <= 1600; v += 400) {
        c.text(dial_point(cx, cy, egt_needle_angle_deg(v), 0.87 * r), std::to_string(v / 100),
               0.11 * r);
    }
    dial_ticks(c, cx, cy, r, 0, 300, 25, 100, 0.62, 0.68, 0.76, cht_needle_angle_deg);
    for (int v = 0; v <= 300; v += 100) {
        c.text(dial_point(cx, cy, cht_needle_angle_deg(v), 0.88 * r), std::to_string(v), 0.095 * r);
    }
    // The EGT needle sweeps the top and the CHT needle the bottom, each to 25 degrees of the
    // horizontal; the labels stand in the free wedges left and right of the hub.
    c.text({cx - 0.42 * r, cy - 0.065 * r}, "EGT", 0.12 * r);
    c.text({cx - 0.42 * r, cy + 0.07 * r}, "°C ×100", 0.075 * r, false);
    c.text({cx + 0.42 * r, cy - 0.065 * r}, "CHT", 0.12 * r);
    c.text({cx + 0.42 * r, cy + 0.07 * r}, "°C", 0.075 * r, false);
}

namespace engine_faces {

// Tick and numeral positions of one twin dial, found from the needle tips the drawer computes:
// each mark stands on the line the drawn needle covers for that value.
struct TwinScale {
    Point hub;  // where the needle is drawn from
    Point tip;
};

inline double e_of(const LayoutRect& rect) { return static_cast<double>(rect.h) / CLUSTER_H; }

// A twin dial's numerals. Each stands beside the line its needle covers for that value, moved
// sideways by `aside` design units towards the higher values, so the needle pointing at a value,
// or a little below it, leaves its numeral readable: the needles end short of the ticks, and
// there is no room beyond the ticks where the two dials of a window face each other.
template <typename Tip>
void twin_numerals(const Canvas& c, const LayoutRect& rect, double lo, double hi, double step,
                   double divisor, double d, double aside, double size, Tip tip_for) {
    const auto unit = [](const TwinScale& s) {
        const double dx = s.tip.x - s.hub.x, dy = s.tip.y - s.hub.y;
        const double l = std::hypot(dx, dy);
        return Point{dx / l, dy / l};
    };
    for (double v = lo; v <= hi + 1e-9; v += step) {
        const TwinScale s = tip_for(v);
        const Point u = unit(s);
        // The side the higher values lie on; at the scale's end, away from the lower ones.
        const double probe = 0.25 * step;
        const bool last = v + probe > hi;
        const Point o = unit(tip_for(last ? v - probe : v + probe));
        const double towards = (last ? -1.0 : 1.0) * (-u.y * o.x + u.x * o.y);
        const Point n = towards >= 0 ? Point{-u.y, u.x} : Point{u.y, -u.x};
        const Point p{s.hub.x + d * u.x + aside * n.x, s.hub.y + d * u.y + aside * n.y};
        c.text(cluster_point(rect, p), std::to_string(std::lround(v / divisor)), size * e_of(rect));
    }
}

template <typename Tip>
void twin_scale_marks(const Canvas& c, const LayoutRect& rect, double lo, double hi, double minor,
                      double major, double d_inner_major, double d_inner_minor, double d_outer,
                      Tip tip_for) {
    const double e = static_cast<double>(rect.h) / CLUSTER_H;
    const auto along = [&](const TwinScale& s, double d) {
        const double dx = s.tip.x - s.hub.x, dy = s.tip.y - s.hub.y;
        const double l = std::hypot(dx, dy);
        return cluster_point(rect, {s.hub.x + d * dx / l, s.hub.y + d * dy / l});
    };
    const int n = static_cast<int>(std::lround((hi - lo) / minor));
    for (int i = 0; i <= n; ++i) {
        const double v = lo + i * minor;
        const bool is_major = std::fabs(std::remainder(v - lo, major)) < 1e-9;
        const TwinScale s = tip_for(v);
        c.line(along(s, is_major ? d_inner_major : d_inner_minor), along(s, d_outer),
               (is_major ? 5 : 3) * e, MARKING);
    }
}

inline void twin_side_labels(const Canvas& c, const LayoutRect& rect, double y) {
    const double e = static_cast<double>(rect.h) / CLUSTER_H;
    c.text(cluster_point(rect, {131, y + 50}), "L", 22 * e);
    c.text(cluster_point(rect, {461, y + 50}), "R", 22 * e);
}

}  // namespace engine_faces

// One window of the twin cluster, row 0 (RPM), 1 (EGT) or 2 (CHT), in the content rectangle
// rect: its scale marks and numerals, "L" and "R" under the hubs, and a caption just above the
// window, whose top edge is window_top in design units. The RPM arcs and ticks are drawn by the
// program; the face carries their numerals.
inline void draw_twin_engine_face(uint32_t* px, uint64_t len, uint64_t w, uint64_t h,
                                  const LayoutRect& rect, int row, double window_top) {
    using namespace engine_faces;
    const Canvas c{px, len, w, h};
    const double e = static_cast<double>(rect.h) / CLUSTER_H;
    const char* captions[] = {"RPM  ×100", "EGT  °C ×100", "CHT  °C"};
    c.text(cluster_point(rect, {305, window_top - 14}), captions[row], 20 * e);
    const double hub_y[] = {346, 816, 1270};
    twin_side_labels(c, rect, hub_y[row]);
    for (const double side : {-1.0, 1.0}) {
        const auto tip_for = [&](double value) {
            InstrumentValues iv;
            if (row == 0) {
                iv.eng1_rpm = iv.eng2_rpm = value;
                const TwinNeedleTips t = twin_needle_tips(iv);
                return side < 0 ? TwinScale{TWIN_RPM_PIVOT_LEFT, t.rpm_left}
                                : TwinScale{TWIN_RPM_PIVOT_RIGHT, t.rpm_right};
            }
            if (row == 1) {
                iv.eng1_egt_c = iv.eng2_egt_c = value;
            } else {
                iv.eng1_cht_c = iv.eng2_cht_c = value;
            }
            const TwinNeedleTips t = twin_needle_tips(iv);
            if (row == 1) {
                return side < 0 ? TwinScale{TWIN_EGT_PIVOT_LEFT, t.egt_left}
                                : TwinScale{TWIN_EGT_PIVOT_RIGHT, t.egt_right};
            }
            return side < 0 ? TwinScale{TWIN_CHT_PIVOT_LEFT, t.cht_left}
                            : TwinScale{TWIN_CHT_HUB_RIGHT, t.cht_right};
        };
        if (row == 0) {
            // The RPM majors stand closer together: smaller numerals, less far aside.
            twin_numerals(c, rect, 0, 3000, 500, 100, 116, 14, 17, tip_for);
        } else if (row == 1) {
            twin_scale_marks(c, rect, 0, 1600, 100, 400, 141, 148, 157, tip_for);
            twin_numerals(c, rect, 0, 1600, 400, 100, 118, 22, 19, tip_for);
        } else {
            twin_scale_marks(c, rect, 0, 300, 25, 100, 141, 147, 156, tip_for);
            // Three digits: a little smaller and further aside.
            twin_numerals(c, rect, 0, 300, 100, 1, 108, 27, 17, tip_for);
        }
    }
}

// The bar strip's plate: a caption on the panel above each box in both layouts, and in the single layout the
// ticks and numerals of each box's scale under the coloured bands the background paints.
inline void draw_bar_strip_plate(uint32_t* px, uint64_t len, uint64_t w, uint64_t h,
                                 const LayoutRect& rect, const PanelLayout& layout, bool twin) {
    using namespace engine_faces;
    const Canvas c{px, len, w, h};
    const double rx = static_cast<double>(rect.x), ry = static_cast<double>(rect.y);
    const double rw = static_cast<double>(rect.w), rh = static_cast<double>(rect.h);
    struct Plate {
        StripBox box;
        const char* caption;
        double major, minor;  // single-layout scale steps
    };
    const Plate plates[] = {{StripBox::OilTemp, "OIL TEMP  °C", 25, 5},
                            {StripBox::OilPress, "OIL PRESS  PSI", 20, 10},
                            {StripBox::BusVolts, "VOLTS", 2, 0.5},
                            {StripBox::FuelFlow, "FUEL FLOW  GPH", 5, 1},
                            {StripBox::Fuel, twin ? "FUEL  GAL" : "FUEL TOTAL  GAL", 10, 5}};
    for (const Plate& p : plates) {
        const BarBox& b = strip_box(layout, p.box);
        const double x0 = rx + b.x0 * rw, x1 = rx + b.x1 * rw;
        const double y0 = ry + b.y0 * rh, y1 = ry + b.y1 * rh, bh = y1 - y0;
        c.text({(x0 + x1) / 2, y0 - 0.034 * rh}, p.caption, 0.0165 * rh);
        if (twin) continue;
        const SingleBarScale sc = single_bar_scale(p.box);
        const auto x_of = [&](double v) { return x0 + (v - sc.minimum) / (sc.maximum - sc.minimum) * (x1 - x0); };
        const int n = static_cast<int>(std::lround((sc.maximum - sc.minimum) / p.minor));
        for (int i = 0; i <= n; ++i) {
            const double v = sc.minimum + i * p.minor;
            const bool is_major = std::fabs(std::remainder(v - sc.minimum, p.major)) < 1e-9;
            const double x = x_of(v);
            c.line({x, y0 + (is_major ? 0.35 : 0.43) * bh}, {x, y0 + 0.56 * bh},
                   (is_major ? 0.035 : 0.02) * bh, MARKING);
        }
        // Numerals at the scale's ends are kept inside the window.
        const double inset = 0.05 * (x1 - x0);
        for (double v = sc.minimum; v <= sc.maximum + 1e-9; v += p.major) {
            const double x = std::clamp(x_of(v), x0 + inset, x1 - inset);
            c.text({x, y0 + 0.76 * bh}, std::to_string(std::lround(v)), 0.22 * bh);
        }
    }
}

}  // namespace zarv
