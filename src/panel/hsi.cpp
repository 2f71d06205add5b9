#include "panel/hsi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Not on Windows: mingw-w64's GCC does not align the stack for 32-byte registers it spills.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

#include "base/angles.h"
#include "base/numbers.h"
#include "panel/hsi_flag.h"
#include "panel/instrument_parts.h"
#include "panel/nav_parts.h"
#include "render/canvas.h"
#include "render/raster.h"
#include "render/static_layer.h"

namespace zarv {
namespace {

constexpr uint32_t CREAM = 0xE0DCCF;
constexpr uint32_t POINTER = 0xF0CE58;
constexpr uint32_t POINTER_LIT = 0xFFF0A0;
constexpr uint32_t POINTER_DARK = 0x8A6D14;

// Calls fn(row, dy, first, last) for the runs of writable columns first..last of the square of
// half side ceil(ext_radius) around the truncated centre that may be between r_in and r_out from
// the centre: on each row the ring's chords, widened by a pixel so that fn's own test decides
// every pixel it could take. Left chord before right.
template <typename Fn>
void for_square_ring(const Canvas& c, double cx, double cy, double ext_radius, double r_in, double r_out, Fn fn) {
    const int64_t ext = saturate_i32(std::ceil(ext_radius));
    const int64_t cxi = saturate_i32(std::trunc(cx)), cyi = saturate_i32(std::trunc(cy));
    const Canvas square = c.clipped(static_cast<double>(cxi - ext), static_cast<double>(cyi - ext),
                                    static_cast<double>(cxi + ext), static_cast<double>(cyi + ext));
    const int64_t row0 = square.rows().lo, row1 = square.rows().hi;
    const int64_t col0 = square.cols().lo, col1 = square.cols().hi;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(r_out >= 0) || !std::isfinite(r_out)) return;
    const auto visit = [&](int64_t row, double dy, int64_t a, int64_t b) {
        a = std::max(a, col0), b = std::min(b, col1);
        if (a <= b) fn(row, dy, a, b);
    };
    for (int64_t row = row0; row <= row1; ++row) {
        const double dy = static_cast<double>(row) - cy;
        if (std::fabs(dy) > r_out + 1) continue;
        const double outer = std::sqrt(std::max(r_out * r_out - dy * dy, 0.0)) + 1;
        const int64_t lo = saturate_i32(std::floor(cx - outer)), hi = saturate_i32(std::ceil(cx + outer));
        const double inner = r_in > 0 && std::fabs(dy) < r_in - 1 ? std::sqrt(r_in * r_in - dy * dy) - 1 : 0;
        if (!(inner > 1)) {
            visit(row, dy, lo, hi);
            continue;
        }
        visit(row, dy, lo, saturate_i32(std::ceil(cx - inner)));
        visit(row, dy, saturate_i32(std::floor(cx + inner)), hi);
    }
}

uint64_t side_of(double size) { return trunc_saturating<uint64_t>(std::round(size)); }

// The pixels of the square of half side ceil(ext_radius) around the truncated centre, cut to
// the frame but not to a band: what a shading made once for every band covers.
LayerBox square_box(uint64_t width, uint64_t height, double cx, double cy, double ext_radius) {
    const int64_t ext = saturate_i32(std::ceil(ext_radius));
    const int64_t cxi = saturate_i32(std::trunc(cx)), cyi = saturate_i32(std::trunc(cy));
    return layer_box(static_cast<double>(cxi - ext), static_cast<double>(cyi - ext), static_cast<double>(cxi + ext),
                     static_cast<double>(cyi + ext), width, height);
}

// Calls fn(col, row, dx, dy, d) for every pixel of the box, in no band.
template <typename Fn>
void for_box(const LayerBox& box, double cx, double cy, Fn fn) {
    for (int64_t row = box.y0; row <= box.y1; ++row) {
        for (int64_t col = box.x0; col <= box.x1; ++col) {
            const double dx = static_cast<double>(col) - cx, dy = static_cast<double>(row) - cy;
            fn(col, row, dx, dy, std::sqrt(dx * dx + dy * dy));
        }
    }
}

// Shadow under the card ring's inner edge (strongest at the top) and a faint light at the bottom.
StaticLayers make_inner_edge(uint64_t width, uint64_t height, double cx, double cy, double rh) {
    const double rb = 1.15 * rh;
    const LayerBox box = square_box(width, height, cx, cy, 0.95 * rb);
    StaticLayers out(box, 2, false);
    if (out.layers.empty()) return out;
    out.layers[0].colour = 0x000000;
    out.layers[1].colour = 0x9AA0A8;
    for_box(box, cx, cy, [&](int64_t col, int64_t row, double, double dy, double d) {
        if (!(d >= 0.495 * rb && d < 0.591 * rb)) return;
        const double ny = d > 0 ? -dy / d : 0.0;
        const double rho = d / rb;
        const double ramp = std::clamp((rho - 0.521) / 0.07, 0.0, 1.0);
        const double a1 = 0.58 * ramp * ramp * (0.18 + 0.82 * std::pow(std::max(ny, 0.0), 1.4));
        const size_t i = out.at(col, row);
        if (a1 > 0.01) out.layers[0].weights[i] = static_cast<uint16_t>(blend_weight(a1));
        const double below = std::max(-ny, 0.0);
        const double a2 = below * below * std::clamp((rho - 0.555) / 0.05, 0.0, 1.0);
        if (a2 > 0.01) out.layers[1].weights[i] = static_cast<uint16_t>(blend_weight(0.2 * a2));
    });
    return out;
}

double angle_apart(double beta, double beta0) {
    const double d = std::fmod(std::abs(beta - beta0), 360.0);
    return d > 180 ? 360 - d : d;
}

// Glass reflections over the card: a warm light at the upper right, a shade at the lower left.
StaticLayers make_glass_highlights(uint64_t width, uint64_t height, double cx, double cy, double rh) {
    const LayerBox box = square_box(width, height, cx, cy, 0.98 * rh);
    StaticLayers out(box, 2, false);
    if (out.layers.empty()) return out;
    out.layers[0].colour = 0xFFF2DC;
    out.layers[1].colour = 0x000000;
    for_box(box, cx, cy, [&](int64_t col, int64_t row, double dx, double dy, double d) {
        const double rho = d / rh;
        if (!(rho >= 0.6 && rho <= 0.97)) return;
        const double m = std::clamp((rho - 0.6) / 0.14, 0.0, 1.0) * std::clamp((0.97 - rho) / 0.1, 0.0, 1.0);
        const double w = m * m * (3 - 2 * m);
        if (w <= 0.01) return;
        const double beta = std::atan2(dx, -dy) * 180.0 / PI;
        const double d1 = angle_apart(beta, 42) / 27, d2 = angle_apart(beta, 222) / 42;
        const size_t i = out.at(col, row);
        const double g1 = 0.13 * w * std::exp(-0.5 * d1 * d1);
        if (g1 > 0.004) out.layers[0].weights[i] = static_cast<uint16_t>(blend_weight(g1));
        const double g2 = 0.1 * w * std::exp(-0.5 * d2 * d2);
        if (g2 > 0.004) out.layers[1].weights[i] = static_cast<uint16_t>(blend_weight(g2));
    });
    return out;
}

// The two shadings of the glass depend only on where the instrument stands: made once per place.
void shade_glass(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx, double cy,
                 double rh) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rh)) return;
    const auto edge = static_layers({LAYERS_HSI_INNER_EDGE, {cx, cy, rh}, width, height},
                                    [&] { return make_inner_edge(width, height, cx, cy, rh); });
    blend_static_layers(pixels, len, width, height, *edge);
    const auto glass = static_layers({LAYERS_HSI_GLASS, {cx, cy, rh}, width, height},
                                     [&] { return make_glass_highlights(width, height, cx, cy, rh); });
    blend_static_layers(pixels, len, width, height, *glass);
}

