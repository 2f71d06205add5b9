#include "panel/heading_indicator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/angles.h"
#include "render/text.h"

namespace zarv {
namespace {

constexpr uint32_t MARKING = 0xE0DCCF;
constexpr uint32_t BUG = 0xE87B24;

// The aircraft seen from above, nose up, in units of the dial radius; stroked, not filled.
constexpr std::array<Point, 22> AIRCRAFT = {{
    {0.0, -0.52},   {0.038, -0.4},  {0.058, -0.22}, {0.068, -0.08}, {0.47, 0.14},
    {0.47, 0.25},   {0.082, 0.13},  {0.072, 0.33},  {0.215, 0.48},  {0.215, 0.575},
    {0.055, 0.505}, {0.0, 0.545},   {-0.055, 0.505}, {-0.215, 0.575}, {-0.215, 0.48},
    {-0.072, 0.33}, {-0.082, 0.13}, {-0.47, 0.25},  {-0.47, 0.14},  {-0.068, -0.08},
    {-0.058, -0.22}, {-0.038, -0.4},
}};

double rad(double deg) { return deg * PI / 180.0; }

// The point at dial angle a (0 up, clockwise) and distance rho from o.
Point on_dial(Point o, double a_deg, double rho) {
    return {o.x + rho * std::sin(rad(a_deg)), o.y - rho * std::cos(rad(a_deg))};
}

void line(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, Point a, Point b, double width,
          uint32_t colour, double alpha) {
    draw_line(px, len, w, h, a.x, a.y, b.x, b.y, width, colour, alpha);
}

void draw_card(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, Point c, double r, double rc,
               double heading) {
    for (int d = 0; d < 360; d += 5) {
        const double a = d - heading;
        const bool major = d % 30 == 0;
        line(px, len, w, h, on_dial(c, a, (major ? 0.89 : 0.92) * rc), on_dial(c, a, 0.99 * rc),
             (major ? 0.026 : 0.014) * r, MARKING, 1.0);
        if (major) {
            const Point p = on_dial(c, a, 0.81 * rc);
            draw_gauge_text(px, len, w, h, p.x, p.y, heading_card_label(d), 0.13 * r, a, MARKING,
                            true);
        }
    }
}

// Three soft shadow strokes under the outline, then the outline itself. A translucent stroke
// is strengthened by draw_line according to its width; the shadow alphas undo that, so each
// pass lands at the opacity it is meant to have.
void draw_aircraft(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, Point c, double r) {
    const double k = SS_SCALE;
    const double half_width = std::isnan(k) ? 0.01 * r : std::max(0.01 * r, 0.5 * k);
    const double t = std::clamp(4.0 * half_width + 2.0, 1.0, 12.0);
    struct Pass {
        double dx, dy;
        uint32_t colour;
        double alpha;
    };
    const Pass passes[] = {
        {0.021, 0.03, 0x000000, 1.0 - std::pow(209.0 / 255.0, 1.0 / t)},
        {0.011, 0.017, 0x000000, 1.0 - std::pow(166.0 / 255.0, 1.0 / t)},
        {0.004, 0.007, 0x000000, 1.0 - std::pow(115.0 / 255.0, 1.0 / t)},
        {0.0, 0.0, MARKING, 1.0},
    };
    const Point s{c.x, c.y - 0.04 * r};
    for (const Pass& p : passes) {
        const auto at = [&](size_t i) {
            return Point{s.x + p.dx * r + AIRCRAFT[i].x * r, s.y + p.dy * r + AIRCRAFT[i].y * r};
        };
        for (size_t i = 0; i < AIRCRAFT.size(); ++i) {
            line(px, len, w, h, at(i), at((i + 1) % AIRCRAFT.size()), 0.02 * r, p.colour, p.alpha);
        }
    }
}

// One tooth of the bug; side is -1 for the left tooth, +1 for the right one.
void bug_tooth(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, Point o, double r, double rc,
               double bug, double side, uint32_t colour, double alpha) {
    const Point outer_near = on_dial(o, bug + side * 0.6, 0.99 * rc);
    const Point outer_far = on_dial(o, bug + side * 2.4, 0.99 * rc);
    const Point inner_far = on_dial(o, bug + side * 1.9, 0.87 * rc);
    const Point inner_near = on_dial(o, bug + side * 1.0, 0.87 * rc);
    fill_polygon(px, len, w, h, {outer_near, outer_far, inner_far, inner_near}, colour, alpha);
    if (alpha >= 0.999) {
        const double ew = std::max(0.007 * r, SS_SCALE);
        line(px, len, w, h, outer_near, inner_near, ew, 0xFFD9A0, 0.95);
        line(px, len, w, h, outer_far, inner_far, ew, 0x7A4A08, 0.9);
    }
}

void draw_bug_and_lubber(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, Point c, double r,
                         double rc, double bug) {
    const double k = SS_SCALE;
    struct Pass {
        double dx, dy;
        uint32_t colour;
        double alpha;
    };
    const Pass passes[] = {{2.0 * k, 3.0 * k, 0x000000, 0.6}, {0.0, 0.0, BUG, 1.0}};
    for (const Pass& p : passes) {
        const Point o{c.x + p.dx, c.y + p.dy};
        bug_tooth(px, len, w, h, o, r, rc, bug, -1.0, p.colour, p.alpha);
        bug_tooth(px, len, w, h, o, r, rc, bug, +1.0, p.colour, p.alpha);
        line(px, len, w, h, {o.x, o.y - 0.8 * rc}, {o.x, o.y - 0.99 * rc}, 0.018 * r, p.colour,
             p.alpha);
    }
}

}  // namespace

std::string heading_card_label(int degrees) {
    switch (degrees) {
        case 0: return "N";
        case 90: return "E";
        case 180: return "S";
        case 270: return "W";
        default: return std::to_string(degrees / 10);
    }
}

void draw_heading_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                            const LayoutRect& rect, const DialPlacement& placement,
                            const InstrumentValues& values) {
    const DialGeometry g = dial_geometry(rect, placement);
    const Point c{g.cx, g.cy};
    const double r = g.r;
    const double rc = TWIN_LAYOUT.load(std::memory_order_relaxed) ? 0.93 * r : r;
    // A failed source gives no number; the card and bug then rest at north.
    const double heading = std::isfinite(values.heading_deg) ? values.heading_deg : 0.0;
    const double bug = std::isfinite(values.heading_bug_rel_deg) ? values.heading_bug_rel_deg : 0.0;
    draw_card(pixels, len, width, height, c, r, rc, heading);
    draw_aircraft(pixels, len, width, height, c, r);
    draw_bug_and_lubber(pixels, len, width, height, c, r, rc, bug);
}

}  // namespace zarv
