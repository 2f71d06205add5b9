#include "panel/attitude_indicator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>

#include "base/angles.h"
#include "base/colour.h"
#include "render/canvas.h"
#include "render/lanes.h"
#include "render/static_layer.h"
#include "render/text.h"

namespace zarv {

namespace {

constexpr uint32_t MARKING = 0xE0DCCF;
constexpr uint32_t BLACK = 0x000000;

// Radii of the instrument, in design units of a 300-unit square centred on (150, 150).
constexpr double RING_OUTER = 131.5;
constexpr double RING_MARK_CLIP = 127.0;
constexpr double CARD_EDGE = 102.0;
constexpr double DIAL = 137.0;
constexpr double CARD_UNITS_PER_DEG = 3.2;
constexpr double PITCH_STOP_DEG = 25.0;

// The fixed opening through which ring and card are seen: the whole square down to y = 248 but
// for the notch the pedestal stands in.
const std::vector<Point>& window_outline() {
    static const std::vector<Point> outline = {
        {0, 0}, {300, 0}, {300, 248}, {166, 248}, {162, 214},
        {161.3671875, 212.59375}, {160.59375, 211.375}, {159.6796875, 210.34375},
        {158.625, 209.5}, {157.4296875, 208.84375}, {156.09375, 208.375},
        {154.6171875, 208.09375}, {153, 208}, {147, 208}, {145.3828125, 208.83203125},
        {143.90625, 209.78125}, {142.5703125, 210.77734375}, {141.375, 211.75},
        {140.3203125, 212.62890625}, {139.40625, 213.34375}, {138.6328125, 213.82421875},
        {138, 214}, {134, 248}, {0, 248},
    };
    return outline;
}

struct BankMark {
    double angle, from_y, to_y, width;
};
constexpr BankMark BANK_MARKS[] = {
    {-10, 25, 39, 3.2}, {10, 25, 39, 3.2}, {-20, 25, 39, 3.2}, {20, 25, 39, 3.2},
    {-30, 22, 44, 4.6}, {30, 22, 44, 4.6}, {-45, 25, 42, 3.4}, {45, 25, 42, 3.4},
    {-60, 22, 44, 4.8}, {60, 22, 44, 4.8},
};

struct PitchMark {
    double from_x, y, to_x, width;
};
// y = 150 is the horizon; 16 units are 5 degrees.
constexpr PitchMark PITCH_MARKS[] = {
    {138, 70, 162, 2.0},  {112, 86, 188, 2.4},  {132, 102, 168, 2.0},
    {112, 118, 188, 2.4}, {132, 134, 168, 2.0}, {132, 166, 168, 2.0},
    {112, 182, 188, 2.4}, {132, 198, 168, 2.0}, {112, 214, 188, 2.4},
};

struct PitchNumber {
    double x, y;
    const char* text;
};
constexpr PitchNumber PITCH_NUMBERS[] = {
    {95, 86, "20"},   {205, 86, "20"},   {95, 118, "10"},   {205, 118, "10"},
    {93, 182, "-10"}, {207, 182, "-10"}, {93, 214, "-20"}, {207, 214, "-20"},
};

struct ShadowLayer {
    double dx, dy, extra, opacity;
};
constexpr ShadowLayer PEDESTAL_SHADOW[] = {{5, 7, 4, 0.18}, {3.5, 5, 2.5, 0.28}, {2, 3, 1, 0.42}};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Half-width of the pedestal at design y h.
double pedestal_half_width(double h) {
    if (h <= 208) return 3;
    if (h <= 214) return 3 + (h - 208) * 9 / 6;
    return 12 + (h - 214) * 4 / 34;
}

double safe_min_stroke(double design, double floor_px) {
    return std::isnan(SS_SCALE) ? design : std::max(design, floor_px);
}

// Everything the steps share: the frame, where the dial is and how ring and card are turned
// and moved.
struct Dial : Canvas {
    double cx, cy, u;
    double cb, sb;  // cos and sin of the bank
    double po;      // card offset along its vertical, in pixels
    double bank_deg;

    // centre + Rot(-b)(p, q)
    Point place(double p, double q) const { return {cx + p * cb + q * sb, cy - p * sb + q * cb}; }
    // A design point of the card or ring, (X, Y) in design units plus the card offset.
    Point design(double X, double Y, double extra_q = 0) const {
        return place((X - 150) * u, (Y - 150) * u + extra_q);
    }