// The fixed pointer hanging from the rim at the top, in design units.
std::vector<Point> lubber_outline(double cx, double cy, double rh) {
    std::vector<Point> design{{10, 10}, {30, 10}, {24, 38}, {24, 226}};
    for (int j = 1; j <= 10; ++j) {
        const double a = 18.0 * j * PI / 180.0;
        design.push_back({20 + 4 * std::cos(a), 226 + 4 * std::sin(a)});
    }
    design.push_back({16, 38});
    for (Point& p : design) {
        p = {cx + 0.0024 * rh * (p.x - 20), cy - rh * (0.99 - 0.29 * (p.y - 10) / 220)};
    }
    return design;
}

// The heading bug's outline in design units: a rounded block with a V-shaped point at (60, 72).
const std::vector<Point>& heading_bug_outline() {
    static const std::vector<Point> path = [] {
        std::vector<Point> p{{18, 13}};
        p.push_back({102, 13});
        path_arc_to(p, 108, 19, 6, true);
        p.push_back({108, 36});
        path_arc_to(p, 102, 42, 6, true);
        p.push_back({90, 42});
        path_arc_to(p, 82, 46, 10, false);
        p.push_back({64, 70});
        path_arc_to(p, 56, 70, 5, true);
        p.push_back({38, 46});
        path_arc_to(p, 30, 42, 10, false);
        p.push_back({18, 42});
        path_arc_to(p, 12, 36, 6, true);
        p.push_back({12, 19});
        path_arc_to(p, 18, 13, 6, true);
        // The stroke is drawn on its centre line: pull the outline in by 0.8 units.
        for (Point& q : p) {
            const double ex = 60 - q.x, ey = 36 - q.y;
            const double n = std::max(std::sqrt(ex * ex + ey * ey), 1.0);
            q = {q.x + 0.8 * ex / n, q.y + 0.8 * ey / n};
        }
        return p;
    }();
    return path;
}

