#include "panel/instrument_parts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/angles.h"
#include "base/colour.h"
#include "render/canvas.h"
#include "render/static_layer.h"
#include "render/text.h"

namespace zarv {
namespace {

constexpr uint32_t MARKING_LIT = 0xFFF6E2;
constexpr uint32_t MARKING_SHADED = 0x6E6752;
constexpr double LIT_ALPHA = 0.95;
constexpr double SHADED_ALPHA = 0.9;

// A clamp that never fails: not-a-number and crossed bounds fall to lo.
double clamp_to(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return v;
}

// A size that must stay visible after the resolve: at least factor window pixels.
double at_least_scaled(double size, double factor) {
    const double floor_size = factor * SS_SCALE;
    if (std::isnan(floor_size)) return size;
    return std::max(size, floor_size);
}

uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// ---- needle -------------------------------------------------------------------------------

// The outline in its 100-unit design square, pivot (100, 100), pointing up.
constexpr double SHAFT_L = 96.8;
constexpr double SHAFT_R = 103.2;
constexpr double SHAFT_MEETS_WEIGHT = 118.9245689838202;  // 124 - sqrt(6^2 - 3.2^2)
constexpr Point WEIGHT_CENTRE = {100.0, 124.0};
constexpr double WEIGHT_R = 6.0;
constexpr Point NEEDLE_TAIL[] = {{SHAFT_L, 100}, {SHAFT_R, 100}, {SHAFT_R, 122}, {SHAFT_L, 122}};
constexpr Point NEEDLE_BODY[] = {
    {100, 10}, {SHAFT_L, 30}, {SHAFT_L, 100}, {SHAFT_R, 100}, {SHAFT_R, 30}};
constexpr Point LIT_EDGE[] = {{100, 10}, {SHAFT_L, 30}, {SHAFT_L, SHAFT_MEETS_WEIGHT}};
constexpr Point SHADED_EDGE[] = {{100, 10}, {SHAFT_R, 30}, {SHAFT_R, SHAFT_MEETS_WEIGHT}};
// Counterweight arcs from the shaft junctions down to its lowest point, radians.
constexpr double LIT_ARC[2] = {-2.1333325713387525, -4.71238898038469};
constexpr double SHADED_ARC[2] = {-1.0082600822510408, 1.5707963267948966};

struct NeedlePlacement {
    double cx, cy, s, cos_a, sin_a, ox, oy;
    Point place(Point design) const {
        const double dx = (design.x - 100.0) * s;
        const double dy = (design.y - 100.0) * s;
        return {cx + ox + dx * cos_a - dy * sin_a, cy + oy + dx * sin_a + dy * cos_a};
    }
    template <size_t N>
    std::vector<Point> place(const Point (&design)[N]) const {
        std::vector<Point> out;
        out.reserve(N);
        for (const Point& p : design) out.push_back(place(p));
        return out;
    }
};

void fill_needle_shapes(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                        const NeedlePlacement& at, uint32_t colour, double alpha) {
    fill_polygon(pixels, len, width, height, at.place(NEEDLE_TAIL), colour, alpha);
    fill_polygon(pixels, len, width, height, at.place(NEEDLE_BODY), colour, alpha);
    const Point weight = at.place(WEIGHT_CENTRE);
    fill_circle(pixels, len, width, height, weight.x, weight.y, WEIGHT_R * at.s, colour, alpha);
}

void stroke_path(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                 const std::vector<Point>& path, double line_width, uint32_t colour,
                 double alpha) {
    for (size_t i = 1; i < path.size(); ++i) {
        draw_line(pixels, len, width, height, path[i - 1].x, path[i - 1].y, path[i].x, path[i].y,
                  line_width, colour, alpha);
    }
}

std::vector<Point> weight_arc(const NeedlePlacement& at, const double (&arc)[2]) {
    std::vector<Point> out;
    out.reserve(13);
    for (int i = 0; i <= 12; ++i) {
        const double a = arc[0] + (arc[1] - arc[0]) * i / 12.0;
        out.push_back(at.place(
            Point{WEIGHT_CENTRE.x + WEIGHT_R * std::cos(a), WEIGHT_CENTRE.y + WEIGHT_R * std::sin(a)}));
    }
    return out;
}

// ---- flag window ---------------------------------------------------------------------------

constexpr uint32_t CELL_BACKGROUND = 0x1D1E1C;
constexpr uint32_t STRIPE_ORANGE = 0xE67A26;
constexpr uint32_t STRIPE_WHITE = 0xF0EDE6;
constexpr uint32_t FLAG_MARK = 0xE0DCCF;

// A cell image of the drum, drawn at twice the aperture's resolution.
struct Cell {
    std::vector<uint32_t> pixels;
    uint64_t width;
    uint64_t height;
};

void paint_stripes(Cell& cell, double cell_size) {
    const double period = 0.68 * cell_size;
    for (uint64_t q = 0; q < cell.height; ++q) {
        for (uint64_t c = 0; c < cell.width; ++c) {
            double p = std::fmod(static_cast<double>(c + q) / period, 1.0);
            if (p < 0.0) p += 1.0;
            const double d = p < 0.5 ? std::min(p, 0.5 - p) : -std::min(p - 0.5, 1.0 - p);
            const double v = clamp_to(d * period / std::sqrt(2.0) + 0.5, 0.0, 1.0);
            cell.pixels[q * cell.width + c] = mix_colour(STRIPE_WHITE, STRIPE_ORANGE, v);
        }
    }
}

// The triangle of a TO (up) or FROM (down) cell: 0.55 S high, base 1.7 times that.
void paint_tofrom_triangle(Cell& cell, double cx, double cy, double cell_size, bool up) {
    const double apex = up ? -0.275 * cell_size : 0.275 * cell_size;
    const double half_base = 0.4675 * cell_size;
    const std::vector<Point> tri = {
        {cx, cy + apex}, {cx - half_base, cy - apex}, {cx + half_base, cy - apex}};
    fill_polygon(cell.pixels.data(), cell.pixels.size(), cell.width, cell.height, tri, FLAG_MARK,
                 1.0);
}

Cell draw_flag_cell(const std::string& label, uint64_t cw, uint64_t ch, const FlagAperture& ap) {
    Cell cell{std::vector<uint32_t>(cw * ch, CELL_BACKGROUND), cw, ch};
    const double cell_size = 2.0 * ap.h;
    if (label == "TO_PANEL" || label == "FROM_PANEL") {
        paint_tofrom_triangle(cell, ap.w, ap.h, cell_size, label == "TO_PANEL");
    } else if (label == "RAOFF") {
        paint_stripes(cell, cell_size);
        // Not fitted to the cell: always 0.72 of its height, whatever its width.
        draw_gauge_text(cell.pixels.data(), cell.pixels.size(), cell.width, cell.height, ap.w, ap.h,
                        "OFF", 0.72 * cell_size, 0.0, 0x141210, true);
    }
    return cell;
}

// The drum's cells are a matter of its labels, the aperture's size and the factor alone: they are
// drawn once and kept for the windows of a layout (every band and pass takes them from here).
struct CellKey {
    std::vector<std::string> labels;
    uint64_t cw, ch;
    double w, h, scale;
    bool operator==(const CellKey&) const = default;
};

std::shared_ptr<const std::vector<Cell>> flag_cells(const std::vector<std::string>& labels, uint64_t cw,
                                                    uint64_t ch, const FlagAperture& ap) {
    struct Kept {
        std::mutex mutex;
        std::vector<std::pair<CellKey, std::shared_ptr<const std::vector<Cell>>>> entries;  // newest last
    };
    static Kept kept;
    CellKey key{labels, cw, ch, ap.w, ap.h, SS_SCALE};
    std::lock_guard<std::mutex> lock(kept.mutex);
    for (const auto& [k, cells] : kept.entries)
        if (k == key) return cells;
    std::vector<Cell> cells;
    cells.reserve(labels.size());
    {
        const ThreadSettings keep;
        RENDER_BAND = {0, static_cast<int32_t>(std::min<uint64_t>(ch, INT32_MAX))};
        for (const std::string& label : labels) cells.push_back(draw_flag_cell(label, cw, ch, ap));
    }
    // A few windows of a few sizes: the panel's, and those of a window being resized.
    if (kept.entries.size() >= 8) kept.entries.erase(kept.entries.begin());
    kept.entries.emplace_back(std::move(key), std::make_shared<const std::vector<Cell>>(std::move(cells)));
    return kept.entries.back().second;
}

// Mean of the 2 x 2 cell pixels at (cc, cr): each channel the sum of four shifted right by 2.
uint32_t box_mean(const Cell& cell, uint64_t cc, uint64_t cr) {
    const uint32_t* row0 = cell.pixels.data() + cr * cell.width + cc;
    const uint32_t* row1 = row0 + cell.width;
    const uint32_t q[4] = {row0[0], row0[1], row1[0], row1[1]};
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t sum = channel(q[0], shift) + channel(q[1], shift) + channel(q[2], shift) +
                             channel(q[3], shift);
        out |= (sum >> 2) << shift;
    }
    return out;
}

// The hub's face, lit from a point up and to the left of the centre, and its rim.
StaticLayers make_hub(uint64_t width, uint64_t height, double cx, double cy, double s) {
    const double outer = 9.0 * s + 0.5;
    const double face = 8.3 * s;
    const double light_x = cx - 0.24 * face;
    const double light_y = cy - 0.3 * face;
    const LayerBox box = layer_box(cx - 9.0 * s - 1.0, cy - 9.0 * s - 1.0, cx + 9.0 * s + 1.0, cy + 9.0 * s + 1.0,
                                   width, height);
    StaticLayers out(box, 1, true);
    if (out.layers.empty()) return out;
    StaticLayers::Layer& layer = out.layers[0];
    for (int64_t y = box.y0; y <= box.y1; ++y) {
        for (int64_t x = box.x0; x <= box.x1; ++x) {
            const double px = static_cast<double>(x);
            const double py = static_cast<double>(y);
            const double d = std::hypot(px - cx, py - cy);
            if (!(d <= outer)) continue;
            uint32_t colour;
            if (d <= face) {
                const double t =
                    clamp_to(std::hypot(px - light_x, py - light_y) / (1.3 * face), 0.0, 1.0);
                if (t < 0.45) {
                    colour = mix_colour(0x26282C, 0x1E2023, t / 0.45);
                } else if (t < 0.85) {
                    colour = mix_colour(0x1E2023, 0x17181B, (t - 0.45) / 0.4);
                } else {
                    colour = mix_colour(0x17181B, 0x121315, (t - 0.85) / 0.15);
                }
            } else {
                const double u = clamp_to(((px - cx) + (py - cy)) / (18.0 * s) + 0.5, 0.0, 1.0);
                colour = mix_colour(0x2E3034, 0x101114, u);
            }
            const size_t i = out.at(x, y);
            layer.colours[i] = colour;
            layer.weights[i] = static_cast<uint16_t>(blend_weight(clamp_to(outer - d, 0.0, 1.0)));
        }
    }
    return out;
}

}  // namespace

