#include "panel/turn_coordinator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/angles.h"
#include "base/colour.h"
#include "render/canvas.h"
#include "render/text.h"

namespace zarv {
namespace {

constexpr uint32_t MARKING = 0xE0DCCF;

// The aircraft seen from behind, in units of the dial radius, y down. Not quite symmetric:
// the left wing's trailing kink sits a hair higher than the right one's.
constexpr std::array<Point, 27> SYMBOL = {{
    {0.0, -0.34},    {0.018, -0.2},  {0.018, -0.155}, {0.17, -0.145},  {0.17, -0.12},
    {0.03, -0.125},  {0.045, -0.055}, {0.62, -0.02},  {0.62, 0.012},   {0.5, 0.014},
    {0.485, 0.046},  {0.455, 0.014}, {0.1, 0.018},    {0.055, 0.045},  {-0.055, 0.045},
    {-0.1, 0.018},   {-0.455, 0.014}, {-0.485, 0.046}, {-0.5, 0.012},  {-0.62, 0.012},
    {-0.62, -0.02},  {-0.045, -0.055}, {-0.03, -0.125}, {-0.17, -0.12}, {-0.17, -0.145},
    {-0.018, -0.155}, {-0.018, -0.2},
}};

double finite_or_zero(double v) { return std::isnan(v) ? 0.0 : v; }

std::vector<Point> placed_symbol(double cx, double cy, double r, double bank_deg) {
    const double c = std::cos(bank_deg * PI / 180.0), s = std::sin(bank_deg * PI / 180.0);
    std::vector<Point> out;
    out.reserve(SYMBOL.size());
    for (const Point& p : SYMBOL) {
        const double px = p.x * r, py = p.y * r;
        out.push_back({cx + px * c - py * s, cy + px * s + py * c});
    }
    return out;
}

// The ball is shaded per pixel like a small glass bead: bright up and to the left, nearly black
// at the far edge, with a one-pixel soft rim.
void draw_ball(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, Point b,
               double br) {
    // A ball of no size (an empty rectangle) has no shading to work out: its 0/0 would reach
    // the colour as NaN.
    if (!(br > 0.0)) return;
    const Canvas c(pixels, len, width, height);
    const Range rows = c.rows(b.y - br, b.y + br), cols = c.cols(b.x - br, b.x + br);
    const double hx = b.x - 0.3 * br, hy = b.y - 0.35 * br;
    for (int64_t row = rows.lo; row <= rows.hi; ++row) {
        uint32_t* line = c.row(row);
        for (int64_t col = cols.lo; col <= cols.hi; ++col) {
            const double px = static_cast<double>(col), py = static_cast<double>(row);
            const double d = std::hypot(px - b.x, py - b.y);
            if (d > br + 0.5) continue;
            const double cov = std::clamp(br + 0.5 - d, 0.0, 1.0);
            if (!(cov > 0.0)) continue;
            const double u = std::clamp(std::hypot(px - hx, py - hy) / (1.36 * br), 0.0, 1.0);
            const uint32_t colour = mix_colour(0x56595E, 0x060608, u);
            line[col] = blend_value(line[col], colour, cov);
        }
    }
}

// Centred by an estimate of the text's width, as the labels are short and fixed.
void centred_label(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx,
                   double y, const char* text, size_t chars, double size) {
    const double left = cx - 0.5 * static_cast<double>(chars) * 0.55 * size;
    draw_ui_text(pixels, len, width, height, left, y, text, size, MARKING);
}

}  // namespace

double turn_symbol_bank_deg(double turn_rate_dps) {
    return std::clamp(finite_or_zero(turn_rate_dps), -6.0, 6.0) / 3.0 * 20.0;
}

Point slip_ball_centre(const LayoutRect& rect, const DialPlacement& placement, double slip_ball) {
    const DialGeometry g = dial_geometry(rect, placement);
    const double s = std::clamp(finite_or_zero(slip_ball), -1.0, 1.0);
    const double t = 0.34 * s;
    return {g.cx + 0.34 * g.r * s,
            g.cy + 0.0625 * static_cast<double>(rect.h) - 0.1 * g.r * t * t};
}

void draw_turn_coordinator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                           const LayoutRect& rect, const DialPlacement& placement,
                           double turn_rate_dps, double slip_ball) {
    const DialGeometry g = dial_geometry(rect, placement);
    const double k = SS_SCALE;
    const double bank = turn_symbol_bank_deg(turn_rate_dps);

    const std::vector<Point> shadow = placed_symbol(g.cx + 2.5 * k, g.cy + 3.5 * k, g.r, bank);
    fill_polygon(pixels, len, width, height, shadow, 0x000000, 136.0 / 255.0);
    const std::vector<Point> symbol = placed_symbol(g.cx, g.cy, g.r, bank);
    fill_polygon(pixels, len, width, height, symbol, MARKING, 1.0);

    fill_circle(pixels, len, width, height, g.cx, g.cy, 0.1 * g.r, MARKING, 1.0);
    fill_circle(pixels, len, width, height, g.cx, g.cy, 0.028 * g.r, 0x000000, 64.0 / 255.0);

    const Point b = slip_ball_centre(rect, placement, slip_ball);
    const double br = 0.085 * g.r;
    draw_ball(pixels, len, width, height, b, br);
    fill_circle(pixels, len, width, height, b.x - 0.42 * br, b.y - 0.46 * br, 0.16 * br, 0xFFFFFF,
                230.0 / 255.0);

    centred_label(pixels, len, width, height, g.cx, g.cy - 0.862 * g.r, "D.C.", 4, 0.105 * g.r);
    centred_label(pixels, len, width, height, g.cx, g.cy - 0.772 * g.r, "ELEC.", 5, 0.1 * g.r);
}

}  // namespace zarv
