#pragma once
// Markings of the turn coordinator's face for the panel artwork: the wings-level and
// standard-rate marks that the banked symbol is read against, the inclinometer tube the slip
// ball runs in, and the face's lettering. Positions come from the drawer, so the symbol and the
// ball land on them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/angles.h"
#include "panel/turn_coordinator.h"
#include "render/raster.h"
#include "render/text.h"

namespace zarv {

// (cx, cy, r) is the dial in canvas pixels; panel_h is the height of the content area the
// layout tables refer to, since the ball's depth below the centre is a share of it.
inline void draw_turn_coordinator_face(uint32_t* px, uint64_t len, uint64_t w, uint64_t h,
                                       double cx, double cy, double r, double panel_h) {
    constexpr uint32_t MARKING = 0xE0DCCF;
    const double k = SS_SCALE;
    const auto at = [&](double a_deg, double d) {
        const double a = a_deg * PI / 180;
        return Point{cx + d * std::sin(a), cy - d * std::cos(a)};
    };
    const auto line = [&](Point a, Point b, double width, uint32_t colour, double alpha = 1.0) {
        draw_line(px, len, w, h, a.x, a.y, b.x, b.y, width, colour, alpha);
    };

    // Index marks where the wing tips stand level and in a standard-rate turn either way. The
    // wing's centre line lies a little above the symbol's pivot, so the marks follow it.
    const double wing_y = -0.004;
    const double standard = turn_symbol_bank_deg(3.0);
    for (const double bank : {-standard, 0.0, standard}) {
        for (const double side : {-1.0, 1.0}) {
            const double a = side * (90 + std::atan2(wing_y, 0.62) * 180 / PI) + bank;
            const Point p0 = at(a, 0.67 * r), p1 = at(a, 0.84 * r);
            line({p0.x + 2 * k, p0.y + 3 * k}, {p1.x + 2 * k, p1.y + 3 * k}, 0.05 * r, 0x000000, 0.35);
            line(p0, p1, 0.045 * r, MARKING);
        }
    }
    // "L" and "R" just below the standard-rate marks.
    draw_gauge_text(px, len, w, h, at(-90 - standard - 17, 0.76 * r).x,
                    at(-90 - standard - 17, 0.76 * r).y, "L", 0.13 * r, 0, MARKING, true);
    draw_gauge_text(px, len, w, h, at(90 + standard + 17, 0.76 * r).x,
                    at(90 + standard + 17, 0.76 * r).y, "R", 0.13 * r, 0, MARKING, true);

    // The inclinometer: a curved glass tube, lightly tinted, that the dark ball stands out in.
    const double base = cy + 0.0625 * panel_h;
    const double half_len = 0.34 * r + 0.085 * r + 0.035 * r;
    const double half_h = 0.1 * r;
    const auto centre_y = [&](double x) {
        const double t = (x - cx) / r;
        return base - 0.1 * r * t * t;
    };
    std::vector<Point> outer, inner;
    const int steps = 40;
    for (int i = 0; i <= steps; ++i) {
        const double x = cx - half_len + 2 * half_len * i / steps;
        outer.push_back({x, centre_y(x) - half_h - 0.025 * r});
        inner.push_back({x, centre_y(x) - half_h});
    }
    for (int i = steps; i >= 0; --i) {
        const double x = cx - half_len + 2 * half_len * i / steps;
        outer.push_back({x, centre_y(x) + half_h + 0.025 * r});
        inner.push_back({x, centre_y(x) + half_h});
    }
    std::vector<Point> shadow = outer;
    for (Point& p : shadow) p = {p.x + 2.5 * k, p.y + 3.5 * k};
    fill_polygon(px, len, w, h, shadow, 0x000000, 0.5);
    fill_polygon(px, len, w, h, outer, 0x2C2D30, 1.0);  // the tube's dark mounting
    // Liquid and glass: lighter in the middle of the tube's height, as a lit cylinder.
    const int bands = 12;
    for (int b = 0; b < bands; ++b) {
        const double f0 = static_cast<double>(b) / bands, f1 = static_cast<double>(b + 1) / bands;
        const double mid = 0.5 * (f0 + f1);
        const double light = 1.0 - 0.55 * std::pow(std::fabs(mid - 0.38) / 0.62, 1.6);
        const auto shade = [&](double base_c) { return static_cast<uint32_t>(std::clamp(base_c * light, 0.0, 255.0)); };
        const uint32_t colour = (shade(214) << 16) | (shade(210) << 8) | shade(196);
        std::vector<Point> strip;
        for (int i = 0; i <= steps; ++i) {
            const double x = cx - half_len + 2 * half_len * i / steps;
            strip.push_back({x, centre_y(x) - half_h + 2 * half_h * f0});
        }
        for (int i = steps; i >= 0; --i) {
            const double x = cx - half_len + 2 * half_len * i / steps;
            strip.push_back({x, centre_y(x) - half_h + 2 * half_h * f1 + 0.5});
        }
        fill_polygon(px, len, w, h, strip, colour, 1.0);
    }
    // The two wires the ball is centred between when the turn is coordinated.
    for (const double side : {-1.0, 1.0}) {
        const double x = cx + side * 0.1 * r;
        line({x, centre_y(x) - half_h - 0.02 * r}, {x, centre_y(x) + half_h + 0.02 * r}, 0.022 * r,
             0x141416);
    }

    draw_gauge_text(px, len, w, h, cx, cy - 0.55 * r, "TURN COORDINATOR", 0.085 * r, 0, MARKING, true);
    draw_gauge_text(px, len, w, h, cx, cy + 0.64 * r, "2 MIN.", 0.1 * r, 0, MARKING, true);
    draw_gauge_text(px, len, w, h, cx, cy + 0.79 * r, "NO PITCH", 0.062 * r, 0, MARKING, false);
    draw_gauge_text(px, len, w, h, cx, cy + 0.87 * r, "INFORMATION", 0.062 * r, 0, MARKING, false);
}

}  // namespace zarv