void draw_heading_bug(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx,
                      double cy, double rh, double bug_deg) {
    const double b = bug_deg * PI / 180.0, sb = std::sin(b), cb = std::cos(b);
    const double s = 1.15 * rh * 0.09 / 57;
    const std::vector<Point>& outline = heading_bug_outline();
    std::vector<Point> pts;
    pts.reserve(outline.size());
    for (const Point& p : outline) {
        const double q = (70 - p.y) * s + 0.79 * rh, t = (p.x - 60) * s;
        pts.push_back({cx + q * sb + t * cb, cy - q * cb + t * sb});
    }
    for (size_t i = 1; i < pts.size(); ++i) {
        draw_line(pixels, len, width, height, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y,
                  6.4 * s, 0xCC5D1B, 1.0);
    }
}

// A point C + a f + b l of the course frame.
struct CourseFrame {
    double cx, cy, fx, fy, lx, ly;
    Point at(double a, double b) const { return {cx + a * fx + b * lx, cy + a * fy + b * ly}; }
};

void draw_course_bars(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                      const CourseFrame& cf, double rh) {
    const std::vector<Point> across{cf.at(0.06 * rh, -0.36 * rh), cf.at(0.06 * rh, 0.36 * rh),
                                    cf.at(-0.06 * rh, 0.36 * rh), cf.at(-0.06 * rh, -0.36 * rh)};
    const std::vector<Point> along{cf.at(0.36 * rh, 0.063 * rh), cf.at(0.36 * rh, -0.063 * rh),
                                   cf.at(-0.36 * rh, -0.063 * rh), cf.at(-0.36 * rh, 0.063 * rh)};
    for (const auto* bar : {&across, &along}) {
        polygon_drop_shadow(pixels, len, width, height, *bar, rh);
        fill_polygon(pixels, len, width, height, *bar, 0x17181B, 1.0);
    }
}