// ---- public parts ------------------------------------------------------------------------------

void draw_needle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx,
                 double cy, double radius, double angle, double length, bool hub) {
    const double s = radius * length / 90.0;
    const double a = angle * DEG;
    NeedlePlacement at{cx, cy, s, std::cos(a), std::sin(a), 2.5 * SS_SCALE, 3.5 * SS_SCALE};
    fill_needle_shapes(pixels, len, width, height, at, 0x000000, 8.0 / 15.0);
    at.ox = 0.0;
    at.oy = 0.0;
    fill_needle_shapes(pixels, len, width, height, at, 0xD0CAB8, 1.0);

    const double edge = at_least_scaled(0.85 * s, 1.0);
    stroke_path(pixels, len, width, height, at.place(LIT_EDGE), edge, MARKING_LIT, LIT_ALPHA);
    stroke_path(pixels, len, width, height, at.place(SHADED_EDGE), edge, MARKING_SHADED,
                SHADED_ALPHA);
    stroke_path(pixels, len, width, height, weight_arc(at, LIT_ARC), edge, MARKING_LIT, LIT_ALPHA);
    stroke_path(pixels, len, width, height, weight_arc(at, SHADED_ARC), edge, MARKING_SHADED,
                SHADED_ALPHA);
    if (hub) draw_needle_hub(pixels, len, width, height, cx, cy, s);
}

