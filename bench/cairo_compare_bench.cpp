// The raster primitives beside cairo drawing the same shapes (same geometry, colour and alpha)
// into a frame of the same size, each pair run in the same process. Cairo is linked into this
// benchmark only, never into the program.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "render/raster.h"

namespace zarv {
namespace {

constexpr uint64_t kW = 3200, kH = 1800;

std::vector<uint32_t>& ours() {
    static std::vector<uint32_t> px(kW * kH, 0x202020);
    return px;
}

cairo_t* theirs() {
    static cairo_surface_t* surface = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    }();
    static cairo_t* cr = cairo_create(surface);
    return cr;
}

void source(cairo_t* cr, uint32_t colour, double alpha) {
    cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                          (colour & 0xFF) / 255.0, alpha);
}

// Pixel (c, r) is centred on (c, r) here and on (c + 0.5, r + 0.5) in cairo.
void cairo_polygon(cairo_t* cr, const std::vector<Point>& pts) {
    cairo_new_path(cr);
    for (const Point& p : pts) cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
    cairo_close_path(cr);
}

std::vector<Point> regular_polygon(double cx, double cy, double r, int n) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        pts.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
    }
    return pts;
}

std::vector<Point> needle() {
    const double a = 0.6, cx = 1600, cy = 900, len = 280, w = 9;
    const double s = std::sin(a), c = std::cos(a);
    return {
        {cx - w * c - 40 * s, cy - w * s + 40 * c},
        {cx + len * s - 1.5 * c, cy - len * c - 1.5 * s},
        {cx + len * s + 1.5 * c, cy - len * c + 1.5 * s},
        {cx + w * c - 40 * s, cy + w * s + 40 * c},
    };
}

// A needle as the instruments draw it at k = 2 (a dial of radius 250 frame pixels).
std::vector<Point> small_needle() {
    const double a = 2.2, cx = 1000, cy = 600, len = 200, w = 6;
    const double s = std::sin(a), c = std::cos(a);
    return {
        {cx - w * c - 30 * s, cy - w * s + 30 * c},
        {cx + len * s - 1.2 * c, cy - len * c - 1.2 * s},
        {cx + len * s + 1.2 * c, cy - len * c + 1.2 * s},
        {cx + w * c - 30 * s, cy + w * s + 30 * c},
    };
}

void run_ours(benchmark::State& state, void (*draw)(std::vector<uint32_t>&)) {
    SS_SCALE = 2.0;
    RENDER_BAND = {0, static_cast<int32_t>(kH)};
    auto& px = ours();
    for (auto _ : state) {
        draw(px);
        benchmark::ClobberMemory();
    }
}

void run_cairo(benchmark::State& state, void (*draw)(cairo_t*)) {
    cairo_t* cr = theirs();
    for (auto _ : state) {
        draw(cr);
        cairo_surface_flush(cairo_get_target(cr));
        benchmark::ClobberMemory();
    }
}

#define PAIR(NAME, OURS, THEIRS)                                                                   \
    void BM_##NAME##_Ours(benchmark::State& s) { run_ours(s, [](std::vector<uint32_t>& px) { OURS; }); } \
    void BM_##NAME##_Cairo(benchmark::State& s) { run_cairo(s, [](cairo_t* cr) { THEIRS; }); }       \
    BENCHMARK(BM_##NAME##_Ours);                                                                  \
    BENCHMARK(BM_##NAME##_Cairo);

PAIR(PolygonNeedle, fill_polygon(px.data(), px.size(), kW, kH, needle(), 0xFFFFFF, 1.0),
     (cairo_polygon(cr, needle()), source(cr, 0xFFFFFF, 1.0), cairo_fill(cr)))
PAIR(PolygonSmallNeedle, fill_polygon(px.data(), px.size(), kW, kH, small_needle(), 0xF2F2F2, 1.0),
     (cairo_polygon(cr, small_needle()), source(cr, 0xF2F2F2, 1.0), cairo_fill(cr)))
PAIR(PolygonDial, fill_polygon(px.data(), px.size(), kW, kH, regular_polygon(1600.3, 900.6, 300, 64), 0x303030, 0.9),
     (cairo_polygon(cr, regular_polygon(1600.3, 900.6, 300, 64)), source(cr, 0x303030, 0.9), cairo_fill(cr)))
PAIR(Line, draw_line(px.data(), px.size(), kW, kH, 1400.2, 700.7, 1790.5, 1020.1, 4, 0xE0DCCF, 1.0),
     (cairo_new_path(cr), cairo_move_to(cr, 1400.7, 701.2), cairo_line_to(cr, 1791.0, 1020.6),
      cairo_set_line_width(cr, 4), cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND), source(cr, 0xE0DCCF, 1.0),
      cairo_stroke(cr)))
PAIR(ShortLine, draw_line(px.data(), px.size(), kW, kH, 1400.2, 700.7, 1420.5, 740.1, 3, 0xE0DCCF, 1.0),
     (cairo_new_path(cr), cairo_move_to(cr, 1400.7, 701.2), cairo_line_to(cr, 1421.0, 740.6),
      cairo_set_line_width(cr, 3), cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND), source(cr, 0xE0DCCF, 1.0),
      cairo_stroke(cr)))
PAIR(Circle, fill_circle(px.data(), px.size(), kW, kH, 1600.4, 900.2, 300, 0x101010, 1.0),
     (cairo_new_path(cr), cairo_arc(cr, 1600.9, 900.7, 300, 0, 2 * std::numbers::pi), source(cr, 0x101010, 1.0),
      cairo_fill(cr)))
PAIR(Ring, draw_ring(px.data(), px.size(), kW, kH, 1600.4, 900.2, 320, 12, 0x606060),
     (cairo_new_path(cr), cairo_arc(cr, 1600.9, 900.7, 320, 0, 2 * std::numbers::pi), cairo_set_line_width(cr, 12),
      source(cr, 0x606060, 1.0), cairo_stroke(cr)))
PAIR(RoundedRect,
     fill_rounded_rect(px.data(), px.size(), kW, kH, 200.5, 300.25, 1200, 600, 40, 0x404850, 0x404850, 0.85),
     (cairo_new_path(cr), cairo_arc(cr, 200.5 + 40 + 0.5, 300.25 + 40 + 0.5, 40, std::numbers::pi, 1.5 * std::numbers::pi),
      cairo_arc(cr, 200.5 + 1200 - 40 + 0.5, 300.25 + 40 + 0.5, 40, 1.5 * std::numbers::pi, 2 * std::numbers::pi),
      cairo_arc(cr, 200.5 + 1200 - 40 + 0.5, 300.25 + 600 - 40 + 0.5, 40, 0, 0.5 * std::numbers::pi),
      cairo_arc(cr, 200.5 + 40 + 0.5, 300.25 + 600 - 40 + 0.5, 40, 0.5 * std::numbers::pi, std::numbers::pi),
      cairo_close_path(cr), source(cr, 0x404850, 0.85), cairo_fill(cr)))

}  // namespace
}  // namespace zarv