// Course arrow, its tail and the deviation bar; with a usable signal they get bevelled edges.
void draw_course_pointer(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         const CourseFrame& cf, double rh, double cdi, bool receiving) {
    const double k = SS_SCALE;
    const double sw = 0.032 * rh;
    const Point tip = cf.at(0.661 * rh, 0), head_l = cf.at(0.5 * rh, -0.048 * rh),
                head_r = cf.at(0.5 * rh, 0.048 * rh);
    fill_polygon(pixels, len, width, height, {tip, head_l, head_r}, POINTER, 1.0);
    if (receiving) {
        const double ew = std::max(0.045 * 0.161 * rh, k);
        draw_line(pixels, len, width, height, tip.x, tip.y, head_l.x, head_l.y, ew, POINTER_LIT, 0.95);
        draw_line(pixels, len, width, height, tip.x, tip.y, head_r.x, head_r.y, ew, POINTER_DARK, 0.9);
    }
    const double dev = std::clamp(cdi, -1.0, 1.0) * 0.265 * rh;
    const double we = std::isnan(k) ? 0.22 * sw : std::max(0.22 * sw, 0.8 * k);
    const double side = sw / 2 - we / 2;
    struct Stroke {
        double a0, a1, b;
    };
    for (const Stroke st : {Stroke{0.5 * rh, 0.31 * rh, 0}, Stroke{-0.31 * rh, -0.598 * rh, 0},
                            Stroke{0.31 * rh, -0.31 * rh, dev}}) {
        const Point p0 = cf.at(st.a0, st.b), p1 = cf.at(st.a1, st.b);
        draw_line(pixels, len, width, height, p0.x, p0.y, p1.x, p1.y, sw, POINTER, 1.0);
        if (!receiving) continue;
        const Point l0 = cf.at(st.a0, st.b - side), l1 = cf.at(st.a1, st.b - side);
        draw_line(pixels, len, width, height, l0.x, l0.y, l1.x, l1.y, we, POINTER_LIT, 0.95);
        const Point d0 = cf.at(st.a0, st.b + side), d1 = cf.at(st.a1, st.b + side);
        draw_line(pixels, len, width, height, d0.x, d0.y, d1.x, d1.y, we, POINTER_DARK, 0.9);
    }
}

void draw_aircraft_symbol(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                          double cx, double cy, double rh) {
    const double fw = 0.023 * rh;
    const auto fuselage = [&](double ox, double oy, double w, uint32_t colour, double alpha) {
        draw_line(pixels, len, width, height, cx + ox, cy - 0.086 * rh + oy, cx + ox,
                  cy + 0.075 * rh + oy, w, colour, alpha);
    };
    fuselage(0.016 * rh, 0.024 * rh, 1.5 * fw, 0x000000, 0.16);
    fuselage(0.009 * rh, 0.014 * rh, 1.15 * fw, 0x000000, 0.34);
    fuselage(0, 0, fw, CREAM, 1.0);
    draw_line(pixels, len, width, height, cx - 0.098 * rh, cy + 0.009 * rh, cx + 0.098 * rh,
              cy + 0.009 * rh, 0.021 * rh, CREAM, 1.0);
    draw_line(pixels, len, width, height, cx - 0.044 * rh, cy + 0.067 * rh, cx + 0.044 * rh,
              cy + 0.067 * rh, 0.016 * rh, CREAM, 1.0);
}

