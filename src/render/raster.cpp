#include "render/raster.h"

#include <algorithm>
#include <cmath>

#include "base/angles.h"
#include "base/colour.h"
#include "base/numbers.h"
#include "render/canvas.h"

namespace zarv {

thread_local RenderBand RENDER_BAND;
thread_local double SS_SCALE = 1.0;

int32_t saturate_i32(double v) { return trunc_saturating<int32_t>(v); }

namespace {

inline __attribute__((always_inline)) uint32_t mix(uint32_t dst, uint32_t src, uint32_t a) { return blend_mix(dst, src, a); }

inline __attribute__((always_inline)) uint32_t blend(uint32_t dst, uint32_t src, double coverage) {
    return blend_value(dst, src, coverage);
}

}  // namespace

namespace {

double clamp01(double v) {
    // NaN passes through, so the blend rule leaves such a pixel alone.
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// One coverage over a run of pixels, in the blend rule's arithmetic. The loop is meant to be
// vectorised, which the default -O2 cost model declines for loops of unknown length.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("vect-cost-model=dynamic")))
#endif
void blend_run(uint32_t* p, int64_t n, uint32_t colour, double coverage) {
    if (n <= 0 || !(coverage > 0.0)) return;
    colour &= 0x00FFFFFFu;
    if (coverage >= 0.999) {
        std::fill(p, p + n, colour);
        return;
    }
    const uint32_t a = static_cast<uint32_t>(coverage * 256.0);
    if (a == 0) return;
    for (int64_t i = 0; i < n; ++i) p[i] = mix(p[i], colour, a);
}

inline __attribute__((always_inline)) void blend_at(uint32_t* row, int64_t c, uint32_t colour, double coverage) {
    row[c] = blend(row[c], colour, coverage);
}

// Columns that can lie within `reach` of centre cx on a row dy away from the centre, widened by
// one pixel so rounding never cuts a pixel the per-pixel rule would still touch. Unbounded when
// the figures are not finite.
Range disc_columns(const Canvas& t, double cx, double dy, double reach) {
    const double half = std::sqrt(std::max(reach * reach - dy * dy, 0.0)) + 1.0;
    if (!std::isfinite(half) || !std::isfinite(cx)) return {INT64_MIN, INT64_MAX};
    return t.cols(cx - half, cx + half);
}

// Columns whose centres are surely closer than `inner` to the centre (cx, row dy away); empty
// when none is.
Range disc_interior(double cx, double dy, double inner) {
    if (!(inner > 1.0) || !(std::fabs(dy) < inner - 1.0) || !std::isfinite(inner) || !std::isfinite(cx))
        return {1, 0};
    const double half = std::sqrt(inner * inner - dy * dy) - 1.0;
    if (!(half > 0.0)) return {1, 0};
    return {saturate_i32(std::ceil(cx - half)), saturate_i32(std::floor(cx + half))};
}

void insertion_sort(std::vector<double>& v) {
    for (size_t i = 1; i < v.size(); ++i) {
        const double x = v[i];
        size_t j = i;
        for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
        v[j] = x;
    }
}

// A polygon edge from a to b, in the order crossings are taken: (point 0, last point), then
// (point i, point i - 1).
struct Edge {
    Point a;
    Point b;
};

void polygon_edges(const std::vector<Point>& pts, std::vector<Edge>& out) {
    out.clear();
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) out.push_back({pts[i], pts[i == 0 ? n - 1 : i - 1]});
}

// Sorted crossings of the edges with the line y. Crossings that are not numbers (from points
// that are not) are left out: they have no place in the order.
void row_crossings(const std::vector<Edge>& edges, double y, std::vector<double>& out) {
    out.clear();
    for (const Edge& e : edges) {
        if ((e.a.y > y) == (e.b.y > y)) continue;
        const double x = e.a.x + (y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
        if (!std::isnan(x)) out.push_back(x);
    }
    if (out.size() <= 20)
        insertion_sort(out);
    else
        std::sort(out.begin(), out.end());
}

void append_spans(const std::vector<double>& xs, std::vector<Span>& out) {
    for (size_t i = 0; i + 1 < xs.size(); i += 2) out.push_back({xs[i], xs[i + 1]});
}

}  // namespace

void blend_pixel(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                 int32_t x, int32_t y, uint32_t colour, double coverage) {
    if (!(coverage > 0.0)) return;
    Canvas(pixels, len, width, height).blend_pixel(x, y, colour, coverage);
}

void fill_rounded_rect(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                       double x, double y, double w, double h, double radius,
                       uint32_t colour_top, uint32_t colour_bottom, double alpha) {
    if (!(w > 0.0) || !(h > 0.0)) return;
    const Canvas t(pixels, len, width, height);
    const double rmax = std::min(w, h) / 2.0;
    const double r = std::isnan(radius) ? 0.0 : std::clamp(radius, 0.0, rmax);
    const Range rows = t.rows(y - 1.0, y + h + 1.0);
    for (int64_t R = rows.lo; R <= rows.hi; ++R) {
        const double fr = static_cast<double>(R);
        const double cy = clamp01(std::min(y + h - fr + 0.5, fr - y + 0.5));
        if (!(cy > 0.0)) continue;
        double inset = 0.0;
        if (r > 0.0 && fr < y + r) {
            const double k = y + r - fr;
            inset = r - std::sqrt(std::max(r * r - k * k, 0.0));
        } else if (r > 0.0 && fr > y + h - r) {
            const double k = fr - (y + h - r);
            inset = r - std::sqrt(std::max(r * r - k * k, 0.0));
        }
        const double left = x + inset;
        const double right = x + w - inset;
        if (!(left < right)) continue;

        const double g = clamp01((fr - y) / h);
        const uint32_t colour = mix_colour(colour_top, colour_bottom, g);
        const double cov = cy * alpha;
        uint32_t* row = t.row(R);

        const int64_t first = saturate_i32(std::ceil(left + 0.5));
        const int64_t last = saturate_i32(std::floor(right - 0.5));
        const Range inner = intersect({first, last}, {0, t.w - 1});
        blend_run(row + std::max<int64_t>(inner.lo, 0), inner.hi - inner.lo + 1, colour, cov);

        for (const int64_t col : {first - 1, last + 1}) {
            if (col < 0 || col >= t.w) continue;
            const double fc = static_cast<double>(col);
            const double e = clamp01(std::min(right - fc + 0.5, fc + 0.5 - left));
            if (e > 0.0 && e < 1.0) t.blend_pixel(col, R, colour, e * cov);
        }
    }
}

SavedRegion capture_region(const uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                           double x0, double y0, double x1, double y1) {
    const Canvas t(const_cast<uint32_t*>(pixels), len, width, height);
    SavedRegion out;
    out.x0 = std::max(saturate_i32(std::floor(x0)), 0);
    out.y0 = std::max(saturate_i32(std::floor(y0)), 0);
    out.x1 = static_cast<int32_t>(std::min<int64_t>(saturate_i32(std::ceil(x1)), t.w - 1));
    out.y1 = static_cast<int32_t>(std::min<int64_t>(saturate_i32(std::ceil(y1)), t.h - 1));
    if (out.x1 < out.x0 || out.y1 < out.y0) return out;
    const size_t cols = static_cast<size_t>(out.x1 - out.x0) + 1;
    out.pixels.reserve(cols * (static_cast<size_t>(out.y1 - out.y0) + 1));
    for (int64_t r = out.y0; r <= out.y1; ++r) {
        const uint32_t* src = t.row(r) + out.x0;
        out.pixels.insert(out.pixels.end(), src, src + cols);
    }
    return out;
}

void fill_circle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                 double cx, double cy, double r, uint32_t colour, double alpha) {
    const Canvas t(pixels, len, width, height);
    const Range rows = t.rows(cy - r - 1.0, cy + r + 1.0);
    const Range box = t.cols(cx - r - 1.0, cx + r + 1.0);
    if (box.empty()) return;
    for (int64_t R = rows.lo; R <= rows.hi; ++R) {
        const double dy = static_cast<double>(R) - cy;
        const Range cols = intersect(box, disc_columns(t, cx, dy, r + 0.75));
        // Pixels well inside the soft edge have full coverage; they are filled as one run.
        const Range solid = intersect(cols, disc_interior(cx, dy, r - 0.75));
        uint32_t* row = t.row(R);
        const auto edge = [&](int64_t from, int64_t to) {
            for (int64_t c = from; c <= to; ++c) {
                const double dx = static_cast<double>(c) - cx;
                const double d = std::sqrt(dx * dx + dy * dy);
                blend_at(row, c, colour, clamp01((r + 0.75 - d) / 1.5) * alpha);
            }
        };
        if (solid.empty()) {
            edge(cols.lo, cols.hi);
        } else {
            edge(cols.lo, solid.lo - 1);
            blend_run(row + solid.lo, solid.hi - solid.lo + 1, colour, alpha);
            edge(solid.hi + 1, cols.hi);
        }
    }
}

void fill_polygon(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                  const std::vector<Point>& points, uint32_t colour, double alpha) {
    if (points.size() < 3 || !(alpha > 0.0)) return;
    const Canvas t(pixels, len, width, height);
    const int n = (SS_SCALE < 2.0 || std::isnan(SS_SCALE)) ? 8 : 4;
    double min_y = INFINITY, max_y = -INFINITY;
    for (const Point& p : points) {
        if (std::isnan(p.y)) continue;
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    if (!(min_y <= max_y)) return;
    const Range rows = t.rows(min_y, max_y);
    if (rows.empty()) return;

    // Scratch lists of this call. They are not kept per thread: with the mingw-w64 runtime the
    // destructors of thread_local vectors free invalid memory when a band worker ends.
    std::vector<double> xs_store;
    std::vector<Span> spans_store;
    std::vector<int32_t> full_store;
    std::vector<int32_t> part_store;
    std::vector<double>& xs = xs_store;
    std::vector<Span>& spans = spans_store;
    std::vector<int32_t>& full_counts = full_store;
    std::vector<int32_t>& part_counts = part_store;
    std::vector<Edge> edges_store;
    std::vector<Edge> active_store;
    std::vector<Edge>& edges = edges_store;
    std::vector<Edge>& active = active_store;
    polygon_edges(points, edges);
    // n is a power of two, so this multiplication is the same as dividing by n.
    const double inv_n = 1.0 / n;
    for (int64_t R = rows.lo; R <= rows.hi; ++R) {
        // Only edges reaching into the row can cross its sample lines; their order is kept, so
        // the crossings are the same as over all edges.
        const double top = static_cast<double>(R) - 0.5, bottom = static_cast<double>(R) + 0.5;
        active.clear();
        for (const Edge& e : edges)
            if (!(std::max(e.a.y, e.b.y) < top) && !(std::min(e.a.y, e.b.y) > bottom)) active.push_back(e);
        spans.clear();
        for (int j = 0; j < n && !active.empty(); ++j) {
            const double sy = top + (j + 0.5) / n;
            row_crossings(active, sy, xs);
            append_spans(xs, spans);
        }
        if (spans.empty()) continue;
        double lo = spans[0].x0, hi = spans[0].x1;
        for (const Span& s : spans) {
            lo = std::min(lo, s.x0);
            hi = std::max(hi, s.x1);
        }
        const Range cols = t.cols(lo, hi);
        if (cols.empty()) continue;
        // A column that every span covering it covers whole sums to (spans covering it) / n,
        // exactly, in any order; only columns at some span's end need the overlaps summed, and
        // those are summed over all spans in order. Two difference arrays find both kinds.
        const size_t ncols = static_cast<size_t>(cols.hi - cols.lo + 1);
        full_counts.assign(ncols + 1, 0);
        part_counts.assign(ncols + 1, 0);
        int32_t* full = full_counts.data() - cols.lo;
        int32_t* part = part_counts.data() - cols.lo;
        for (const Span& s : spans) {
            const Range sc = intersect(cols, t.cols(s.x0, s.x1));
            if (sc.empty()) continue;
            int64_t full_lo = std::max<int64_t>(saturate_i32(std::ceil(s.x0 + 0.5)), sc.lo);
            int64_t full_hi = std::min<int64_t>(saturate_i32(std::floor(s.x1 - 0.5)), sc.hi);
            while (full_lo <= full_hi && static_cast<double>(full_lo) - 0.5 < s.x0) ++full_lo;
            while (full_lo <= full_hi && static_cast<double>(full_hi) + 0.5 > s.x1) --full_hi;
            if (full_lo > full_hi) {
                ++part[sc.lo];
                --part[sc.hi + 1];
                continue;
            }
            ++full[full_lo];
            --full[full_hi + 1];
            ++part[sc.lo];
            --part[full_lo];
            ++part[full_hi + 1];
            --part[sc.hi + 1];
        }
        uint32_t* row = t.row(R);
        int32_t whole = 0, ends = 0;
        for (int64_t c = cols.lo; c <= cols.hi; ++c) {
            whole += full[c];
            ends += part[c];
            if (ends > 0) {
                const double fc = static_cast<double>(c);
                double sum = 0.0;
                for (const Span& s : spans)
                    sum += clamp01(std::min(s.x1, fc + 0.5) - std::max(s.x0, fc - 0.5)) * inv_n;
                if (sum > 0.0) blend_at(row, c, colour, std::min(sum, 1.0) * alpha);
                continue;
            }
            // Up to the next change of either count the coverage is the same: one run.
            int64_t e = c;
            while (e < cols.hi && full[e + 1] == 0 && part[e + 1] == 0) ++e;
            if (whole > 0) blend_run(row + c, e - c + 1, colour, std::min(whole * inv_n, 1.0) * alpha);
            c = e;
        }
    }
}

namespace {

// A closed range of reals; empty when lo > hi.
struct RealRange {
    double lo, hi;
};

Range columns_within(RealRange r, double widen) {
    if (!(r.lo <= r.hi)) return {1, 0};
    const double lo = std::floor(r.lo - widen), hi = std::ceil(r.hi + widen);
    return {lo <= -2147483648.0 ? INT64_MIN : static_cast<int64_t>(lo),
            hi >= 2147483647.0 ? INT64_MAX : static_cast<int64_t>(hi)};
}

}  // namespace

void draw_line(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
               double x0, double y0, double x1, double y1, double line_width,
               uint32_t colour, double alpha) {
    const Canvas t(pixels, len, width, height);
    const double hw = std::isnan(SS_SCALE) ? line_width / 2.0 : std::fmax(line_width / 2.0, SS_SCALE / 2.0);
    double m = 1.0;
    if (!(alpha >= 0.999)) m = 1.0 - std::pow(1.0 - alpha, std::clamp(4.0 * hw + 2.0, 1.0, 12.0));
    if (!(m > 0.0)) return;
    const double g = 1.0 + hw;
    const Range rows = t.rows(std::min(y0, y1) - g, std::max(y0, y1) + g);
    const Range box = t.cols(std::min(x0, x1) - g, std::max(x0, x1) + g);
    if (box.empty()) return;
    const double dx = x1 - x0, dy = y1 - y0;
    const double l2 = dx * dx + dy * dy;
    const double reach = hw + 0.75;
    // With finite figures, a pixel whose centre is at least `reach` from the segment's line gets
    // no coverage, and one surely within hw - 0.75 of a point inside the segment gets exactly m:
    // those are skipped or filled as runs, the rest worked out one by one. The margins of a
    // millionth of a pixel are far above the rounding of these figures.
    const bool spans = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
                       std::isfinite(hw) && std::isfinite(l2) && l2 > 0.0;
    const double length = std::sqrt(l2);
    const double solid = hw - 0.75 - 1e-6;
    const double inv_dy = 1.0 / dy, inv_dx = 1.0 / dx;
    const double band_half = reach * length * std::fabs(inv_dy);          // |distance to the line| < reach
    const double solid_half = solid * length * std::fabs(inv_dy);  // well inside the stroke
    for (int64_t R = rows.lo; R <= rows.hi; ++R) {
        const double fr = static_cast<double>(R);
        Range cols = box;
        Range inner{1, 0};
        if (spans) {
            const double ry = fr - y0;
            RealRange band{-INFINITY, INFINITY}, near{-INFINITY, INFINITY}, along{-INFINITY, INFINITY};
            if (dy != 0.0) {
                // Where the line crosses this row, and the part of the segment within reach of it.
                const double xl = x0 + ry * dx * inv_dy;
                band = {xl - band_half, xl + band_half};
                near = {xl - solid_half, xl + solid_half};
                const double sa = std::clamp((ry - reach - 1.0) * inv_dy, 0.0, 1.0);
                const double sb = std::clamp((ry + reach + 1.0) * inv_dy, 0.0, 1.0);
                const double xa = x0 + sa * dx, xb = x0 + sb * dx;
                cols = intersect(box, t.cols(std::min(xa, xb) - reach - 1.0, std::max(xa, xb) + reach + 1.0));
            } else if (!(std::fabs(ry) < reach)) {
                continue;  // a level line out of reach of this row
            } else if (!(std::fabs(ry) < solid)) {
                near = {INFINITY, -INFINITY};
            }
            cols = intersect(cols, columns_within(band, 1e-6));
            if (solid > 0.0) {
                // Columns whose projection onto the segment falls inside it, s in (0, 1).
                if (dx != 0.0) {
                    const double e0 = x0 - ry * dy * inv_dx, e1 = x0 + (l2 - ry * dy) * inv_dx;
                    along = {std::min(e0, e1), std::max(e0, e1)};
                } else {
                    const double sc = ry * dy / l2;
                    if (!(sc > 1e-6 && sc < 1.0 - 1e-6)) along = {INFINITY, -INFINITY};
                }
                const RealRange both{std::max(near.lo, along.lo) + 1e-6, std::min(near.hi, along.hi) - 1e-6};
                if (both.lo <= both.hi && std::isfinite(both.lo) && std::isfinite(both.hi))
                    inner = intersect(cols, {static_cast<int64_t>(std::ceil(both.lo)), static_cast<int64_t>(std::floor(both.hi))});
            }
        } else if (dy != 0.0 && std::isfinite(dy)) {
            // Only the part of the segment within reach of this row can cover it.
            const double sa = std::clamp((fr - reach - 1.0 - y0) / dy, 0.0, 1.0);
            const double sb = std::clamp((fr + reach + 1.0 - y0) / dy, 0.0, 1.0);
            const double xa = x0 + sa * dx, xb = x0 + sb * dx;
            const double lo = std::min(xa, xb) - reach - 1.0, hi = std::max(xa, xb) + reach + 1.0;
            if (std::isfinite(lo) && std::isfinite(hi)) cols = intersect(box, t.cols(lo, hi));
        }
        uint32_t* row = t.row(R);
        const auto each = [&](int64_t from, int64_t to) {
            for (int64_t c = from; c <= to; ++c) {
                const double fc = static_cast<double>(c);
                const double s = l2 > 0.0 ? std::clamp(((fc - x0) * dx + (fr - y0) * dy) / l2, 0.0, 1.0) : 0.0;
                const double ex = fc - (x0 + s * dx), ey = fr - (y0 + s * dy);
                const double d = std::sqrt(ex * ex + ey * ey);
                blend_at(row, c, colour, clamp01((hw + 0.75 - d) / 1.5) * m);
            }
        };
        if (inner.empty()) {
            each(cols.lo, cols.hi);
        } else {
            each(cols.lo, inner.lo - 1);
            blend_run(row + inner.lo, inner.hi - inner.lo + 1, colour, m);
            each(inner.hi + 1, cols.hi);
        }
    }
}

void draw_ring(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
               double cx, double cy, double r, double ring_width, uint32_t colour) {
    const Canvas t(pixels, len, width, height);
    const double ro = r + ring_width / 2.0;
    const double ri = r - ring_width / 2.0;
    const double ri0 = std::max(ri, 0.0);
    const Range rows = t.rows(cy - ro - 1.0, cy + ro + 1.0);
    for (int64_t R = rows.lo; R <= rows.hi; ++R) {
        const double dy = static_cast<double>(R) - cy;
        if (std::fabs(dy) > ro + 1.0) continue;
        const double half = std::sqrt(std::max(ro * ro - dy * dy, 0.0));
        const Range cols = t.cols(cx - half - 1.0, cx + half + 1.0);
        // Inside the inner edge both terms are 1 and the pixel is left alone.
        const Range hole = disc_interior(cx, dy, ri0 - 0.5);
        uint32_t* row = t.row(R);
        for (int64_t c = cols.lo; c <= cols.hi; ++c) {
            if (c >= hole.lo && c <= hole.hi) {
                c = hole.hi;
                continue;
            }
            const double dx = static_cast<double>(c) - cx;
            const double d = std::sqrt(dx * dx + dy * dy);
            blend_at(row, c, colour, clamp01(clamp01(ro + 0.5 - d) - clamp01(ri0 + 0.5 - d)));
        }
    }
}

void fill_rect_aa(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                  double x, double y, double w, double h, uint32_t colour) {
    const Canvas t(pixels, len, width, height);
    const Range rows = t.rows(y, y + h);
    const Range cols = t.cols(x, x + w);
    if (cols.empty()) return;
    for (int64_t R = rows.lo; R <= rows.hi; ++R) {
        const double fr = static_cast<double>(R);
        const double rc = clamp01(std::min(fr + 0.5, y + h) - std::max(fr - 0.5, y));
        if (!(rc > 0.0)) continue;
        uint32_t* row = t.row(R);
        for (int64_t c = cols.lo; c <= cols.hi; ++c) {
            const double fc = static_cast<double>(c);
            blend_at(row, c, colour, rc * clamp01(std::min(fc + 0.5, x + w) - std::max(fc - 0.5, x)));
        }
    }
}

void path_arc_to(std::vector<Point>& path, double x, double y, double r, bool sweep) {
    if (path.empty()) return;
    const Point p = path.back();
    const double ex = x - p.x, ey = y - p.y;
    const double chord = std::sqrt(ex * ex + ey * ey);
    if (!(chord > 0.0)) {
        // An arc to the point it starts from has no centre; it stays at that point.
        path.insert(path.end(), 10, Point{x, y});
        return;
    }
    double h = std::sqrt(std::max(r * r - chord * chord / 4.0, 0.0));
    if (sweep) h = -h;
    const double mx = (p.x + x) / 2.0, my = (p.y + y) / 2.0;
    const double ccx = mx + h * ey / chord;
    const double ccy = my - h * ex / chord;
    const double a0 = std::atan2(p.y - ccy, p.x - ccx);
    const double a1 = std::atan2(y - ccy, x - ccx);
    double delta = a1 - a0;
    constexpr double kTwoPi = 2 * PI;
    if (sweep) {
        while (delta < 0.0) delta += kTwoPi;
    } else {
        while (delta > 0.0) delta -= kTwoPi;
    }
    for (int i = 1; i <= 10; ++i) {
        const double a = a0 + delta * i / 10.0;
        path.push_back({ccx + r * std::cos(a), ccy + r * std::sin(a)});
    }
}

std::vector<Span> polygon_row_crossings(const std::vector<Point>& points, double y) {
    std::vector<Edge> edges;
    polygon_edges(points, edges);
    std::vector<double> xs;
    row_crossings(edges, y, xs);
    std::vector<Span> out;
    append_spans(xs, out);
    return out;
}

}  // namespace zarv
