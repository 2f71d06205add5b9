#include "render/raster.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/angles.h"
#include "base/colour.h"
#include "base/numbers.h"
#include "render/canvas.h"
#include "render/lanes.h"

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

// Insertion sort for the short lists of one row, the library's sort for long ones.
template <class T, class Less>
void sort_short(T* first, T* last, Less less) {
    if (last - first < 2) return;
    if (last - first > 20) {
        std::sort(first, last, less);
        return;
    }
    for (T* i = first + 1; i < last; ++i) {
        const T x = *i;
        T* j = i;
        for (; j > first && less(x, *(j - 1)); --j) *j = *(j - 1);
        *j = x;
    }
}

// Room for the lists of one call: on the stack up to N items, on the heap beyond. Nothing is kept
// per thread: with the mingw-w64 runtime the destructors of thread_local vectors free invalid
// memory when a band worker ends.
template <class T, size_t N>
struct Scratch {
    T local[N];
    std::vector<T> heap;
    T* data;
    explicit Scratch(size_t n) : data(n <= N ? local : (heap.resize(n), heap.data())) {}
};

// saturate_i32(std::floor(v)) and saturate_i32(std::ceil(v)). The x86-64 baseline has no
// rounding instruction, and every span's ends are rounded per row, so frame-sized figures are
// rounded here without a library call.
inline int64_t floor_i32(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0)) return saturate_i32(std::floor(v));
    const int64_t i = static_cast<int64_t>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
}

inline int64_t ceil_i32(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0)) return saturate_i32(std::ceil(v));
    const int64_t i = static_cast<int64_t>(v);
    return static_cast<double>(i) < v ? i + 1 : i;
}

// A polygon edge from a to b: (point 0, last point), then (point i, point i - 1). It crosses the
// line y when lo <= y < hi, where it crosses at ax + (y - ay) * dx / dy.
struct Edge {
    double ax, ay, dx, dy;
    double lo, hi;
};

// A span's columns: partly covered from lo, wholly from full_lo to full_hi (none when
// full_lo > full_hi), partly up to hi; none at all when lo > hi.
struct SpanColumns {
    int64_t lo, full_lo, full_hi, hi;
};

// The columns of the span x0..x1 within cols. Every figure is non-decreasing in x0 and x1 while
// full_lo <= full_hi.
inline __attribute__((always_inline)) SpanColumns span_columns(double x0, double x1, Range cols) {
    const int64_t lo = std::max(floor_i32(x0), cols.lo), hi = std::min(ceil_i32(x1), cols.hi);
    int64_t full_lo = std::max(ceil_i32(x0 + 0.5), lo);
    int64_t full_hi = std::min(floor_i32(x1 - 0.5), hi);
    while (full_lo <= full_hi && static_cast<double>(full_lo) - 0.5 < x0) ++full_lo;
    while (full_lo <= full_hi && static_cast<double>(full_hi) + 0.5 > x1) --full_hi;
    return {lo, full_lo, full_hi, hi};
}

// How the counts of one row's spans change at a column: spans covering it whole, span ends in it.
struct CountSteps {
    int32_t whole;
    int32_t ends;
};

// The changes of count along one row, by column from the row's first, with a mark for every
// column where some count changes; all zero between rows. Narrow rows keep them on the stack.
struct RowSteps {
    static constexpr size_t kLocal = 256;
    CountSteps local[kLocal]{};
    uint64_t local_marks[kLocal / 64]{};
    std::vector<CountSteps> heap;
    std::vector<uint64_t> heap_marks;
    CountSteps* steps = local;
    uint64_t* marks = local_marks;
    size_t room = kLocal;

    // Room for columns 0 to n - 1.
    void fit(size_t n) {
        if (n <= room) return;
        room = (n + 63) / 64 * 64;
        heap.assign(room, {0, 0});
        heap_marks.assign(room / 64, 0);
        steps = heap.data();
        marks = heap_marks.data();
    }

    void add(size_t i, int32_t whole, int32_t ends) {
        steps[i].whole += whole;
        steps[i].ends += ends;
        marks[i / 64] |= uint64_t{1} << (i % 64);
    }
};

// The edges that cross some line: those with y figures that are numbers and differ. Returns
// their count; out has room for one per point.
size_t polygon_edges(const std::vector<Point>& pts, Edge* out) {
    size_t k = 0;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const Point a = pts[i], b = pts[i == 0 ? n - 1 : i - 1];
        if (std::isnan(a.y) || std::isnan(b.y) || a.y == b.y) continue;
        out[k++] = {a.x, a.y, b.x - a.x, b.y - a.y, std::min(a.y, b.y), std::max(a.y, b.y)};
    }
    return k;
}