// A dark pointer on the inner edge of the card ring at the left, moving down for a positive
// glideslope deviation.
void draw_glideslope_pointer(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             double cx, double cy, double rh, double gs) {
    const double k = SS_SCALE;
    const double g = std::clamp(gs, -1.0, 1.0);
    const double alpha = std::asin(std::clamp(0.33 * g / 0.535, -1.0, 1.0));
    std::vector<Point> pts{{cx - 0.57 * rh * std::cos(alpha), cy + 0.57 * rh * std::sin(alpha)}};
    for (int i = 1; i <= 9; ++i) {
        const double ai = alpha - 0.04 / 0.645 + (i - 1) * 0.01 / 0.645;
        pts.push_back({cx - 0.645 * rh * std::cos(ai), cy + 0.645 * rh * std::sin(ai)});
    }
    polygon_drop_shadow(pixels, len, width, height, pts, rh);
    fill_polygon(pixels, len, width, height, pts, 0x101113, 1.0);
    const double ow = std::isnan(k) ? 0.011 * rh : std::max(0.011 * rh, 1.2 * k);
    for (size_t i = 1; i < pts.size(); ++i) {
        draw_line(pixels, len, width, height, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, ow,
                  CREAM, 1.0);
    }
    draw_line(pixels, len, width, height, pts[9].x, pts[9].y, pts[0].x, pts[0].y, ow, CREAM, 1.0);
    const double ew = std::max(0.007 * rh, k);
    draw_line(pixels, len, width, height, pts[0].x, pts[0].y, pts[1].x, pts[1].y, ew, 0xFFF6E2, 0.95);
    draw_line(pixels, len, width, height, pts[0].x, pts[0].y, pts[9].x, pts[9].y, ew, 0x6E6752, 0.9);
}

struct Texel {
    double alpha;
    uint32_t colour;  // each channel's weighted sum, truncated
};

// A card's texels: colours and alphas, `side` to a row, and both in one word when packed is set.
struct TexelRows {
    const uint32_t* colour;
    const uint8_t* alpha;
    uint64_t side;
    const uint32_t* packed;
};

// The four texels at i, i + 1, i + side and i + side + 1 weighted by w0..w3, each sum taken in
// that order.
#if defined(__SSE2__)
// Lanes (blue, green) and (red, alpha) of one texel, weighted; each lane does the scalar steps.
inline void weigh_texel(const TexelRows& t, uint64_t i, double w, __m128d& bg, __m128d& ra) {
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(t.colour[i])), zero);
    v = _mm_unpacklo_epi16(_mm_insert_epi16(v, t.alpha[i], 3), zero);
    const __m128d wide = _mm_set1_pd(w);
    bg = _mm_mul_pd(wide, _mm_cvtepi32_pd(v));
    ra = _mm_mul_pd(wide, _mm_cvtepi32_pd(_mm_srli_si128(v, 8)));
}

inline Texel bilinear(const TexelRows& t, uint64_t i, double w0, double w1, double w2, double w3) {
    __m128d bg, ra, bg_k, ra_k;
    weigh_texel(t, i, w0, bg, ra);
    weigh_texel(t, i + 1, w1, bg_k, ra_k);
    bg = _mm_add_pd(bg, bg_k), ra = _mm_add_pd(ra, ra_k);
    weigh_texel(t, i + t.side, w2, bg_k, ra_k);
    bg = _mm_add_pd(bg, bg_k), ra = _mm_add_pd(ra, ra_k);
    weigh_texel(t, i + t.side + 1, w3, bg_k, ra_k);
    bg = _mm_add_pd(bg, bg_k), ra = _mm_add_pd(ra, ra_k);
    // Sums of weights below one times bytes: the truncations fit in 32 bits.
    const __m128i ibg = _mm_cvttpd_epi32(bg), ira = _mm_cvttpd_epi32(ra);
    const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(ibg));
    const uint32_t g = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(ibg, 4)));
    const uint32_t r = static_cast<uint32_t>(_mm_cvtsi128_si32(ira));
    return {_mm_cvtsd_f64(_mm_unpackhi_pd(ra, ra)), (r << 16) | (g << 8) | b};
}
#else
inline Texel bilinear(const TexelRows& t, uint64_t i, double w0, double w1, double w2, double w3) {
    const uint64_t i1 = i + 1, i2 = i + t.side, i3 = i2 + 1;
    const auto channel = [&](int shift) {
        const auto ch = [&](uint64_t k) { return static_cast<double>((t.colour[k] >> shift) & 0xFF); };
        return static_cast<uint32_t>(std::trunc(w0 * ch(i) + w1 * ch(i1) + w2 * ch(i2) + w3 * ch(i3)));
    };
    const double alpha = w0 * t.alpha[i] + w1 * t.alpha[i1] + w2 * t.alpha[i2] + w3 * t.alpha[i3];
    return {alpha, (channel(16) << 16) | (channel(8) << 8) | channel(0)};
}
#endif