void draw_needle_hub(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx,
                     double cy, double s) {
    fill_circle(pixels, len, width, height, cx + 1.5 * s, cy + 2.5 * s, 9.0 * s, 0x000000,
                1.0 / 3.0);

    // The hub's face and rim depend only on where it is and its size: worked out once per place.
    const auto hub = static_layers({LAYERS_NEEDLE_HUB, {cx, cy, s}, width, height},
                                   [&] { return make_hub(width, height, cx, cy, s); });
    blend_static_layers(pixels, len, width, height, *hub);

    fill_circle(pixels, len, width, height, cx, cy, 3.6 * s, 0x1A1B1E, 1.0);
    draw_ring(pixels, len, width, height, cx, cy, 3.6 * s, at_least_scaled(0.5 * s, 0.8),
              0x2C2E33);
}

DrumShade drum_shade(double t) {
    struct Key {
        double t;
        uint32_t colour;
        double opacity;
    };
    static constexpr Key KEYS[] = {
        {0.0, 0x050506, 235.0 / 255.0}, {0.18, 0x121315, 95.0 / 255.0},
        {0.32, 0x3A3C42, 0.0},          {0.48, 0x26282C, 38.0 / 255.0},
        {0.7, 0x121315, 112.0 / 255.0}, {1.0, 0x050506, 240.0 / 255.0},
    };
    for (size_t i = 0; i + 1 < std::size(KEYS); ++i) {
        const Key& lo = KEYS[i];
        const Key& hi = KEYS[i + 1];
        if (t >= lo.t && t <= hi.t) {
            const double u = (t - lo.t) / (hi.t - lo.t);
            return {mix_colour(lo.colour, hi.colour, u), lo.opacity + (hi.opacity - lo.opacity) * u};
        }
    }
    return {0x050506, 240.0 / 255.0};
}