// Sorted crossings of the edges with the line y into xs; returns their count. Crossings that are
// not numbers (from x figures that are not) are left out: they have no place in the order.
size_t row_crossings(const Edge* const* edges, size_t count, double y, double* xs) {
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) {
        const Edge& e = *edges[i];
        if (!(e.lo <= y && y < e.hi)) continue;
        const double x = e.ax + (y - e.ay) * e.dx / e.dy;
        if (!std::isnan(x)) xs[k++] = x;
    }
    sort_short(xs, xs + k, [](double a, double b) { return a < b; });
    return k;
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

namespace {

// One row's spans in the order of its sample lines: span k is x0[k] to x1[k].
struct RowSpans {
    double* x0;
    double* x1;
    size_t count;
};

// The row's spans from its active edges, on the sample lines top + offsets[j].
void row_spans(const Edge* const* active, size_t na, double top, const double* offsets, int n, double* xs, RowSpans& out) {
    out.count = 0;
    if (na != 2) {
        for (int j = 0; j < n; ++j) {
            const size_t k = row_crossings(active, na, top + offsets[j], xs);
            for (size_t i = 0; i + 1 < k; i += 2, ++out.count) {
                out.x0[out.count] = xs[i];
                out.x1[out.count] = xs[i + 1];
            }
        }
        return;
    }
    // The common row, of a convex shape: two edges, one span on each line where both cross it,
    // and mostly both reach over the whole row. Both crossings of a line at once.
    const Edge &e = *active[0], &f = *active[1];
    const Lanes ax = {e.ax, f.ax}, ay = {e.ay, f.ay}, dx = {e.dx, f.dx}, dy = {e.dy, f.dy};
    const double first = top + offsets[0], last = top + offsets[n - 1];
    bool all = e.lo <= first && last < e.hi && f.lo <= first && last < f.hi;
    for (int j = 0; j < n; ++j) {
        const Lanes x = ax + (top + offsets[j] - ay) * dx / dy;
        all = all && !std::isnan(x[0]) && !std::isnan(x[1]);
        out.x0[j] = std::min(x[0], x[1]);
        out.x1[j] = std::max(x[1], x[0]);
    }
    if (all) {
        out.count = static_cast<size_t>(n);
        return;
    }
    for (int j = 0; j < n; ++j) {
        const double y = top + offsets[j];
        const Lanes x = ax + (y - ay) * dx / dy;
        out.x0[out.count] = std::min(x[0], x[1]);
        out.x1[out.count] = std::max(x[1], x[0]);
        out.count += e.lo <= y && y < e.hi && f.lo <= y && y < f.hi && !std::isnan(x[0]) && !std::isnan(x[1]);
    }
}

// Sums over the spans, in their order, of the part of the column centred on fc that each covers,
// times inv_n: the coverage rule.
double summed(const RowSpans& s, double fc, double inv_n) {
    double sum = 0.0;
    for (size_t k = 0; k < s.count; ++k) sum += clamp01(std::min(s.x1[k], fc + 0.5) - std::max(s.x0[k], fc - 0.5)) * inv_n;
    return sum;
}

inline __attribute__((always_inline)) void blend_summed(uint32_t* row, int64_t c, uint32_t colour, double sum, double alpha) {
    if (sum > 0.0) blend_at(row, c, colour, std::min(sum, 1.0) * alpha);
}

// Blends columns from..to by their sums when every span covers them up to their right edge (the
// spans' left ends, `left_ends`) or from their left edge: there the other end's min or max gives
// that edge, so the overlaps are those of summed with one step fewer. Two columns at a time, each
// lane summed span after span as summed sums.
template <bool left_ends>
inline __attribute__((always_inline)) void blend_summed_ends(uint32_t* row, int64_t from, int64_t to, const RowSpans& s,
                                                             uint32_t colour, double alpha, double inv_n) {
    const double* x = left_ends ? s.x0 : s.x1;
    const Lanes zero = {0.0, 0.0};
    for (int64_t c = from; c <= to; c += 2) {
        const Lanes fc = {static_cast<double>(c), static_cast<double>(c + 1)};
        const Lanes left = fc - 0.5, right = fc + 0.5;
        Lanes sum = zero;
        for (size_t k = 0; k < s.count; ++k) {
            const Lanes end = {x[k], x[k]};
            const Lanes v = left_ends ? right - (end < left ? left : end) : (right < end ? right : end) - left;
            sum += (v < zero ? zero : v) * inv_n;
        }
        blend_summed(row, c, colour, sum[0], alpha);
        if (c < to) blend_summed(row, c + 1, colour, sum[1], alpha);
    }
}

// The row by the rule without shortcuts. A column that every span covering it covers whole sums
// to (spans covering it) / n, exactly, in any order; only columns at some span's end need the
// overlaps summed. Each span changes the count of spans covering whole and that of span ends
// where it begins and stops; between changes the row is one run.
void blend_row_by_steps(uint32_t* row, const RowSpans& s, Range cols, RowSteps& steps, uint32_t colour,
                        double alpha, double inv_n) {
    steps.fit(static_cast<size_t>(cols.hi - cols.lo) + 2);
    for (size_t k = 0; k < s.count; ++k) {
        const SpanColumns sc = span_columns(s.x0[k], s.x1[k], cols);
        if (sc.lo > sc.hi) continue;
        steps.add(static_cast<size_t>(sc.lo - cols.lo), 0, 1);
        if (sc.full_lo <= sc.full_hi) {
            steps.add(static_cast<size_t>(sc.full_lo - cols.lo), 1, -1);
            steps.add(static_cast<size_t>(sc.full_hi + 1 - cols.lo), -1, 1);
        }
        steps.add(static_cast<size_t>(sc.hi + 1 - cols.lo), 0, -1);
    }
    int32_t whole = 0, ends = 0;
    int64_t from = cols.lo;
    const size_t words = (static_cast<size_t>(cols.hi - cols.lo) + 2 + 63) / 64;
    for (size_t wi = 0; wi < words; ++wi) {
        for (uint64_t bits = steps.marks[wi]; bits != 0; bits &= bits - 1) {
            const size_t i = wi * 64 + static_cast<size_t>(std::countr_zero(bits));
            const int64_t to = cols.lo + static_cast<int64_t>(i);  // the counts so far hold up to here
            if (ends > 0) {
                for (int64_t c = from; c < to; ++c)
                    blend_summed(row, c, colour, summed(s, static_cast<double>(c), inv_n), alpha);
            } else if (whole > 0) {
                blend_run(row + from, to - from, colour, std::min(whole * inv_n, 1.0) * alpha);
            }
            whole += steps.steps[i].whole;
            ends += steps.steps[i].ends;
            steps.steps[i] = {0, 0};
            from = to;
        }
        steps.marks[wi] = 0;
    }
}

}  // namespace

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

    // Edges by their lowest y, so each row takes on the edges that start above its bottom and
    // drops those that end above its top: the active ones are those reaching into the row.
    const size_t np = points.size();
    Scratch<Edge, 32> edge_store(np);
    Scratch<const Edge*, 32> active_store(np);
    Edge* edges = edge_store.data;
    const Edge** active = active_store.data;
    const size_t ne = polygon_edges(points, edges);
    sort_short(edges, edges + ne, [](const Edge& a, const Edge& b) { return a.lo < b.lo; });

    // Each sample line holds at most np / 2 spans.
    const size_t max_spans = static_cast<size_t>(n) * (np / 2);
    Scratch<double, 128> x0_store(max_spans), x1_store(max_spans);
    Scratch<double, 32> xs_store(np);
    RowSpans spans{x0_store.data, x1_store.data, 0};
    RowSteps steps;

    double offsets[8];
    for (int j = 0; j < n; ++j) offsets[j] = (j + 0.5) / n;
    // n is a power of two, so this multiplication is the same as dividing by n.
    const double inv_n = 1.0 / n;
    size_t next = 0, na = 0;
    for (int64_t R = rows.lo; R <= rows.hi; ++R) {
        const double top = static_cast<double>(R) - 0.5, bottom = static_cast<double>(R) + 0.5;
        for (; next < ne && edges[next].lo <= bottom; ++next) active[na++] = &edges[next];
        size_t kept = 0;
        for (size_t i = 0; i < na; ++i)
            if (!(active[i]->hi < top)) active[kept++] = active[i];
        na = kept;
        if (na == 0) {
            if (next == ne) break;
            continue;
        }
        row_spans(active, na, top, offsets, n, xs_store.data, spans);
        if (spans.count == 0) continue;
        double lo = spans.x0[0], hi = spans.x1[0], lo_last = lo, hi_first = hi;
        for (size_t k = 1; k < spans.count; ++k) {
            lo = std::min(lo, spans.x0[k]);
            hi = std::max(hi, spans.x1[k]);
            lo_last = std::max(lo_last, spans.x0[k]);
            hi_first = std::min(hi_first, spans.x1[k]);
        }
        // t.cols(lo, hi), rounded as span_columns rounds, so the outer columns below share it.
        const Range cols = intersect(t.cols(), {floor_i32(lo), ceil_i32(hi)});
        if (cols.empty()) continue;
        uint32_t* row = t.row(R);
        // The common row: every span covers some same columns whole, and the spans' part-covered
        // columns on either side join up. Then the row is the columns summed on the left, one run
        // covered by every span, the columns summed on the right. Each of a span's columns grows
        // with its ends, so the extremes come from the extreme ends: inner from the innermost
        // ends, outer from the outermost. There every span covers the left columns up to their
        // right edge and the right columns from their left edge.
        const SpanColumns inner = span_columns(lo_last, hi_first, cols);
        const SpanColumns outer = span_columns(lo, hi, cols);
        if (!(inner.full_lo <= inner.full_hi && inner.lo <= outer.full_lo && outer.full_hi <= inner.hi)) {
            blend_row_by_steps(row, spans, cols, steps, colour, alpha, inv_n);
            continue;
        }
        blend_summed_ends<true>(row, outer.lo, inner.full_lo - 1, spans, colour, alpha, inv_n);
        blend_run(row + inner.full_lo, inner.full_hi - inner.full_lo + 1, colour,
                  std::min(static_cast<int32_t>(spans.count) * inv_n, 1.0) * alpha);
        blend_summed_ends<false>(row, inner.full_hi + 1, outer.hi, spans, colour, alpha, inv_n);
    }
}