// The pixel loop over a run of the ring: what it reads of the card and how the card is turned.
struct CardTurn {
    TexelRows texels;
    double c, s, half, cx;
    double stored;  // stored_alpha()
};

// The texel and its four weights under a pixel dx from the centre on a row whose products
// s dy and c dy are sdy and cdy.
struct CardSample {
    uint64_t at;
    double w0, w1, w2, w3;
};

inline __attribute__((always_inline)) CardSample card_sample(const CardTurn& k, double dx, double sdy, double cdy) {
    const double u = k.c * dx + sdy + k.half, v = cdy - k.s * dx + k.half;
    // u and v lie in [0, side - 1): signed truncation gives the same whole texels.
    const int64_t iu = static_cast<int64_t>(u), iv = static_cast<int64_t>(v);
    const double fu = u - static_cast<double>(iu), fv = v - static_cast<double>(iv);
    return {static_cast<uint64_t>(iv) * k.texels.side + static_cast<uint64_t>(iu), (1 - fu) * (1 - fv), fu * (1 - fv),
            (1 - fu) * fv, fu * fv};
}

// The least alpha a whose coverage a / 255 the blend rule stores outright (0.999 or more): the
// division is monotonic, so the test on a is the rule's test on a / 255, without dividing.
double stored_alpha() {
    static const double least = [] {
        double a = 0.999 * 255;
        while (a / 255.0 >= 0.999) a = std::nextafter(a, 0.0);
        while (!(a / 255.0 >= 0.999)) a = std::nextafter(a, 255.0);
        return a;
    }();
    return least;
}

inline __attribute__((always_inline)) void put_card_pixel(uint32_t& out, const Texel& t, double stored) {
    if (t.alpha < 4) return;
    // The texels of most of the ring are opaque.
    if (t.alpha >= stored) {
        out = t.colour & 0x00FFFFFFu;
        return;
    }
    out = blend_value(out, t.colour, t.alpha / 255.0);
}

void card_run(const CardTurn& k, uint32_t* out, Range run, double sdy, double cdy) {
    for (int64_t col = run.lo; col <= run.hi; ++col) {
        const CardSample p = card_sample(k, static_cast<double>(col) - k.cx, sdy, cdy);
        put_card_pixel(out[col], bilinear(k.texels, p.at, p.w0, p.w1, p.w2, p.w3), k.stored);
    }
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define ZARV_CARD_AVX2 1
// With AVX2 a texel's four channels take one register: the same sums, lane for lane.
template <bool Packed>
__attribute__((target("avx2"))) inline __m256d texel_lanes(const TexelRows& t, uint64_t k) {
    const uint32_t v = Packed ? t.packed[k] : (t.colour[k] & 0x00FFFFFFu) | (uint32_t{t.alpha[k]} << 24);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(v))));
}

template <bool Packed>
__attribute__((target("avx2"))) inline Texel bilinear_avx2(const TexelRows& t, uint64_t i, double w0, double w1,
                                                           double w2, double w3) {
    __m256d sum = _mm256_mul_pd(_mm256_set1_pd(w0), texel_lanes<Packed>(t, i));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w1), texel_lanes<Packed>(t, i + 1)));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w2), texel_lanes<Packed>(t, i + t.side)));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w3), texel_lanes<Packed>(t, i + t.side + 1)));
    // Blue, green, red truncated to bytes (the sums stay below 256); alpha kept as it is.
    const __m128i whole = _mm256_cvttpd_epi32(sum);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
    const __m128d red_alpha = _mm256_extractf128_pd(sum, 1);
    return {_mm_cvtsd_f64(_mm_unpackhi_pd(red_alpha, red_alpha)),
            static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) & 0x00FFFFFFu};
}