bool FlagAperture::contains(double x, double y) const {
    if (!(x >= x0 && x <= x0 + w && y >= y0 && y <= y0 + h)) return false;
    const double ex = x - clamp_to(x, x0 + r, x0 + w - r);
    const double ey = y - clamp_to(y, y0 + r, y0 + h - r);
    return ex * ex + ey * ey <= r * r;
}

FlagAperture flag_aperture(double x, double y, double w, double h) {
    const double m = at_least_scaled(0.11 * h, 2.5);
    FlagAperture ap{x + m, y + m, w - 2.0 * m, h - 2.0 * m, 0.0, false};
    ap.r = 6.0 * ap.h / 92.0;
    ap.usable = std::isfinite(ap.x0) && std::isfinite(ap.y0) && std::isfinite(ap.w) &&
                std::isfinite(ap.h) && ap.h > 0.0 && ap.w >= 2.0 * ap.r;
    return ap;
}

void draw_flag_window(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x,
                      double y, double w, double h, double position,
                      const std::vector<std::string>& labels) {
    fill_rounded_rect(pixels, len, width, height, x, y, w, h, 0.18 * h, 0x35373B, 0x35373B, 1.0);
    fill_rounded_rect(pixels, len, width, height, x + 0.045 * h, y + 0.045 * h, w - 0.09 * h,
                      h - 0.09 * h, 0.14 * h, 0x101113, 0x101113, 1.0);
    const FlagAperture ap = flag_aperture(x, y, w, h);
    if (!ap.usable) return;

    // An aperture larger than the frame is no instrument's window; its cells would only cost
    // memory, so such a drum is left out (its shading is still drawn).
    const Canvas c(pixels, len, width, height);
    const Range rows = c.rows(ap.y0, ap.y0 + ap.h);
    // A band worker whose rows miss the aperture has nothing to draw in it: no drum is built.
    const bool drum = !labels.empty() && ap.w <= static_cast<double>(width) &&
                      ap.h <= static_cast<double>(height) && !rows.empty();
    std::shared_ptr<const std::vector<Cell>> kept_cells;
    if (drum) {
        const uint64_t cw = std::max<uint64_t>(static_cast<uint64_t>(std::ceil(2.0 * ap.w)), 2);
        const uint64_t ch = std::max<uint64_t>(static_cast<uint64_t>(std::ceil(2.0 * ap.h)), 2);
        kept_cells = flag_cells(labels, cw, ch, ap);
    }
    const double n = static_cast<double>(labels.size());

    const Range cols = c.cols(ap.x0, ap.x0 + ap.w);
    for (int64_t row = rows.lo; row <= rows.hi; ++row) {
        const double Y = static_cast<double>(row);
        if (!(Y >= ap.y0 && Y <= ap.y0 + ap.h)) continue;
        if (drum) {
            // The aperture shows 0.9 of a cell's height around the drum position.
            const double g =
                (clamp_to((Y + 0.5 - ap.y0) / ap.h, 0.0, 1.0) - 0.5) * 0.9 + position;
            if (std::isfinite(g)) {
                const double k = std::round(g);
                double which = std::fmod(k, n);
                if (which < 0.0) which += n;
                const std::vector<Cell>& cells = *kept_cells;
                const Cell& cell = cells[std::min(static_cast<size_t>(which), cells.size() - 1)];
                const uint64_t cr = std::min(
                    static_cast<uint64_t>(clamp_to(g - k + 0.5, 0.0, 0.999) * cell.height),
                    cell.height - 2);
                for (int64_t col = cols.lo; col <= cols.hi; ++col) {
                    const double X = static_cast<double>(col);
                    if (!ap.contains(X, Y)) continue;
                    const uint64_t cc =
                        std::min(static_cast<uint64_t>(std::max(2.0 * (X - ap.x0), 0.0)),
                                 cell.width - 2);
                    c.row(row)[col] = box_mean(cell, cc, cr);
                }
            }
        }
        DrumShade shade = drum_shade(clamp_to((Y - ap.y0) / ap.h, 0.0, 1.0));
        shade.opacity *= 0.3;
        if (shade.opacity <= 0.003) continue;
        for (int64_t col = cols.lo; col <= cols.hi; ++col) {
            if (!ap.contains(static_cast<double>(col), Y)) continue;
            c.blend_pixel(col, row, shade.colour, shade.opacity);
        }
    }
}

