#include "panel/vor_indicator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/colour.h"
#include "panel/instrument_parts.h"
#include "panel/nav_parts.h"
#include "render/canvas.h"
#include "render/raster.h"
#include "render/static_layer.h"
#include "render/text.h"

namespace zarv {
namespace {

constexpr uint32_t CREAM = 0xE0DCCF;
constexpr uint32_t METAL = 0xC9C2AE;

// The dark face, lit from the upper left, its rim darkest at the top and a thin glint along the
// bottom edge. It depends only on where the face is, so it is worked out once per place.
StaticLayers make_face(uint64_t width, uint64_t height, double cx, double cy, double rf) {
    constexpr uint32_t dark = 0x101112, light = 0x222327, rim_shade = 0x030304, glint = 0x8A8F96;
    const LayerBox box = layer_box(cx - rf - 1, cy - rf - 1, cx + rf + 1, cy + rf + 1, width, height);
    StaticLayers out(box, 1, true);
    if (out.layers.empty()) return out;
    StaticLayers::Layer& layer = out.layers[0];
    const int64_t row0 = box.y0, row1 = box.y1, left = box.x0, right = box.x1;
    for (int64_t row = row0; row <= row1; ++row) {
        const double dy = static_cast<double>(row) - cy;
        if (!(std::abs(dy) <= rf + 1)) continue;
        const double half = std::sqrt(std::max(rf * rf - dy * dy, 0.0));
        const auto [col0, col1] = pixel_range(cx - half - 1, cx + half + 1, {left, right});
        for (int64_t col = col0; col <= col1; ++col) {
            const double dx = static_cast<double>(col) - cx;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double cov = std::clamp(rf + 0.5 - d, 0.0, 1.0);
            if (!(cov > 0)) continue;
            const double rho = std::clamp(d / rf, 0.0, 1.0);
            const double lx = dx / rf + 0.28, ly = dy / rf + 0.34;
            const double t = 0.85 * std::clamp(1 - std::sqrt(lx * lx + ly * ly) / 1.55, 0.0, 1.0);
            const uint32_t base = mix_colour(dark, light, t);
            const double rim = std::clamp((rho - 0.78) / 0.22, 0.0, 1.0);
            double e = 0.3 * rim * rim, down = 0;
            if (d > 0) {
                const double up = std::clamp(-dy / d, 0.0, 1.0);
                down = std::clamp(dy / d, 0.0, 1.0);
                e = rim * rim * (0.3 + 0.7 * up);
            }
            const uint32_t c1 = mix_colour(base, rim_shade, e);
            const double g = 0.45 * std::clamp((rho - 0.955) / 0.045, 0.0, 1.0) * down * down;
            const size_t i = out.at(col, row);
            layer.colours[i] = mix_colour(c1, glint, g);
            layer.weights[i] = static_cast<uint16_t>(blend_weight(cov));
        }
    }
    return out;
}

void draw_face(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx,
               double cy, double rf) {
    // A face of no size (an empty rectangle) is not drawn: its shading divides by the radius.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rf) || !(rf > 0.0)) return;
    const auto face = static_layers({LAYERS_VOR_FACE, {cx, cy, rf}, width, height},
                                    [&] { return make_face(width, height, cx, cy, rf); });
    blend_static_layers(pixels, len, width, height, *face);
}

std::string card_label(int d) {
    switch (d) {
        case 0: return "N";
        case 90: return "E";
        case 180: return "S";
        case 270: return "W";
        default: return std::to_string(d / 10);
    }
}

}  // namespace

void draw_vor_detail(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x0,
                     double y0, double x1, double y1, double w) {
    const double k = SS_SCALE;
    draw_line(pixels, len, width, height, x0 + 1.5 * k, y0 + 2 * k, x1 + 1.5 * k, y1 + 2 * k, w,
              0x000000, 89.0 / 255.0);
    draw_line(pixels, len, width, height, x0, y0, x1, y1, w, METAL, 1.0);
    const double we = std::isnan(k) ? 0.22 * w : std::max(0.22 * w, 0.8 * k);
    const double seg = std::max(std::hypot(x1 - x0, y1 - y0), 1.0);
    const double nx = -(y1 - y0) / seg, ny = (x1 - x0) / seg;
    const double q = 0.5 * w - 0.5 * we;
    // The lit edge faces the light at the upper left whichever way the bar runs.
    const double sign = nx + ny < 0 ? 1.0 : -1.0;
    const double ox = sign * q * nx, oy = sign * q * ny;
    draw_line(pixels, len, width, height, x0 + ox, y0 + oy, x1 + ox, y1 + oy, we, 0xFFF6E2, 0.95);
    draw_line(pixels, len, width, height, x0 - ox, y0 - oy, x1 - ox, y1 - oy, we, 0x6E6752, 0.9);
    fill_circle(pixels, len, width, height, x1, y1, 0.5 * w, METAL, 1.0);
    fill_circle(pixels, len, width, height, x0, y0, 0.5 * w, METAL, 1.0);
}

void draw_vor_face(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                   const LayoutRect& rect, const DialPlacement& placement, std::string_view label) {
    const DialGeometry g = dial_geometry(rect, placement);
    const double cx = g.cx, cy = g.cy, R = g.r;
    const auto line = [&](Point a, Point b, double w, uint32_t colour, double alpha) {
        draw_line(pixels, len, width, height, a.x, a.y, b.x, b.y, w, colour, alpha);
    };
    const auto text = [&](double x, double y, std::string_view s, double size) {
        draw_gauge_text(pixels, len, width, height, x, y, s, size, 0, CREAM, true);
    };

    const double rf = 0.725 * R;
    draw_face(pixels, len, width, height, cx, cy, rf);
    draw_ring(pixels, len, width, height, cx, cy, rf, std::max(0.006 * R, 1.0), 0x060607);

    text(cx - 0.34 * R, cy - 0.33 * R, "NAV", 0.085 * R);
    text(cx - 0.34 * R, cy - 0.22 * R, "VOR/LOC", 0.085 * R);
    text(cx + 0.36 * R, cy + 0.43 * R, label, 0.095 * R);

    // Course index at the top of the card.
    constexpr double SIN_HALF_INDEX = 0.07845909572784494, COS_HALF_INDEX = 0.996917333733128;
    const Point apex{cx, cy - 0.72 * R};
    const Point left{cx - 0.65 * R * SIN_HALF_INDEX, cy - 0.65 * R * COS_HALF_INDEX};
    const Point right{cx + 0.65 * R * SIN_HALF_INDEX, cy - 0.65 * R * COS_HALF_INDEX};
    fill_polygon(pixels, len, width, height, {apex, left, right}, 0xF0C93E, 1.0);
    const double index_edge = std::max(0.007 * R, 1.0);
    line(apex, left, index_edge, 0xFFF0B0, 0.95);
    line(apex, right, index_edge, 0x7A5A08, 0.9);

    // Glass sheen: a fan of faint triangles fading clockwise.
    const Point sheen_apex{cx - 0.55 * R * 0.8660254037844386, cy - 0.55 * R * 0.5000000000000001};
    for (int i = 0; i < 24; ++i) {
        const double ai = -95.0 + 70.0 * i / 24.0;
        const std::vector<Point> tri{dial_point(cx, cy, ai, 0.92 * R),
                                     dial_point(cx, cy, ai + 70.0 / 24.0, 0.92 * R), sheen_apex};
        fill_polygon(pixels, len, width, height, tri, 0xFFFFFF,
                     (1.0 - i / 24.0) * (56.0 / 255.0) * 0.5);
    }

    // Dot scales with a tick through each dot; the card's marks and numbers, drawn later, stay
    // well clear of them.
    for (int i = -4; i <= 4; ++i) {
        if (i == 0) continue;
        const double off = 0.11 * R * i, tick = 0.028 * R;
        fill_circle(pixels, len, width, height, cx + off, cy, 0.018 * R, CREAM, 1.0);
        line({cx + off, cy - tick}, {cx + off, cy + tick}, 0.014 * R, CREAM, 1.0);
        fill_circle(pixels, len, width, height, cx, cy + off, 0.018 * R, CREAM, 1.0);
        line({cx - tick, cy + off}, {cx + tick, cy + off}, 0.014 * R, CREAM, 1.0);
    }
}

void draw_vor_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                        const LayoutRect& rect, const DialPlacement& placement, double course,
                        double deviation, double glideslope, double tofrom) {
    const DialGeometry g = dial_geometry(rect, placement);
    const double cx = g.cx, cy = g.cy, R = g.r;
    const double H = static_cast<double>(rect.h);
    const bool twin = TWIN_LAYOUT.load(std::memory_order_relaxed);
    const auto line = [&](Point a, Point b, double w, uint32_t colour, double alpha) {
        draw_line(pixels, len, width, height, a.x, a.y, b.x, b.y, w, colour, alpha);
    };
    const auto text = [&](double x, double y, std::string_view s, double size, double angle) {
        draw_gauge_text(pixels, len, width, height, x, y, s, size, angle, CREAM, true);
    };

    const double o = std::fmod(std::fmod(course, 360.0) + 360.0, 360.0);

    // Course card; its labels stand on the panel around the face.
    const double label_r = twin ? 0.905 : 0.92, label_size = twin ? 0.115 : 0.12;
    for (int d = 0; d < 360; d += 5) {
        const double a = d - o;
        const bool major = d % 30 == 0;
        line(dial_point(cx, cy, a, (major ? 0.76 : 0.79) * R), dial_point(cx, cy, a, 0.85 * R),
             (major ? 0.02 : 0.01) * R, CREAM, 1.0);
        if (major) {
            const Point p = dial_point(cx, cy, a, label_r * R);
            text(p.x, p.y, card_label(d), label_size * R, a);
        }
    }

    const WindowSize win = nav_flag_window_size(H);
    const double wx = cx + 0.31 * R - win.w / 2, wy = cy - 0.1985 * R - win.h / 2;
    draw_flag_window(pixels, len, width, height, wx, wy, win.w, win.h, tofrom,
                     {"TO_PANEL", "FROM_PANEL", "RAOFF"});
    shade_window_well(pixels, len, width, height, wx, wy, win.w, win.h);

    // Both needles keep their length as they swing about hinges outside the dial.
    const double L = 1.04 * R, bar = 0.024 * R;
    const double dx = 0.44 * R * std::clamp(deviation, -1.0, 1.0);
    const double dy = 0.44 * R * std::clamp(glideslope, -1.0, 1.0);
    draw_vor_detail(pixels, len, width, height, cx, cy - 0.52 * R, cx + dx,
                    cy - 0.52 * R + std::sqrt(std::max(L * L - dx * dx, 0.0)), bar);
    draw_vor_detail(pixels, len, width, height, cx - 0.52 * R, cy,
                    cx - 0.52 * R + std::sqrt(std::max(L * L - dy * dy, 0.0)), cy + dy, bar);

    draw_ring(pixels, len, width, height, cx, cy, 0.07 * R, 0.018 * R, METAL);
}

}  // namespace zarv