template <bool Packed>
__attribute__((target("avx2"))) void card_run_avx2(const CardTurn& k, uint32_t* out, Range run, double sdy,
                                                   double cdy) {
    for (int64_t col = run.lo; col <= run.hi; ++col) {
        const CardSample p = card_sample(k, static_cast<double>(col) - k.cx, sdy, cdy);
        put_card_pixel(out[col], bilinear_avx2<Packed>(k.texels, p.at, p.w0, p.w1, p.w2, p.w3), k.stored);
    }
}

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

#if defined(ZARV_CARD_AVX2)
// The card sprite's texels packed for draw_hsi_card's AVX2 sampler, made once per sprite. The sprite is held
// with them, so that a later sprite can never be taken for it.
std::shared_ptr<const std::vector<uint32_t>> packed_texels(const std::shared_ptr<const Sprite>& card) {
    struct Packed {
        std::mutex mutex;
        std::shared_ptr<const Sprite> of;
        std::shared_ptr<const std::vector<uint32_t>> texels;
    };
    static Packed kept;
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.of != card) {
        auto texels = std::make_shared<std::vector<uint32_t>>(card->pixels.size());
        for (size_t i = 0; i < texels->size() && i < card->alpha.size(); ++i)
            (*texels)[i] = (card->pixels[i] & 0x00FFFFFFu) | (uint32_t{card->alpha[i]} << 24);
        kept.of = card;
        kept.texels = std::move(texels);
    }
    return kept.texels;
}
#endif

}  // namespace

void draw_hsi_card(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                   const Sprite& card, double cx, double cy, double rh, double heading_deg,
                   std::span<const uint32_t> packed) {
    const uint64_t side = card.side;
    if (side < 2 || card.pixels.size() < side * side || card.alpha.size() < side * side) return;
    const double half = HSI_ARTWORK_SIZE * rh / 2;
    const double theta = -heading_deg * PI / 180.0, s = std::sin(theta), c = std::cos(theta);
    const double limit = static_cast<double>(side - 1);
    const double r_in = HSI_CARD_INNER * rh, r_out = HSI_CARD_OUTER * rh;
    const TexelRows texels{card.pixels.data(), card.alpha.data(), side,
                           packed.size() >= side * side ? packed.data() : nullptr};
    const CardTurn turn{texels, c, s, half, cx, stored_alpha()};
#if defined(ZARV_CARD_AVX2)
    const bool avx2 = has_avx2();
#endif
    const Canvas canvas(pixels, len, width, height);
    for_square_ring(canvas, cx, cy, 1.01 * rh, r_in, r_out,
                    [&, r_in, r_out, half, limit, s, c, cx](int64_t row, double dy, int64_t first, int64_t last) {
        uint32_t* out = canvas.row(row);
        const double dy2 = dy * dy, sdy = s * dy, cdy = c * dy;
        const auto at = [&](int64_t col) {
            const double dx = static_cast<double>(col) - cx;
            return std::array<double, 3>{std::sqrt(dx * dx + dy2), c * dx + sdy + half, cdy - s * dx + half};
        };
        // Each test turns at most once on either side of the centre, where the distance turns:
        // the pixels they all take are one run there.
        const int64_t mid = std::clamp<int64_t>(saturate_i32(std::ceil(cx)), first, last + 1);
        for (const Range part : {Range{first, mid - 1}, Range{mid, last}}) {
            Range run = part;
            const auto keep = [&](auto test) { run = intersect(run, monotone_run(part.lo, part.hi, test)); };
            keep([&](int64_t col) { return at(col)[0] >= r_in; });
            keep([&](int64_t col) { return at(col)[0] <= r_out; });
            keep([&](int64_t col) { return at(col)[1] >= 0; });
            keep([&](int64_t col) { return at(col)[1] < limit; });
            keep([&](int64_t col) { return at(col)[2] >= 0; });
            keep([&](int64_t col) { return at(col)[2] < limit; });
#if defined(ZARV_CARD_AVX2)
            if (avx2) {
                if (texels.packed) {
                    card_run_avx2<true>(turn, out, run, sdy, cdy);
                } else {
                    card_run_avx2<false>(turn, out, run, sdy, cdy);
                }
                continue;
            }
#endif
            card_run(turn, out, run, sdy, cdy);
        }
    });
}