    void masked_line(Point a, Point b, double w, uint32_t colour, double alpha, double clip) const {
        draw_line_in_circle(px, len, width, height, cx, cy, a.x, a.y, b.x, b.y, w, colour, alpha, clip);
    }
    void line(Point a, Point b, double w, uint32_t colour, double alpha) const {
        draw_line(px, len, width, height, a.x, a.y, b.x, b.y, w, colour, alpha);
    }
};

// The opening's soft bottom edge for a row at design y h.
double bottom_cut(double h, double u) {
    const double q = std::max((248 - h) * u + 0.5, 0.0);
    return (h > 230 && q <= 1) ? q : 1.0;
}

// The indices of [lo, hi] where `holds` is true, for a test that is true up to some distance
// from cx, about `reach`, and false beyond, on either side (so each side is a monotone run).
template <typename Test>
Range centred_run(int64_t lo, int64_t hi, double cx, double reach, Test holds) {
    const int64_t mid = std::clamp<int64_t>(saturate_i32(std::ceil(cx)), lo, hi + 1);
    const Range left = monotone_run(lo, mid - 1, holds, cx - reach), right = monotone_run(mid, hi, holds, cx + reach);
    if (left.empty()) return right;
    return right.empty() ? left : Range{left.lo, right.hi};
}

// The columns of the opening's spans (in design x) of each row of the band that the ring can
// reach, worked out once per draw for the four pixel passes that read them. A column is in when
// its design x, (x - cx) / u + 150, lies in a span: that figure grows with x, so each span is one
// run of columns, found with the very test a pixel would take.
struct OpenRows {
    int64_t first = 0;
    std::vector<size_t> start;  // per row, its first run in `runs`; one more at the end
    std::vector<Range> runs;    // ascending and apart