namespace {

// A closed range of reals; empty when lo > hi.
struct RealRange {
    double lo, hi;
};

// floor(lo - widen)..ceil(hi + widen), each saturating at the i32 coordinates: the same columns
// of a frame as when unbounded.
Range columns_within(RealRange r, double widen) {
    if (!(r.lo <= r.hi)) return {1, 0};
    return {floor_i32(r.lo - widen), ceil_i32(r.hi + widen)};
}

// std::floor and std::ceil, for every double, without a library call for those below 2^51.
inline double floor_whole(double v) {
    if (!(std::fabs(v) < 0x1p51)) return std::floor(v);
    const double r = (v + 0x1.8p52) - 0x1.8p52;  // the nearest whole number
    return r > v ? r - 1.0 : r;
}

inline double ceil_whole(double v) {
    if (!(std::fabs(v) < 0x1p51)) return std::ceil(v);
    const double r = (v + 0x1.8p52) - 0x1.8p52;
    return r < v ? r + 1.0 : r;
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
    // The coverages of two pixels (fc, fr), each lane in the arithmetic of one double, without
    // branches.
    const auto coverage = [&](Lanes fc, Lanes fr) { return segment_coverage(fc, fr, x0, y0, dx, dy, l2, reach) * m; };
    // Pixels worked out one by one wait in a batch, over rows: the coverages of a whole batch are
    // worked out, two at a time, before any is blended, so that the square roots of many pixels
    // are under way at once and no branch on a pixel waits for them.
    struct Pending {
        uint32_t* px;
        double fc, fr;
    };
    constexpr int kBatch = 64;
    Pending batch[kBatch + 1];
    double cov[kBatch + 1];
    int count = 0;
    const auto flush = [&] {
        batch[count] = batch[count - 1];
        for (int i = 0; i < count; i += 2) {
            const Lanes v = coverage(Lanes{batch[i].fc, batch[i + 1].fc}, Lanes{batch[i].fr, batch[i + 1].fr});
            cov[i] = v[0];
            cov[i + 1] = v[1];
        }
        for (int i = 0; i < count; ++i) *batch[i].px = blend(*batch[i].px, colour, cov[i]);
        count = 0;
    };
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
                // box lies within the canvas's columns, so this is intersect(box, t.cols(...)).
                cols = intersect(box, {floor_i32(std::min(xa, xb) - reach - 1.0), ceil_i32(std::max(xa, xb) + reach + 1.0)});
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
                    inner = intersect(cols, {static_cast<int64_t>(ceil_whole(both.lo)), static_cast<int64_t>(floor_whole(both.hi))});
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
        // The columns worked out one by one go into the batch; the run between them is filled.
        for (const Range& part : {inner.empty() ? cols : Range{cols.lo, inner.lo - 1},
                                  inner.empty() ? Range{1, 0} : Range{inner.hi + 1, cols.hi}}) {
            for (int64_t c = part.lo; c <= part.hi; ++c) {
                batch[count++] = {row + c, static_cast<double>(c), fr};
                if (count == kBatch) flush();
            }
        }
        if (!inner.empty()) blend_run(row + inner.lo, inner.hi - inner.lo + 1, colour, m);
    }
    if (count > 0) flush();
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
    Scratch<Edge, 32> edges(points.size());
    Scratch<const Edge*, 32> all(points.size());
    Scratch<double, 32> xs(points.size());
    const size_t ne = polygon_edges(points, edges.data);
    for (size_t i = 0; i < ne; ++i) all.data[i] = &edges.data[i];
    const size_t k = row_crossings(all.data, ne, y, xs.data);
    std::vector<Span> out;
    for (size_t i = 0; i + 1 < k; i += 2) out.push_back({xs.data[i], xs.data[i + 1]});
    return out;
}

}  // namespace zarv