void draw_hsi_face(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                   const LayoutRect& rect, const DialPlacement& placement) {
    draw_face_picture(pixels, len, width, height, rect, placement, HSI_RADIUS_SCALE, HSI_ARTWORK_SIZE,
                      SPRITE_HSI_FACE, NAV_HSI_FACE);
}

void draw_hsi(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
              const LayoutRect& rect, const DialPlacement& placement, const InstrumentValues& values) {
    const DialGeometry g = dial_geometry(rect, placement);
    const double cx = g.cx, cy = g.cy, rh = HSI_RADIUS_SCALE * g.r;
    const double art = HSI_ARTWORK_SIZE * rh;

    if (const auto card = sprite_cache_get(SPRITE_HSI_CARD, nav_artwork_image(NAV_HSI_CARD), side_of(art))) {
#if defined(ZARV_CARD_AVX2)
        const auto packed = has_avx2() ? packed_texels(card) : nullptr;
        draw_hsi_card(pixels, len, width, height, *card, cx, cy, rh, values.heading_deg,
                      packed ? std::span<const uint32_t>(*packed) : std::span<const uint32_t>());
#else
        draw_hsi_card(pixels, len, width, height, *card, cx, cy, rh, values.heading_deg);
#endif
    }
    shade_glass(pixels, len, width, height, cx, cy, rh);

    std::vector<Point> lubber = lubber_outline(cx, cy, rh);
    std::vector<Point> lubber_shadow = lubber;
    for (Point& p : lubber_shadow) p = {p.x + 0.008 * rh, p.y + 0.012 * rh};
    fill_polygon(pixels, len, width, height, lubber_shadow, 0x000000, 0.35);
    fill_polygon(pixels, len, width, height, lubber, CREAM, 1.0);

    draw_heading_bug(pixels, len, width, height, cx, cy, rh, values.heading_bug_rel_deg);

    const WindowSize win = nav_flag_window_size(static_cast<double>(rect.h));
    const double wx = cx + 0.455 * rh - win.w / 2, wy = cy - win.h / 2;
    draw_flag_window(pixels, len, width, height, wx, wy, win.w, win.h, values.nav1_tofrom,
                     {"TO_PANEL", "FROM_PANEL", "RAOFF"});
    shade_window_well(pixels, len, width, height, wx, wy, win.w, win.h);

    const double fw = 0.223 * rh, fh = 0.189 * rh, fy = cy - 0.451 * rh - fh / 2;
    draw_hsi_flag(pixels, len, width, height, cx - 0.232 * rh - fw / 2, fy, fw, fh,
                  values.hsi_nav_flag, "NAV");
    draw_hsi_flag(pixels, len, width, height, cx + 0.232 * rh - fw / 2, fy, fw, fh,
                  values.hsi_hdg_flag, "HDG");

    const double kappa = (values.nav1_obs_deg - values.heading_deg) * PI / 180.0;
    const double sk = std::sin(kappa), ck = std::cos(kappa);
    const CourseFrame cf{cx, cy, sk, -ck, ck, sk};
    draw_course_bars(pixels, len, width, height, cf, rh);
    for (const double b : {-0.264, -0.132, 0.132, 0.264}) {
        const Point p = cf.at(0, b * rh);
        fill_circle(pixels, len, width, height, p.x, p.y, 0.017 * rh, CREAM, 0.95);
    }
    draw_course_pointer(pixels, len, width, height, cf, rh, values.nav1_cdi, values.nav1_receiving);
    draw_aircraft_symbol(pixels, len, width, height, cx, cy, rh);
    draw_glideslope_pointer(pixels, len, width, height, cx, cy, rh, values.nav1_gs);
}

}  // namespace zarv