    OpenRows(const Dial& d, double radius) {
        const double rad = radius * d.u;
        const auto [r0, r1] = d.rows(d.cy - rad, d.cy + rad);
        // Every pass's columns lie within the widest disc's.
        const auto [lo, hi] = d.cols(d.cx - rad, d.cx + rad);
        const auto design_x = [&](int64_t x) { return (static_cast<double>(x) - d.cx) / d.u + 150; };
        first = r0;
        for (int64_t y = r0; y <= r1; ++y) {
            start.push_back(runs.size());
            const double h = (static_cast<double>(y) - d.cy) / d.u + 150;
            for (const Span& s : polygon_row_crossings(window_outline(), h)) {
                Range run = intersect(
                    monotone_run(lo, hi, [&](int64_t x) { return design_x(x) >= s.x0; }, d.cx + (s.x0 - 150) * d.u),
                    monotone_run(lo, hi, [&](int64_t x) { return design_x(x) <= s.x1; }, d.cx + (s.x1 - 150) * d.u));
                // Spans that touch share a column; it is visited once.
                if (!runs.empty() && start.back() < runs.size()) run.lo = std::max(run.lo, runs.back().hi + 1);
                if (!run.empty()) runs.push_back(run);
            }
        }
        start.push_back(runs.size());
    }
    // The runs of row y, which must be one of the rows above.
    std::pair<const Range*, const Range*> of(int64_t y) const {
        const size_t i = static_cast<size_t>(y - first);
        return {runs.data() + start[i], runs.data() + start[i + 1]};
    }
};

// The columns of [c0, c1] on a row dy from the centre where `full(r2)` holds, r2 = dx dx + dy dy,
// for a test that holds near the centre and not further out, about `radius` pixels.
template <typename Full>
Range full_columns(double cx, double dy, int64_t c0, int64_t c1, double radius, Full full) {
    const double reach = std::sqrt(std::max(radius * radius - dy * dy, 0.0));
    return centred_run(c0, c1, cx, reach, [&](int64_t x) {
        const double dx = static_cast<double>(x) - cx;
        return full(dx * dx + dy * dy);
    });
}

// For every pixel of the disc of radius `radius` design units that the opening shows, row by row
// within the band: row(dy, cut, c0, c1) gives the step for a row whose disc spans columns
// c0..c1, and step(line, a, b) runs for each run a..b of its pixels (a run may be empty), line
// being the row's pixels. Pixels well inside `hole` pixels from the centre are not visited
// (callers that pass a hole skip those pixels anyway). `open` covers a disc at least as large.
template <typename Row>
void for_each_open_pixel(const Dial& d, const OpenRows& open, double radius, double hole, Row row) {
    const double rad = radius * d.u;
    const auto [r0, r1] = d.rows(d.cy - rad, d.cy + rad);
    for (int64_t y = r0; y <= r1; ++y) {
        const double dy = static_cast<double>(y) - d.cy;
        const double h = dy / d.u + 150;
        const auto runs = open.of(y);
        if (runs.first == runs.second) continue;
        const double cut = bottom_cut(h, d.u);
        const double k = std::sqrt(std::max(rad * rad - dy * dy, 0.0));
        // Columns strictly closer than the hole's chord less a pixel are inside the hole: from
        // the first of them up to the chord's right end are passed over.
        const double inner = hole > 0 ? std::sqrt(std::max(hole * hole - dy * dy, 0.0)) - 1 : 0.0;
        const auto [c0, c1] = d.cols(d.cx - k, d.cx + k);
        Range skip{1, 0};
        if (inner > 0) {
            const Range hole_cols =
                centred_run(c0, c1, d.cx, inner, [&](int64_t x) { return std::fabs(static_cast<double>(x) - d.cx) < inner; });
            if (!hole_cols.empty()) skip = {hole_cols.lo, static_cast<int64_t>(std::floor(d.cx + inner))};
        }
        auto step = row(dy, cut, c0, c1);
        uint32_t* const line = d.row(y);
        for (const Range* r = runs.first; r != runs.second; ++r) {
            const int64_t a = std::max(r->lo, c0), b = std::min(r->hi, c1);
            if (skip.empty()) {
                step(line, a, b);
            } else {
                step(line, a, std::min(b, skip.lo - 1));
                step(line, std::max(a, skip.hi + 1), b);
            }
        }
    }
}

// Darkness of the rounded-edge shading at relative distance rho from a point that turns with
// the part: clear inside `clear`, then two ramps up to `full`.
double edge_darkness(double rho, double clear, double knee, double at_knee, double full) {
    if (rho <= clear) return 0;
    if (rho < knee) return (rho - clear) * at_knee / (knee - clear) / 255;
    if (rho < 1) return ((rho - knee) * (full - at_knee) / (1 - knee) + at_knee) / 255;
    return full / 255;
}

struct Tables {
    std::vector<uint32_t> sky, ground;
};

// The tables as the pixel loops read them.
struct Ramps {
    const uint32_t *sky, *ground;
    explicit Ramps(const Tables& t) : sky(t.sky.data()), ground(t.ground.data()) {}
};

// The sky or the ground (or their mix at the soft horizon, m) at a pixel; sky_t() and ground_t()
// give where in each gradient it lies, and only those the colour needs are worked out.
template <typename SkyT, typename GroundT>
uint32_t sky_over_ground(const Ramps& t, SkyT sky_t, GroundT ground_t, double m) {
    // Away from the soft horizon the mix is one of the two colours exactly.
    if (m >= 1) return t.sky[static_cast<size_t>(clamp01(sky_t()) * 1023)];
    const uint32_t g = t.ground[static_cast<size_t>(clamp01(ground_t()) * 1023)];
    if (m <= 0) return g;
    return mix_colour(g, t.sky[static_cast<size_t>(clamp01(sky_t()) * 1023)], m);
}

// The disc a pixel pass covers: rows and opening out to `radius` design units, pixels nearer the
// centre than `hole` pixels passed over. Of the rest, those beyond outer2 or within hole2
// (squared pixels) are left alone, and the coverage at r pixels is clamp01((edge - r) * soft).
struct Disc {
    double radius, hole, outer2, hole2, edge, soft;
    bool out(double r2) const { return r2 > outer2 || r2 <= hole2; }
    // The coverage of a pixel off the fully covered columns.
    double coverage(double r2) const { return clamp01((edge - std::sqrt(r2)) * soft); }
};

// The columns of c0..c1 on a row dy from the centre that the disc covers fully.
Range solid_columns(const Dial& d, const Disc& disc, double dy, int64_t c0, int64_t c1) {
    const double edge = disc.edge, soft = disc.soft;
    return full_columns(d.cx, dy, c0, c1, edge - 1 / soft,
                        [edge, soft](double r2) { return (edge - std::sqrt(r2)) * soft >= 1; });
}

// run(lo, hi, solid) over the parts of a..b in and out of `inside`, in column order.
template <typename Run>
void split_solid(int64_t a, int64_t b, Range inside, Run run) {
    const int64_t lo = std::max(a, inside.lo), hi = std::min(b, inside.hi);
    if (lo > hi) return run(a, b, false);
    if (a < lo) run(a, lo - 1, false);
    run(lo, hi, true);
    if (hi < b) run(hi + 1, b, false);
}

// two(x) for columns x and x + 1 across a..b, and one(b) for a column left over.
template <typename Two, typename One>
void in_pairs(int64_t a, int64_t b, Two two, One one) {
    int64_t x = a;
    for (; x < b; x += 2) two(x);
    if (x == b) one(x);
}

// Sky over ground across a disc, turned with the bank: a pixel's height in the gradient is
// 150 + ((x - cx) sin b + (y - cy) cos b - shift) / u design units, its place in the sky's table
// (height + sky_add) / sky_div and in the ground's (height - 150) / ground_div.
struct SkyGround {
    Disc disc;
    double shift, sky_add, sky_div, ground_div;
};

void sky_ground_pass(const Dial& d, const OpenRows& open, const Ramps& ramps, const SkyGround& g) {
    const double u = d.u, cx = d.cx, sb = d.sb, cb = d.cb;
    for_each_open_pixel(d, open, g.disc.radius, g.disc.hole, [&](double dy, double cut, int64_t c0, int64_t c1) {
        const Range inside = solid_columns(d, g.disc, dy, c0, c1);
        const double dy2 = dy * dy, dy_cb = dy * cb;
        return [=, k = g, t = ramps](uint32_t* line, int64_t a, int64_t b) {
            const auto height = [&](double dx) { return 150 + (dx * sb + dy_cb - k.shift) / u; };
            const auto mix_of = [&](double h) { return clamp01((150 - h) * u * 0.5 + 0.5); };
            // Any pixel: its coverage and which gradients its colour takes worked out as it comes.
            const auto any = [&](int64_t lo, int64_t hi, bool solid) {
                for (int64_t x = lo; x <= hi; ++x) {
                    const double dx = static_cast<double>(x) - cx, r2 = dx * dx + dy2;
                    if (k.disc.out(r2)) continue;
                    const double h = height(dx);
                    const uint32_t colour = sky_over_ground(t, [&] { return (h + k.sky_add) / k.sky_div; },
                                                            [&] { return (h - 150) / k.ground_div; }, mix_of(h));
                    line[x] = blend_value(line[x], colour, solid ? cut : k.disc.coverage(r2) * cut);
                }
            };
            // Fully covered pixels that all take one gradient, whose place is (height + add) / div:
            // two at a time, as their divisions go side by side.
            const auto pure = [&](Range run, const uint32_t* table, double add, double div) {
                const auto put = [&](uint32_t& p, double r2, double place) {
                    if (!k.disc.out(r2)) p = blend_value(p, table[static_cast<size_t>(clamp01(place) * 1023)], cut);
                };
                in_pairs(
                    run.lo, run.hi,
                    [&](int64_t x) {
                        const Lanes dx = column_pair(x) - cx;
                        const Lanes r2 = dx * dx + dy2, place = (150 + (dx * sb + dy_cb - k.shift) / u + add) / div;
                        put(line[x], r2[0], place[0]);
                        put(line[x + 1], r2[1], place[1]);
                    },
                    [&](int64_t x) {
                        const double dx = static_cast<double>(x) - cx;
                        put(line[x], dx * dx + dy2, (height(dx) + add) / div);
                    });
            };
            split_solid(a, b, inside, [&](int64_t lo, int64_t hi, bool solid) {
                if (!solid) return any(lo, hi, false);
                // The mix grows or shrinks with the column, so the all-sky and all-ground columns
                // are runs at either end and those between them mix the two.
                const auto mix_at = [&](int64_t x) { return mix_of(height(static_cast<double>(x) - cx)); };
                const Range sky = monotone_run(lo, hi, [&](int64_t x) { return mix_at(x) >= 1; });
                const Range ground = monotone_run(lo, hi, [&](int64_t x) { return mix_at(x) <= 0; });
                Range between{lo, hi};
                for (const Range& r : {sky, ground}) {
                    if (r.empty()) continue;
                    if (r.lo == lo) between.lo = std::max(between.lo, r.hi + 1);
                    else between.hi = std::min(between.hi, r.lo - 1);
                }
                pure(sky, t.sky, k.sky_add, k.sky_div);
                pure(ground, t.ground, -150, k.ground_div);
                any(between.lo, between.hi, true);
            });
        };
    });
}

// The rounded look: darker towards the rim by a pixel's distance from the point (off, off) that
// turns with the part, over `span`, through edge_darkness's ramps.
struct Shade {
    Disc disc;
    double off, span, clear, knee, at_knee, full;
};

// edge_darkness of both lanes; where they lie on the same ramp its sums are taken side by side.
Lanes darkness_pair(Lanes rho, const Shade& k) {
    const auto ramp = [&](double r) { return r <= k.clear ? 0 : r < k.knee ? 1 : r < 1 ? 2 : 3; };
    const int part = ramp(rho[0]);
    if (part == ramp(rho[1])) {
        if (part == 1) return (rho - k.clear) * k.at_knee / (k.knee - k.clear) / 255.0;
        if (part == 2) return ((rho - k.knee) * (k.full - k.at_knee) / (1 - k.knee) + k.at_knee) / 255.0;
    }
    return Lanes{edge_darkness(rho[0], k.clear, k.knee, k.at_knee, k.full),
                 edge_darkness(rho[1], k.clear, k.knee, k.at_knee, k.full)};
}

void shading_pass(const Dial& d, const OpenRows& open, const Shade& s) {
    const double cx = d.cx, sb = d.sb, cb = d.cb;
    for_each_open_pixel(d, open, s.disc.radius, s.disc.hole, [&](double dy, double, int64_t c0, int64_t c1) {
        const Range inside = solid_columns(d, s.disc, dy, c0, c1);
        const double dy2 = dy * dy, dy_sb = dy * sb, dy_cb = dy * cb;
        return [=, k = s](uint32_t* line, int64_t a, int64_t b) {
            // Clear of the shading a pixel stays as it is, whatever its coverage.
            const auto put = [&](uint32_t& p, double r2, double dark, bool solid) {
                if (k.disc.out(r2) || dark == 0) return;
                const double c = solid ? dark : k.disc.coverage(r2) * dark;
                if (c > 0.003) p = blend_value(p, BLACK, c);
            };
            // A batch of pixels' distances first, then their darkness, then the blends: the square
            // roots and divisions of many pixels are under way together and no branch waits on one.
            constexpr int64_t BATCH = 64;
            double rho[BATCH], dark[BATCH];
            split_solid(a, b, inside, [&](int64_t lo, int64_t hi, bool solid) {
                for (int64_t first = lo; first <= hi; first += BATCH) {
                    const int64_t n = std::min(BATCH, hi - first + 1);
                    in_pairs(
                        0, n - 1,
                        [&](int64_t i) {
                            const Lanes dx = column_pair(first + i) - cx;
                            const Lanes xr = dx * cb - dy_sb - k.off, yr = dx * sb + dy_cb - k.off;
                            const Lanes r = lanes_sqrt(xr * xr + yr * yr) / k.span;
                            rho[i] = r[0], rho[i + 1] = r[1];
                        },
                        [&](int64_t i) {
                            const double dx = static_cast<double>(first + i) - cx;
                            const double xr = dx * cb - dy_sb, yr = dx * sb + dy_cb;
                            rho[i] = distance(xr - k.off, yr - k.off) / k.span;
                        });
                    in_pairs(
                        0, n - 1,
                        [&](int64_t i) {
                            const Lanes v = darkness_pair(Lanes{rho[i], rho[i + 1]}, k);
                            dark[i] = v[0], dark[i + 1] = v[1];
                        },
                        [&](int64_t i) { dark[i] = edge_darkness(rho[i], k.clear, k.knee, k.at_knee, k.full); });
                    for (int64_t i = 0; i < n; ++i) {
                        const double dx = static_cast<double>(first + i) - cx;
                        put(line[first + i], dx * dx + dy2, dark[i], solid);
                    }
                }
            });
        };
    });
}

void draw_ring(const Dial& d, const OpenRows& open, const Tables& tables) {
    const double u = d.u;
    const Ramps ramps(tables);
    const double rim = RING_OUTER * u + 0.5;
    // The ring's sky and ground; the card covers the middle, so the ring starts 4 pixels inside
    // the card's edge at every scale.
    const bool has_inner = CARD_EDGE * u - 4 > 0;
    const Disc sky_disc{RING_OUTER, has_inner ? CARD_EDGE * u - 4 : 0.0, std::pow(rim, 2),
                        has_inner ? std::pow(CARD_EDGE * u - 4, 2) : -1.0, rim, 1};
    sky_ground_pass(d, open, ramps, {sky_disc, 0, 0, 150, 150});

    d.masked_line(d.place(-140 * u, 0), d.place(140 * u, 0), 3.2 * u, MARKING, 1, RING_MARK_CLIP * u);

    // Orange index at the ring's top, bevelled on both sides.
    const std::vector<Point> index = {d.design(140, 20.5), d.design(160, 20.5), d.design(157, 33),
                                      d.design(143, 33)};
    fill_polygon(d.px, d.len, d.width, d.height, index, 0xDE8A28, 1);
    const double bevel = safe_min_stroke(1.6 * u, SS_SCALE);
    d.line(index[0], index[3], bevel, 0xFFD9A0, 0.95);
    d.line(index[1], index[2], bevel, 0x7A4A08, 0.9);

    for (const BankMark& m : BANK_MARKS) {
        const double a = m.angle * DEG;
        // Rot(angle)(0, q) = (-q sin a, q cos a), then turned with the ring.
        auto end = [&](double design_y) {
            const double q = (design_y - 150) * u;
            return d.place(-q * std::sin(a), q * std::cos(a));
        };
        d.masked_line(end(m.from_y), end(m.to_y), m.width * u, MARKING, 1, RING_MARK_CLIP * u);
    }

    // Rounded look: darker towards the rim, measured from a point that turns with the ring.
    const Disc shade_disc{RING_OUTER, CARD_EDGE * u, std::pow(RING_OUTER * u, 2), std::pow(CARD_EDGE * u, 2), rim, 1};
    shading_pass(d, open, {shade_disc, 8.04 * u, 136.68 * u, 0.78, 0.94, 82, 158});
}

void draw_card(const Dial& d, const OpenRows& open, const Tables& tables) {
    const double u = d.u, po = d.po;
    const double clip = CARD_EDGE * u;
    // Its edge is soft over two pixels.
    const double edge = clip + 1;
    const Disc sky_disc{CARD_EDGE, 0.0, std::pow(clip + 0.5, 2), -1, edge, 0.5};
    sky_ground_pass(d, open, Ramps(tables), {sky_disc, po, 200, 350, 350});

    d.masked_line(d.place(-200 * u, po), d.place(200 * u, po), 2.4 * u, 0xEBEDF0, 1, clip);

    constexpr double FAINT = 230.0 / 255.0;
    const Point vanish = d.place(0, po);
    for (const Point& e : {Point{-125, 55}, Point{-78, 100}, Point{78, 100}, Point{125, 55}})
        d.masked_line(vanish, d.place(e.x * u, e.y * u + po), 1.35 * u, MARKING, FAINT, clip);

    // Half circle under the middle of the horizon, from its left through the lowest point.
    for (int th = 180; th > 0; th -= 6) {
        const double a0 = th * DEG, a1 = (th - 6) * DEG;
        d.masked_line(d.place(16 * u * std::cos(a0), 16 * u * std::sin(a0) + po),
                      d.place(16 * u * std::cos(a1), 16 * u * std::sin(a1) + po), 1.4 * u, MARKING, FAINT, clip);
    }

    for (const PitchMark& m : PITCH_MARKS)
        d.masked_line(d.design(m.from_x, m.y, po), d.design(m.to_x, m.y, po), m.width * u, MARKING, 1, clip);

    // Numbers turn with the card; one that would reach past the card's edge is left out whole.
    for (const PitchNumber& n : PITCH_NUMBERS) {
        const Point p = d.design(n.x, n.y, po);
        if (distance(p.x - d.cx, p.y - d.cy) >= clip) continue;
        draw_gauge_text(d.px, d.len, d.width, d.height, p.x, p.y, n.text, 14.5 * u, -d.bank_deg, MARKING, true);
    }

    // Within this radius of the centre the shading's distance stays below its clear limit.
    const double clear = (0.68 * 106.08 - 8.16 * std::numbers::sqrt2) * u;
    const Disc shade_disc{CARD_EDGE, clear, clip * clip, -1, edge, 0.5};
    shading_pass(d, open, {shade_disc, 8.16 * u, 106.08 * u, 0.68, 0.9, 71, 148});

    // A glint along the card's upper right edge, strongest in its middle.
    const double glint = safe_min_stroke(1.2 * u, 0.8 * SS_SCALE);
    auto rim = [&](double e_deg) {
        const double e = e_deg * DEG;
        return d.place(clip * std::sin(e), -clip * std::cos(e));
    };
    for (int i = 0; i < 36; ++i) {
        const double e = 55 + 110.0 * i / 36;
        d.line(rim(e), rim(e + 110.0 / 36), glint, 0xE8ECF2,
               std::sin((i + 0.5) * PI / 36) * 230 / 255);
    }
}

void draw_fixed_parts(const Dial& d) {
    const double u = d.u, cx = d.cx, cy = d.cy;
    // Bank index: a triangle outline pointing up at the card's top edge.
    const Point apex{cx, cy - CARD_EDGE * u}, left{cx - 9 * u, cy - 83 * u}, right{cx + 9 * u, cy - 83 * u};
    d.line(apex, left, 3.2 * u, 0xF0A83C, 1);
    d.line(left, right, 3.2 * u, 0xB87820, 1);
    d.line(right, apex, 3.2 * u, 0x8A5A14, 1);

    // Aircraft symbol: shadow, wing bars and centre dot, then a bevel on each wing.
    const double wings[2][2] = {{cx - 56 * u, cx - 18 * u}, {cx + 18 * u, cx + 56 * u}};
    const double sx = 2 * SS_SCALE, sy = 3 * SS_SCALE;
    for (const auto& w : wings) d.line({w[0] + sx, cy + sy}, {w[1] + sx, cy + sy}, 5.2 * u, BLACK, 0.6);
    fill_circle(d.px, d.len, d.width, d.height, cx + sx, cy + sy, 4.5 * u, BLACK, 0.6);
    constexpr uint32_t SYMBOL = 0xE88C26;
    for (const auto& w : wings) d.line({w[0], cy}, {w[1], cy}, 5.2 * u, SYMBOL, 1);
    fill_circle(d.px, d.len, d.width, d.height, cx, cy, 4.5 * u, SYMBOL, 1);
    const double lw = safe_min_stroke(1.1 * u, 0.8 * SS_SCALE);
    const double e = 2.6 * u - lw / 2;
    for (const auto& w : wings) {
        d.line({w[0], cy - e}, {w[1], cy - e}, lw, 0xFFD9A0, 0.95);
        d.line({w[0], cy + e}, {w[1], cy + e}, lw, 0x7A4A08, 0.9);
    }
}

// The pedestal and its shading below the opening: the lower shade over the bottom of the ring,
// three shadow layers and the pedestal itself, blended in that order. They stand still whatever
// the instrument shows, so they are worked out once per place.
StaticLayers make_pedestal(uint64_t width, uint64_t height, double cx, double cy, double u) {
    const double ring = RING_OUTER * u;
    const LayerBox box = layer_box(cx - 120 * u - 1, cy + 58 * u - 1, cx + 120 * u + 1, cy + 105 * u + 1, width, height);
    StaticLayers out(box, 2 + std::size(PEDESTAL_SHADOW), true);
    if (out.layers.empty()) return out;
    const Range all_rows{0, static_cast<int64_t>(height) - 1}, all_cols{0, static_cast<int64_t>(width) - 1};
    const auto rows = [&](double top, double bottom) { return pixel_range(top, bottom, all_rows); };
    const auto cols = [&](double left, double right) { return pixel_range(left, right, all_cols); };
    const auto put = [&](StaticLayers::Layer& layer, int64_t x, int64_t y, uint32_t colour, double coverage) {
        const size_t i = out.at(x, y);
        layer.colours[i] = colour;
        layer.weights[i] = static_cast<uint16_t>(blend_weight(coverage));
    };

    // Lower shade over the bottom of the ring.
    {
        const auto [r0, r1] = rows(cy + 82 * u, cy + 98 * u);
        for (int64_t y = r0; y <= r1; ++y) {
            const double dy = static_cast<double>(y) - cy;
            const double dark = clamp01((static_cast<double>(y) - cy - 82 * u) / (16 * u)) * 179 / 255;
            if (!(dark > 0)) continue;
            const double k = std::sqrt(std::max(ring * ring - dy * dy, 0.0));
            const auto [c0, c1] = cols(std::max(cx - k, cx - 120 * u), std::min(cx + k, cx + 120 * u));
            for (int64_t x = c0; x <= c1; ++x) put(out.layers[0], x, y, BLACK, dark);
        }
    }

    for (size_t l = 0; l < std::size(PEDESTAL_SHADOW); ++l) {
        const ShadowLayer& s = PEDESTAL_SHADOW[l];
        const auto [r0, r1] = rows(cy + (58 + s.dy) * u, cy + (98 + s.dy) * u);
        for (int64_t y = r0; y <= r1; ++y) {
            const double dy = static_cast<double>(y) - cy;
            const double h = dy / u + 150 - s.dy;
            if (h < 208 || h > 248) continue;
            const double half = (pedestal_half_width(h) + s.extra) * u;
            const double mid = cx + s.dx * u;
            const auto [c0, c1] = cols(mid - half, mid + half);
            for (int64_t x = c0; x <= c1; ++x) {
                const double dx = static_cast<double>(x) - cx;
                if (dx * dx + dy * dy > ring * ring) continue;
                const double c = clamp01(half + 0.5 - std::fabs(static_cast<double>(x) - mid)) * s.opacity;
                if (c > 0) put(out.layers[1 + l], x, y, BLACK, c);
            }
        }
    }

    StaticLayers::Layer& body = out.layers.back();
    const auto [r0, r1] = rows(cy + 58 * u, cy + 98 * u);
    for (int64_t y = r0; y <= r1; ++y) {
        const double h = (static_cast<double>(y) - cy) / u + 150;
        if (h < 208 || h > 248) continue;
        const double t = (h - 208) / 40;
        const uint32_t base = t < 0.45 ? mix_colour(0x343532, 0x282826, t / 0.45) : mix_colour(0x282826, 0x1A1B1A, (t - 0.45) / 0.55);
        const double hw = pedestal_half_width(h) * u;
        const auto [c0, c1] = cols(cx - hw, cx + hw);
        for (int64_t x = c0; x <= c1; ++x) {
            const double dx = static_cast<double>(x) - cx;
            const double c = clamp01(hw + 0.5 - std::fabs(dx));
            if (!(c > 0)) continue;
            // A soft sheen left of the middle, fading towards the bottom.
            const double s = 0.55 * std::exp(-std::pow(dx / hw + 0.25, 2) / 0.55) * (1 - 0.6 * t);
            uint32_t colour = mix_colour(base, 0x434440, s);
            if (hw - std::fabs(dx) < 1.6 * u) {
                const double f = clamp01(1 - (hw - std::fabs(dx)) / (1.6 * u));
                colour = dx < 0 ? mix_colour(colour, 0x878A85, 0.75 * f) : mix_colour(colour, 0x0C0D0C, 0.7 * f);
            }
            if (h < 210) colour = mix_colour(colour, 0x9BA09B, 0.55 * clamp01((210 - h) * 0.5));
            put(body, x, y, colour, c);
        }
    }
    return out;
}

void draw_pedestal(const Dial& d) {
    const auto pedestal = static_layers({LAYERS_ATTITUDE_PEDESTAL, {d.cx, d.cy, d.u}, d.width, d.height},
                                        [&] { return make_pedestal(d.width, d.height, d.cx, d.cy, d.u); });
    blend_static_layers(d.px, d.len, d.width, d.height, *pedestal);
}

}  // namespace

std::vector<uint32_t> colour_ramp3(uint32_t c0, uint32_t c1, uint32_t c2) {
    std::vector<uint32_t> out(1024);
    for (int i = 0; i < 1024; ++i) {
        const double t = i / 1023.0;
        out[i] = t < 0.55 ? mix_colour(c0, c1, t / 0.55) : mix_colour(c1, c2, (t - 0.55) / 0.45);
    }
    return out;
}

void draw_line_in_circle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         double cx, double cy, double x0, double y0, double x1, double y1,
                         double line_width, uint32_t colour, double alpha, double clip_radius) {
    if (pixels == nullptr || width == 0) return;
    const double hw = std::isnan(SS_SCALE) ? line_width / 2 : std::max(line_width / 2, SS_SCALE / 2);
    const double g = hw + 1.5;
    const Canvas area(pixels, len, width, height);
    const auto [r0, r1] = area.rows(std::min(y0, y1) - g, std::max(y0, y1) + g);
    const auto [c0, c1] = area.cols(std::min(x0, x1) - g, std::max(x0, x1) + g);
    const double dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
    const double reach = hw + 0.75, clip_reach = clip_radius + 0.75;
    for (int64_t y = r0; y <= r1; ++y) {
        const double fy = static_cast<double>(y);
        // Only columns near the part of the segment within reach of this row, and inside the
        // clip circle's chord, can get any coverage; the rest are not visited.
        int64_t lo = c0, hi = c1;
        if (dy != 0 && std::isfinite(dy)) {
            const double sa = clamp01((fy - reach - 1 - y0) / dy), sb = clamp01((fy + reach + 1 - y0) / dy);
            const double xa = x0 + sa * dx, xb = x0 + sb * dx;
            const auto [a, b] = area.cols(std::min(xa, xb) - reach - 1, std::max(xa, xb) + reach + 1);
            lo = std::max(lo, a), hi = std::min(hi, b);
        }
        const double ry = fy - cy;
        const double chord = std::sqrt(std::max(clip_reach * clip_reach - ry * ry, 0.0)) + 1;
        if (std::isfinite(chord) && std::isfinite(cx)) {
            const auto [a, b] = area.cols(cx - chord, cx + chord);
            lo = std::max(lo, a), hi = std::min(hi, b);
        }
        // Columns well inside the clip circle have a mask of exactly 1.
        const auto mask_of = [&](double fx) { return (clip_reach - distance(fx - cx, ry)) / 1.5; };
        const double inner = clip_reach - 1.5;
        const Range inside = centred_run(lo, hi, cx, std::sqrt(std::max(inner * inner - ry * ry, 0.0)),
                                         [&](int64_t x) { return mask_of(static_cast<double>(x)) >= 1; });
        uint32_t* row = pixels + static_cast<uint64_t>(y) * width;
        const auto one = [&](int64_t x) {
            const double fx = static_cast<double>(x);
            const double mask = x >= inside.lo && x <= inside.hi ? 1.0 : clamp01(mask_of(fx));
            if (!(mask > 0)) return;
            const double s = l2 > 0 ? clamp01(((fx - x0) * dx + (fy - y0) * dy) / l2) : 0.0;
            const double d = distance(fx - (x0 + s * dx), fy - (y0 + s * dy));
            const double line = clamp01((reach - d) / 1.5);
            row[x] = blend_value(row[x], colour, mask * line * alpha);
        };
        // Where the mask is 1, two pixels' coverages at a time: the same steps, lane by lane.
        const auto two = [&](int64_t x) {
            const Lanes line = segment_coverage(column_pair(x), Lanes{fy, fy}, x0, y0, dx, dy, l2, reach);
            row[x] = blend_value(row[x], colour, line[0] * alpha);
            row[x + 1] = blend_value(row[x + 1], colour, line[1] * alpha);
        };
        split_solid(lo, hi, inside, [&](int64_t a, int64_t b, bool solid) {
            if (solid) return in_pairs(a, b, two, one);
            for (int64_t x = a; x <= b; ++x) one(x);
        });
    }
}