void shade_window_well(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x,
                       double y, double w, double h) {
    const FlagAperture ap = flag_aperture(x, y, w, h);
    if (ap.usable) {
        const Canvas c(pixels, len, width, height);
        const Range rows = c.rows(ap.y0, ap.y0 + ap.h), cols = c.cols(ap.x0, ap.x0 + ap.w);
        for (int64_t row = rows.lo; row <= rows.hi; ++row) {
            const double Y = static_cast<double>(row);
            const double P = clamp_to((Y + 0.5 - ap.y0) / ap.h, 0.0, 1.0);
            const double low = (P - 0.82) / 0.18;
            const double bottom = P > 0.82 ? 1.0 - 0.34 * low * low : 1.0;
            for (int64_t col = cols.lo; col <= cols.hi; ++col) {
                const double X = static_cast<double>(col);
                if (!ap.contains(X, Y)) continue;
                const double Q = clamp_to((X + 0.5 - ap.x0) / ap.w, 0.0, 1.0);
                // The shadow under the top edge reaches deepest in the middle.
                const double across = 2.0 * Q - 1.0;
                const double depth = 0.2 + 0.13 * (1.0 - across * across);
                const double under = 1.0 - P / depth;
                const double top = P < depth ? 1.0 - 0.52 * under * under : 1.0;
                const double e = std::min(Q, 1.0 - Q);
                const double in = 1.0 - e / 0.1;
                const double side = e < 0.1 ? 1.0 - 0.42 * in * in : 1.0;
                const double U = 1.0 - top * side * bottom;
                if (U > 0.003) c.blend_pixel(col, row, 0x050506, U);
            }
        }
    }
    const double lw = at_least_scaled(0.035 * h, 1.0);
    draw_line(pixels, len, width, height, x + 0.08 * w, y + h - lw / 2, x + 0.92 * w,
              y + h - lw / 2, lw, 0x6A6E73, 1.0);
    draw_line(pixels, len, width, height, x + 0.08 * w, y + lw / 2, x + 0.92 * w, y + lw / 2, lw,
              0x0A0B0C, 1.0);
}

void polygon_drop_shadow(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         const std::vector<Point>& points, double size) {
    const auto shifted = [&](double fx, double fy) {
        std::vector<Point> out(points);
        for (Point& p : out) {
            p.x += fx * size;
            p.y += fy * size;
        }
        return out;
    };
    fill_polygon(pixels, len, width, height, shifted(0.016, 0.024), 0x000000, 0.16);
    fill_polygon(pixels, len, width, height, shifted(0.009, 0.014), 0x000000, 0.34);
}

}  // namespace zarv