void draw_attitude_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             const LayoutRect& rect, const DialPlacement& placement, double pitch,
                             double bank) {
    if (pixels == nullptr || width == 0) return;
    const DialGeometry g = dial_geometry(rect, placement);
    const double u = g.r / DIAL;
    if (!(u > 0) || !std::isfinite(u) || !std::isfinite(g.cx) || !std::isfinite(g.cy)) return;
    // Values that are not numbers show level flight rather than nothing.
    if (!std::isfinite(bank)) bank = 0;
    if (std::isnan(pitch)) pitch = 0;
    const double b = bank * DEG;
    const double po = std::clamp(pitch, -PITCH_STOP_DEG, PITCH_STOP_DEG) * CARD_UNITS_PER_DEG * u;
    const Dial d{Canvas(pixels, len, width, height), g.cx, g.cy, u, std::cos(b), std::sin(b), po, bank};

    static const Tables tables{colour_ramp3(0x5D8AA8, 0x6C99B8, 0x76A3C2), colour_ramp3(0x5F4734, 0x543E2D, 0x453224)};
    const OpenRows open(d, std::max(RING_OUTER, CARD_EDGE));
    draw_ring(d, open, tables);
    draw_card(d, open, tables);
    draw_fixed_parts(d);
    draw_pedestal(d);
}

}  // namespace zarv
