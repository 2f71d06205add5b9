/*
 * Checks the pixels that the drawing routines write into a width x height array of 0xRRGGBB
 * values. Many expected colours come from one rule: coverage times 256, cut to a whole number, is
 * the weight a, and a channel becomes (new * a + old * (256 - a)) >> 8, so half coverage of white
 * on black gives 0x7F. The band and bad-argument tests loop over the table from primitives(),
 * while the polygon and capsule tests recompute whole pictures from a written-out definition. The
 * band and the sampling scale reach the drawers through RENDER_BAND and SS_SCALE, not as
 * arguments, so they must be set before the draw call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "drawing_settings.h"
#include "render/raster.h"

namespace zarv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Stops at the first pixel that differs from fill, so a row counts as untouched only if its whole
// width still holds the value the frame started with.
bool row_untouched(const TestFrame& f, int64_t y, uint32_t fill) {
    for (uint64_t x = 0; x < f.w; ++x)
        if (f.at(x, y) != fill) return false;
    return true;
}

// Each primitive with its numeric arguments in one list, so clipping and bad-input checks run
// over all of them alike. The base arguments draw a large shape across most rows.
struct Primitive {
    std::string name;
    // The order is private to the entry's own lambda, which reads the values by index. A new
    // argument must be added in both places, and the bad-input test then covers it without further
    // change.
    std::vector<double> args;
    std::function<void(TestFrame&, const std::vector<double>&)> draw;
};

// Colours are fixed inside the lambdas because the list holds just the floating-point arguments.
// The shapes are sized for a 200 x 320 frame and cross rows 100 to 227, the band used below; a
// smaller shape could miss the band and fail the test that expects something drawn there.
std::vector<Primitive> primitives() {
    return {
        {"fill_rounded_rect", {20, 40, 150, 250, 30, 0.8},
         [](TestFrame& c, const std::vector<double>& a) {
             fill_rounded_rect(c.data(), c.len(), c.w, c.h, a[0], a[1], a[2], a[3], a[4], 0xFF8000, 0x0080FF, a[5]);
         }},
        {"fill_circle", {100, 160, 130, 1.0},
         [](TestFrame& c, const std::vector<double>& a) {
             fill_circle(c.data(), c.len(), c.w, c.h, a[0], a[1], a[2], 0xFFFFFF, a[3]);
         }},
        {"fill_polygon", {20, 30, 180, 60, 100, 300, 1.0},
         [](TestFrame& c, const std::vector<double>& a) {
             fill_polygon(c.data(), c.len(), c.w, c.h, {{a[0], a[1]}, {a[2], a[3]}, {a[4], a[5]}}, 0xFFFFFF, a[6]);
         }},
        {"draw_line", {10, 20, 190, 300, 6, 0.5},
         [](TestFrame& c, const std::vector<double>& a) {
             draw_line(c.data(), c.len(), c.w, c.h, a[0], a[1], a[2], a[3], a[4], 0xFFFFFF, a[5]);
         }},
        {"draw_ring", {100, 160, 120, 10},
         [](TestFrame& c, const std::vector<double>& a) {
             draw_ring(c.data(), c.len(), c.w, c.h, a[0], a[1], a[2], a[3], 0xFFFFFF);
         }},
        {"fill_rect_aa", {10.5, 30.25, 170, 260},
         [](TestFrame& c, const std::vector<double>& a) {
             fill_rect_aa(c.data(), c.len(), c.w, c.h, a[0], a[1], a[2], a[3], 0xFFFFFF);
         }},
        {"blend_pixel", {50, 0.7},
         [](TestFrame& c, const std::vector<double>& a) {
             // One pixel cannot span the band, so a whole column is drawn, with one extra row
             // above the buffer and one below it to exercise the vertical clip. The column number
             // goes through saturate_i32 because converting NaN or 1e300 straight to an integer is
             // undefined in C++.
             for (int32_t y = -1; y <= static_cast<int32_t>(c.h); ++y)
                 blend_pixel(c.data(), c.len(), c.w, c.h, saturate_i32(a[0]), y, 0xFFFFFF, a[1]);
         }},
    };
}

TEST(BlendPixel, ThresholdsAndClip) {
    struct Case { int32_t x, y; double coverage; uint32_t expected; };
    // Worked through for white on black: 0.9989 * 256 = 255.7, so a = 255 and (255 * 255) >> 8 =
    // 254 = 0xFE. The same sum for 0.999 would also give 254, so the exact store needs a threshold
    // of its own, which lies above 0.9989 and no higher than 0.999.
    const Case cases[] = {
        {5, 5, 0.9989, 0xFEFEFE},        // a = 255 keeps 1/256 of the old value
        {5, 5, 0.999, 0xFFFFFF},         // stored exactly
        {5, 5, 0.5, 0x7F7F7F},
        {5, 5, 1.0 / 256 - 1e-9, 0x000000},  // a = 0
        {5, 5, 0.0, 0x000000},
        {5, 5, kNaN, 0x000000},
        {-1, 5, 1.0, 0x000000},
        {10, 5, 1.0, 0x000000},          // x == width
        {5, 10, 1.0, 0x000000},          // y == height
        {5, -1, 1.0, 0x000000},
    };
    for (const Case& c : cases) {
        TestFrame cv(10, 10, 0);
        blend_pixel(cv.data(), cv.len(), cv.w, cv.h, c.x, c.y, 0xFFFFFF, c.coverage);
        // Positions outside the frame cannot be read back, so they count as 0 here and the scan
        // below does the real check.
        const uint32_t got = (c.x >= 0 && c.x < 10 && c.y >= 0 && c.y < 10) ? cv.at(c.x, c.y) : 0;
        EXPECT_EQ(got, c.expected) << c.x << "," << c.y << " cov " << c.coverage;
        // Finds a write that landed on the wrong pixel. Without a clip on x, the position (10, 5)
        // would be index 60, which is pixel (0, 6), and (-1, 5) would be index 49, which is pixel
        // (9, 4).
        for (uint32_t v : cv.px) EXPECT_TRUE(v == 0 || v == c.expected);
    }
    // The top byte of the colour never reaches the buffer.
    TestFrame cv(4, 4, 0);
    // Full coverage takes the path that stores the colour without blending, so the top byte has to
    // be masked off there as well.
    blend_pixel(cv.data(), cv.len(), cv.w, cv.h, 1, 1, 0xAB123456, 1.0);
    EXPECT_EQ(cv.at(1, 1), 0x123456u);
}

TEST(Band, EveryPrimitiveStaysInsideItsRows) {
    // The tests that change RENDER_BAND or SS_SCALE declare a ThreadSettings before the first
    // assignment. Keep that order in new tests.
    const ThreadSettings keep;
    for (const Primitive& prim : primitives()) {
        TestFrame cv(200, 320, 0);
        RENDER_BAND = {100, 228};
        prim.draw(cv, prim.args);
        bool changed_inside = false;
        for (int64_t y = 0; y < static_cast<int64_t>(cv.h); ++y) {
            const bool untouched = row_untouched(cv, y, 0);
            // The band is half-open: row 227 may change and row 228 may not.
            if (y < 100 || y >= 228)
                EXPECT_TRUE(untouched) << prim.name << " wrote row " << y;
            else
                changed_inside |= !untouched;
        }
        // Without this a primitive that drew nothing at all would pass the row checks.
        EXPECT_TRUE(changed_inside) << prim.name << " drew nothing in the band";
    }
}

TEST(Band, CaptureIgnoresIt) {
    const ThreadSettings keep;
    TestFrame cv(8, 300, 0);
    // Every pixel holds its own index, so a value read back tells where it came from.
    for (size_t i = 0; i < cv.px.size(); ++i) cv.px[i] = static_cast<uint32_t>(i);
    RENDER_BAND = {100, 228};
    // Rows 10 to 250 reach past the band on both sides. Both ends of the region are inclusive,
    // which gives 2 columns and 241 rows, from index 10 * 8 + 1 = 81 to 250 * 8 + 2 = 2002.
    const SavedRegion s = capture_region(cv.data(), cv.len(), cv.w, cv.h, 1, 10, 2, 250);
    ASSERT_EQ(s.pixels.size(), 2u * 241u);
    EXPECT_EQ(s.pixels.front(), cv.at(1, 10));
    EXPECT_EQ(s.pixels.back(), cv.at(2, 250));
}

TEST(CaptureRegion, ClampsAndCopiesRowByRow) {
    struct Case { double x0, y0, x1, y1; int32_t ex0, ey0, ex1, ey1; };
    // Low bounds are raised to 0 and high bounds cut to the last column or row, 9 and 7 here. A
    // low bound beyond the buffer is left alone: x0 = 20 stays 20 while x1 drops to 9, and x1 < x0
    // is what marks the region empty. NaN becomes 0 for all four bounds, which is the single pixel
    // (0, 0), not an empty region.
    const Case cases[] = {
        {2, 3, 4, 5, 2, 3, 4, 5},
        {1.5, 2.5, 3.2, 4.7, 1, 2, 4, 5},         // floor / ceil outward
        {-10, -10, 100, 100, 0, 0, 9, 7},         // clamped to the buffer
        {-kInf, -kInf, kInf, kInf, 0, 0, 9, 7},
        {6, 2, 3, 4, 6, 2, 3, 4},                 // x1 < x0: empty, bounds still clamped
        {kNaN, kNaN, kNaN, kNaN, 0, 0, 0, 0},
        {20, 1, 30, 2, 20, 1, 9, 2},              // entirely right of the buffer
    };
    TestFrame cv(10, 8, 0);
    for (size_t i = 0; i < cv.px.size(); ++i) cv.px[i] = static_cast<uint32_t>(i);
    for (const Case& c : cases) {
        const SavedRegion s = capture_region(cv.data(), cv.len(), cv.w, cv.h, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(s.x0, c.ex0);
        EXPECT_EQ(s.y0, c.ey0);
        EXPECT_EQ(s.x1, c.ex1);
        EXPECT_EQ(s.y1, c.ey1);
        std::vector<uint32_t> expected;
        // The bounds are inclusive, so equal ones still give one row or column. An empty region
        // expects no pixels at all, whatever its row range.
        for (int32_t y = c.ey0; y <= c.ey1 && c.ex1 >= c.ex0; ++y)
            for (int32_t x = c.ex0; x <= c.ex1; ++x) expected.push_back(cv.at(x, y));
        EXPECT_EQ(s.pixels, expected) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

std::vector<Point> star(double cx, double cy, double r) {
    std::vector<Point> pts;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees join every second corner of a regular pentagon, so the outline
        // crosses itself. Starting at -90 degrees puts the first point at the top, since y grows
        // downwards.
        const double a = i * 4.0 * std::numbers::pi / 5.0 - std::numbers::pi / 2.0;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

TEST(FillPolygon, EvenOddStarHasHole) {
    TestFrame cv(120, 120, 0);
    fill_polygon(cv.data(), cv.len(), cv.w, cv.h, star(60, 60, 50), 0xFFFFFF, 1.0);
    EXPECT_EQ(cv.at(60, 60), 0u);           // the doubly covered pentagon
    EXPECT_EQ(cv.at(60, 20), 0xFFFFFFu);    // the top point's arm
    EXPECT_EQ(cv.at(25, 50), 0xFFFFFFu);    // the left arm

    // The line y = 55 meets four edges, at x of about 26.8, 45.4, 74.6 and 93.2. Paired in order
    // they give one span for each side, and the gap between them is the hole around x = 60.
    const std::vector<Span> spans = polygon_row_crossings(star(60, 60, 50), 55);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_LT(spans[0].x1, 60);
    EXPECT_GT(spans[1].x0, 60);
}

TEST(FillPolygon, TooFewPointsOrNoOpacityDrawNothing) {
    const std::vector<std::vector<Point>> polys = {{}, {{5, 5}}, {{0, 0}, {50, 50}}};
    for (const auto& poly : polys) {
        TestFrame cv(60, 60, 0);
        fill_polygon(cv.data(), cv.len(), cv.w, cv.h, poly, 0xFFFFFF, 1.0);
        EXPECT_TRUE(std::all_of(cv.px.begin(), cv.px.end(), [](uint32_t v) { return v == 0; }));
    }
    // NaN belongs with the opacities that draw nothing. It fails every ordered comparison, so a
    // test written as alpha <= 0 would let it through.
    for (const double alpha : {0.0, -1.0, kNaN}) {
        TestFrame cv(60, 60, 0);
        fill_polygon(cv.data(), cv.len(), cv.w, cv.h, {{0, 0}, {50, 0}, {50, 50}}, 0xFFFFFF, alpha);
        EXPECT_TRUE(std::all_of(cv.px.begin(), cv.px.end(), [](uint32_t v) { return v == 0; }));
    }
}

TEST(FillPolygon, SubScanlinesFollowScale) {
    const ThreadSettings keep;
    // Top edge at 4.6: row 5's samples are 4.5625 + k/8 (seven of eight inside) or
    // 4.625 + k/4 (all four inside).
    struct Case { double scale; uint32_t expected; };
    // Seven of eight lines inside give 0.875 * 256 = 224, and (255 * 224) >> 8 = 223 = 0xDF. The
    // switch from eight lines to four happens at exactly 2, and a NaN scale counts as below it.
    const Case cases[] = {
        {1.0, 0xDFDFDF}, {1.99, 0xDFDFDF}, {kNaN, 0xDFDFDF},
        {2.0, 0xFFFFFF}, {3.0, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        TestFrame cv(20, 20, 0);
        SS_SCALE = c.scale;
        fill_polygon(cv.data(), cv.len(), cv.w, cv.h, {{2, 4.6}, {15, 4.6}, {15, 12}, {2, 12}}, 0xFFFFFF, 1.0);
        EXPECT_EQ(cv.at(8, 5), c.expected) << c.scale;
        // Row 8 lies wholly inside the shape, so the number of sample lines must not show there.
        EXPECT_EQ(cv.at(8, 8), 0xFFFFFFu);
    }
}

// The coverage rule written out literally: every span of the row's sample lines, every column.
std::vector<uint32_t> polygon_by_definition(uint64_t w, uint64_t h, const std::vector<Point>& pts, double alpha, int n) {
    std::vector<uint32_t> px(w * h, 0);
    for (uint64_t r = 0; r < h; ++r) {
        std::vector<Span> spans;
        for (int j = 0; j < n; ++j) {
            // Pixel r covers r - 0.5 to r + 0.5, and the n lines sit at the middles of n equal
            // slices. For r = 5 and n = 8 the first line is at 4.5 + 0.5 / 8 = 4.5625.
            const auto line = polygon_row_crossings(pts, r - 0.5 + (j + 0.5) / n);
            spans.insert(spans.end(), line.begin(), line.end());
        }
        for (uint64_t c = 0; c < w; ++c) {
            double sum = 0;
            for (const Span& s : spans)
                sum += std::clamp(std::min(s.x1, c + 0.5) - std::max(s.x0, c - 0.5), 0.0, 1.0) / n;
            // The sum can pass 1 by rounding, hence the min. Going through blend_value keeps the
            // rounding of colours the same as in the drawn picture, so a mismatch points at
            // coverage.
            if (sum > 0) px[r * w + c] = blend_value(0, 0xFFFFFF, std::min(sum, 1.0) * alpha);
        }
    }
    return px;
}

TEST(FillPolygon, MatchesCoverageDefinition) {
    const ThreadSettings keep;
    // Irregular, partly self-intersecting polygons with shallow and steep edges.
    uint32_t seed = 12345;
    // A fixed seed gives the same polygons on every run, and the unsigned arithmetic wraps without
    // undefined behaviour. The low 8 bits are dropped because they repeat after short periods in
    // this kind of generator. Results lie from 0 up to, but not including, range.
    auto next = [&seed](double range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 100000 / 100000.0 * range;
    };
    for (int round = 0; round < 12; ++round) {
        std::vector<Point> pts;
        const int count = 3 + round * 2;
        // Coordinates run from -5 to 65 and from -5 to 45, so points can fall outside the 64 x 44
        // frame and clipping is tested too. Values in braces are evaluated left to right, so x
        // takes the first number and y the second with every compiler.
        for (int i = 0; i < count; ++i) pts.push_back({next(70) - 5, next(50) - 5});
        for (const double scale : {1.0, 2.0}) {
            TestFrame cv(64, 44, 0);
            SS_SCALE = scale;
            fill_polygon(cv.data(), cv.len(), cv.w, cv.h, pts, 0xFFFFFF, 0.8);
            // The last argument must follow the rule in SubScanlinesFollowScale: eight lines below
            // scale 2, four from there on.
            EXPECT_EQ(cv.px, polygon_by_definition(64, 44, pts, 0.8, scale < 2 ? 8 : 4)) << "round " << round;
        }
    }
}

TEST(PolygonRowCrossings, Rules) {
    // A vertex on the line counts once; horizontal edges never cross.
    const std::vector<Point> diamond = {{10, 0}, {20, 10}, {10, 20}, {0, 10}};
    // The line passes through the corners (20, 10) and (0, 10), where two edges meet each.
    // Counting both edges would give four crossings and two spans of no width in place of the one
    // from 0 to 20.
    auto spans = polygon_row_crossings(diamond, 10);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_DOUBLE_EQ(spans[0].x0, 0);
    EXPECT_DOUBLE_EQ(spans[0].x1, 20);
    EXPECT_TRUE(polygon_row_crossings({{0, 5}, {10, 5}, {10, 5}}, 5).empty());
    EXPECT_TRUE(polygon_row_crossings({}, 0).empty());

    // A comb with 30 teeth: more crossings than the small-list sort handles, given in
    // descending order by the point sequence.
    std::vector<Point> comb;
    // Each tooth adds a vertical edge at 10i + 8 and one at 10i + 2, both crossing y = 10, so
    // there are 60 crossings. They arrive as 298, 292, 288, 282 and so on downwards.
    for (int i = 29; i >= 0; --i) {
        comb.push_back({i * 10.0 + 8, 0});
        comb.push_back({i * 10.0 + 8, 20});
        comb.push_back({i * 10.0 + 2, 20});
        comb.push_back({i * 10.0 + 2, 0});
    }
    // Closes the outline above the teeth, at y = -5, so that the closing edges do not cross the
    // tested line.
    comb.push_back({0, -5});
    comb.push_back({300, -5});
    spans = polygon_row_crossings(comb, 10);
    ASSERT_EQ(spans.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        EXPECT_DOUBLE_EQ(spans[i].x0, i * 10.0 + 2);
        EXPECT_DOUBLE_EQ(spans[i].x1, i * 10.0 + 8);
    }

    // Points that are not numbers only lose their own edges; the list stays ordered.
    comb[7].x = kNaN;
    comb[40].y = kNaN;
    spans = polygon_row_crossings(comb, 10);
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_LE(spans[i].x0, spans[i].x1);
        if (i > 0) {
            EXPECT_LE(spans[i - 1].x1, spans[i].x0);
        }
    }
}

TEST(DrawLine, HalfWidthAndOpacity) {
    const ThreadSettings keep;
    // White on black across a horizontal line at y = 10; the pixel `off` rows below it shows
    // the coverage. hw + 0.75 - off over 1.5, times the strengthened opacity.
    struct Case { double scale, width, alpha; int off; uint32_t expected; };
    const Case cases[] = {
        {1, 2, 0.5, 0, 0xFBFBFB},    // hw 1, t 6: 1 - 0.5^6 = 0.984375, a = 252
        {1, 1, 0.3, 0, 0xA1A1A1},    // hw 0.5, t 4: 0.7599 x 1.25 / 1.5, a = 162
        {1, 1.5, 0.3, 0, 0xD3D3D3},  // hw 0.75, t 5: 1 - 0.7^5, a = 212
        {1, 2, 1.0, 0, 0xFFFFFF},
        {2, 0.2, 1.0, 1, 0x7F7F7F},  // raised to hw 1: 0.75 / 1.5
        {1, 0.2, 1.0, 1, 0x292929},  // raised to hw 0.5: 0.25 / 1.5
        {kNaN, 0.2, 1.0, 1, 0x000000},  // stays at hw 0.1
        {kNaN, 0.2, 1.0, 0, 0x909090},  // 0.85 / 1.5
    };
    // The stroke runs from x = 5 to 35, so at x = 20 the round ends play no part and the distance
    // to the segment is just the row offset.
    for (const Case& c : cases) {
        TestFrame cv(40, 30, 0);
        SS_SCALE = c.scale;
        draw_line(cv.data(), cv.len(), cv.w, cv.h, 5, 10, 35, 10, c.width, 0xFFFFFF, c.alpha);
        EXPECT_EQ(cv.at(20, 10 + c.off), c.expected) << c.scale << " " << c.width << " " << c.alpha;
    }
}

// The segment has no direction, and projecting a pixel onto it would divide 0 by 0. The half
// widths start at 0.5 so that the minimum stroke width does not enlarge the line against the disc.
TEST(DrawLine, ZeroLengthIsADisc) {
    for (const double hw : {0.5, 3.0, 7.25}) {
        TestFrame line(40, 40, 0), disc(40, 40, 0);
        draw_line(line.data(), line.len(), line.w, line.h, 20.3, 19.6, 20.3, 19.6, hw * 2, 0xFFFFFF, 1.0);
        fill_circle(disc.data(), disc.len(), disc.w, disc.h, 20.3, 19.6, hw, 0xFFFFFF, 1.0);
        EXPECT_EQ(line.px, disc.px) << hw;
        // Keeps the comparison from passing on two blank pictures.
        EXPECT_NE(line.at(20, 20), 0u);
    }
}

TEST(DrawLine, MatchesCapsuleDefinition) {
    // Every pixel of the buffer against the distance to the segment, for shallow, steep,
    // reversed and axis-parallel strokes; no pixel the stroke reaches may be skipped.
    struct Case { double x0, y0, x1, y1, width, alpha; };
    const Case cases[] = {
        {3, 10, 60, 55, 5, 1.0},   {10, 3, 55, 60, 5, 1.0},  {60, 55, 3, 10, 2.5, 0.6},
        {2, 30, 62, 33.5, 9, 1.0}, {31.5, 2, 30, 62, 1, 0.4}, {5, 20, 58, 20, 3, 1.0},
        {20, 5, 20, 58, 0.5, 1.0}, {-20, -40, 90, 100, 12, 0.8},
    };
    for (const Case& c : cases) {
        TestFrame cv(64, 64, 0);
        draw_line(cv.data(), cv.len(), cv.w, cv.h, c.x0, c.y0, c.x1, c.y1, c.width, 0xFFFFFF, c.alpha);
        // The minimum of 0.5 is the one that applies at scale 1; at scale 2 it would be 1. This
        // test does not set SS_SCALE, so the thin strokes here would fail if another test left it
        // at 2.
        const double hw = std::max(c.width / 2, 0.5);
        // The exponent grows with the stroke and is held between 1 and 12. Width 1 at opacity 0.4
        // gives 4 * 0.5 + 2 = 4, so 1 - 0.6^4 = 0.8704; width 12 would give 26 and is held at 12.
        const double m = c.alpha >= 0.999 ? 1.0 : 1 - std::pow(1 - c.alpha, std::clamp(4 * hw + 2, 1.0, 12.0));
        const double dx = c.x1 - c.x0, dy = c.y1 - c.y0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // s is the position of the nearest point along the segment. Clamping it to 0..1
                // makes pixels beyond an end measure to the endpoint, which rounds the ends. The
                // division needs a segment with length, as every case above has.
                const double s = std::clamp(((x - c.x0) * dx + (y - c.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                const double ex = x - (c.x0 + s * dx), ey = y - (c.y0 + s * dy);
                const double d = std::sqrt(ex * ex + ey * ey);
                const double cov = std::clamp((hw + 0.75 - d) / 1.5, 0.0, 1.0) * m;
                // ASSERT stops at the first wrong pixel, so one bad stroke does not print
                // thousands of failures.
                ASSERT_EQ(cv.at(x, y), blend_value(0, 0xFFFFFF, cov)) << c.x0 << "," << c.y0 << " at " << x << "," << y;
            }
        }
    }
}

TEST(DrawLine, SteepAndLongStrokesAreSymmetric) {
    // A diagonal stroke mirrored about the buffer's diagonal gives the mirrored picture; the
    // per-row column narrowing must not cut either one.
    TestFrame a(64, 64, 0), b(64, 64, 0);
    draw_line(a.data(), a.len(), a.w, a.h, 3, 10, 60, 55, 5, 0xFFFFFF, 1.0);
    draw_line(b.data(), b.len(), b.w, b.h, 10, 3, 55, 60, 5, 0xFFFFFF, 1.0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(a.at(x, y), b.at(y, x)) << x << "," << y;
}

TEST(DrawRing, CoverageProfile) {
    struct Case { double r, width; int dx; uint32_t expected; };
    // The ring reaches from r - width / 2, but not below 0, to r + width / 2. Radius 10 and width
    // 2 give edges at 9 and 11; radius 2 and width 6 give 0 and 5, so there is no hole. A pixel
    // centred on an edge is half covered.
    const Case cases[] = {
        {2, 6, 0, 0x7F7F7F},    // disc, yet the inner term at radius 0 takes half the centre
        {2, 6, 2, 0xFFFFFF},
        {2, 6, 5, 0x7F7F7F},    // outer edge, 1 pixel soft
        {10, 2, 10, 0xFFFFFF},
        {10, 2, 0, 0x000000},   // the hole
        {10, 2, 5, 0x000000},
        {10, 2, 9, 0x7F7F7F},   // inner edge
    };
    for (const Case& c : cases) {
        TestFrame cv(40, 40, 0);
        draw_ring(cv.data(), cv.len(), cv.w, cv.h, 20, 20, c.r, c.width, 0xFFFFFF);
        EXPECT_EQ(cv.at(20 + c.dx, 20), c.expected) << c.r << " " << c.width << " " << c.dx;
    }
}

TEST(FillCircle, SoftEdge) {
    struct Case { int dx; uint32_t expected; };
    const Case cases[] = {{0, 0xFFFFFF}, {9, 0xFFFFFF}, {10, 0x7F7F7F}, {11, 0x000000}, {12, 0x000000}};
    for (const Case& c : cases) {
        TestFrame cv(40, 40, 0);
        fill_circle(cv.data(), cv.len(), cv.w, cv.h, 20, 20, 10, 0xFFFFFF, 1.0);
        EXPECT_EQ(cv.at(20 + c.dx, 20), c.expected) << c.dx;
        EXPECT_EQ(cv.at(20, 20 + c.dx), c.expected) << c.dx;
    }
    TestFrame cv(40, 40, 0);
    // Opacity multiplies coverage before the weight is taken. On the edge 0.5 * 0.5 = 0.25, so a =
    // 64 and (255 * 64) >> 8 = 63 = 0x3F.
    fill_circle(cv.data(), cv.len(), cv.w, cv.h, 20, 20, 10, 0xFFFFFF, 0.5);
    EXPECT_EQ(cv.at(20, 20), 0x7F7F7Fu);
    EXPECT_EQ(cv.at(30, 20), 0x3F3F3Fu);
}

TEST(FillRoundedRect, GradientRows) {
    // Red at the top, blue at the bottom; the edge rows are half covered.
    struct Case { int row; uint32_t expected; };
    // The rectangle spans y = 10 to 50, and the colour is mixed by (row - 10) / 40. Row 20 is a
    // quarter of the way: red 255 * 0.75 = 191 = 0xBF, blue 255 * 0.25 = 63 = 0x3F. Rows 10 and 50
    // are cut through the middle, so their pure colour is halved to 0x7F.
    const Case cases[] = {
        {10, 0x7F0000}, {20, 0xBF003F}, {30, 0x7F007F}, {40, 0x3F00BF}, {50, 0x00007F}, {9, 0}, {51, 0},
    };
    TestFrame cv(60, 60, 0);
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, 10, 10, 40, 40, 0, 0xFF0000, 0x0000FF, 1.0);
    for (const Case& c : cases) EXPECT_EQ(cv.at(30, c.row), c.expected) << c.row;
}

TEST(FillRoundedRect, RadiusClamped) {
    auto draw = [](double radius) {
        TestFrame cv(80, 40, 0);
        fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, 10.5, 10.25, 60, 20, radius, 0xFFFFFF, 0xFFFFFF, 1.0);
        return cv.px;
    };
    // 10 is half the shorter side, the largest radius that fits, and larger values must give the
    // same picture. Radius 9 must differ, which shows that the radius has an effect at all.
    const auto stadium = draw(10);
    EXPECT_EQ(draw(1000), stadium);
    EXPECT_EQ(draw(kInf), stadium);
    EXPECT_NE(draw(9), stadium);

    // Without a radius it is the plain rectangle with exact edge coverage.
    TestFrame plain(80, 40, 0);
    fill_rect_aa(plain.data(), plain.len(), plain.w, plain.h, 10.5, 10.25, 60, 20, 0xFFFFFF);
    for (const double r : {0.0, -5.0, kNaN, -kInf}) EXPECT_EQ(draw(r), plain.px) << r;
    // Column 10 covers 9.5 to 10.5 and the shape starts at 10.5, so nothing of it is inside. The
    // top at 10.25 leaves 0.25 of row 10, and the bottom at 30.25 takes 0.75 of row 30.
    EXPECT_EQ(plain.at(10, 20), 0x000000u);   // the left edge falls on a pixel boundary
    EXPECT_EQ(plain.at(11, 10), 0x3F3F3Fu);   // a quarter of the top row
    EXPECT_EQ(plain.at(70, 30), 0xBFBFBFu);   // three quarters of the bottom row
}

TEST(FillRoundedRect, NarrowSpanBlendsEdgeTwice) {
    // Narrower than a pixel: the left and the right edge column are the same pixel.
    TestFrame cv(10, 10, 0);
    // The span runs from 4.6 to 5.2, all within pixel 5, which covers 4.5 to 5.5.
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, 4.6, 2, 0.6, 6, 0, 0xFFFFFF, 0xFFFFFF, 1.0);
    // e = 0.7 twice (a = 179): 178, then (255 * 179 + 178 * 77) >> 8 = 231.
    EXPECT_EQ(cv.at(5, 5), 0xE7E7E7u);
}

TEST(FillRectAa, ExactArea) {
    struct Case { int x, y; uint32_t expected; };
    // The rectangle covers x from 2 to 7.25 and y from 3 to 7. The corner pixel (2, 3) is half
    // inside both ways, 0.5 * 0.5 = 0.25, giving 0x3F; column 7 is 0.75 inside, giving 0xBF.
    const Case cases[] = {{2, 3, 0x3F3F3F}, {3, 3, 0x7F7F7F}, {3, 4, 0xFFFFFF}, {1, 4, 0}, {7, 4, 0xBFBFBF}};
    TestFrame cv(12, 12, 0);
    fill_rect_aa(cv.data(), cv.len(), cv.w, cv.h, 2, 3, 5.25, 4, 0xFFFFFF);
    for (const Case& c : cases) EXPECT_EQ(cv.at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(PathArcTo, HalfCircleBothWays) {
    struct Case { bool sweep; double mid_y; };
    for (const Case c : {Case{true, -5}, Case{false, 5}}) {
        // The arc starts at the path's last point, so the path must already hold one. The call
        // appends ten points and leaves the start in place, which makes eleven, with index 5
        // halfway along the arc.
        std::vector<Point> path = {{0, 0}};
        path_arc_to(path, 10, 0, 5, c.sweep);
        ASSERT_EQ(path.size(), 11u);
        EXPECT_NEAR(path[5].x, 5, 1e-9);
        EXPECT_NEAR(path[5].y, c.mid_y, 1e-9);
        EXPECT_NEAR(path[10].x, 10, 1e-9);
        EXPECT_NEAR(path[10].y, 0, 1e-9);
        for (size_t i = 1; i < path.size(); ++i) {
            EXPECT_NEAR(std::hypot(path[i].x - 5, path[i].y), 5, 1e-9);
            // The product is positive when a point lies on the same side as the arc's middle. The
            // tolerance is for the last point, whose y is 0 but for rounding.
            EXPECT_GE(path[i].y * c.mid_y, -1e-9) << "point " << i << " on the wrong side";
        }
    }
}

TEST(PathArcTo, ShortArcAndDegenerateCases) {
    // A quarter circle of radius 10 from (0, 0) to (10, 10): the short arc, centre by sweep.
    struct Case { bool sweep; double cx, cy; };
    // The chord is about 14.14 long, which at radius 10 spans 90 degrees. Two circles of that
    // radius pass through both ends, and sweep picks which centre is used.
    for (const Case c : {Case{true, 0, 10}, Case{false, 10, 0}}) {
        std::vector<Point> path = {{0, 0}};
        path_arc_to(path, 10, 10, 10, c.sweep);
        ASSERT_EQ(path.size(), 11u);
        for (size_t i = 1; i < path.size(); ++i)
            EXPECT_NEAR(std::hypot(path[i].x - c.cx, path[i].y - c.cy), 10, 1e-9) << c.sweep;
    }

    // With no point to start from, nothing is appended, not even the end point.
    std::vector<Point> empty;
    path_arc_to(empty, 1, 1, 1, true);
    EXPECT_TRUE(empty.empty());

    // An arc that ends where it starts still appends its ten points, all exact copies. A chord of
    // length 0 must not turn them into NaN.
    std::vector<Point> same = {{3, 4}};
    path_arc_to(same, 3, 4, 2, false);
    ASSERT_EQ(same.size(), 11u);
    for (const Point& p : same) EXPECT_TRUE(p.x == 3 && p.y == 4);
}

TEST(BadInput, EveryArgumentEveryPrimitive) {
    const ThreadSettings keep;
    // Each argument in turn replaced by a value that is not a number, infinite or huge: the
    // call returns, and the band still holds.
    const double bad[] = {kNaN, kInf, -kInf, 1e300, -1e300, 3e9, -3e9};
    for (const Primitive& prim : primitives()) {
        for (size_t i = 0; i < prim.args.size(); ++i) {
            for (const double v : bad) {
                TestFrame cv(200, 320, 0);
                RENDER_BAND = {100, 228};
                std::vector<double> args = prim.args;
                args[i] = v;
                prim.draw(cv, args);
                // These are the rows just outside the band and the first and last of the buffer.
                // What appears inside the band is left open, since a bad argument may still draw
                // something.
                for (int64_t y : {0, 99, 228, 319}) EXPECT_TRUE(row_untouched(cv, y, 0)) << prim.name << " arg " << i << " = " << v;
            }
        }
    }
}

TEST(BadInput, PolygonsAndScale) {
    const ThreadSettings keep;
    std::vector<Point> comb;
    for (int i = 0; i < 40; ++i) {
        comb.push_back({i * 5.0, 0});
        comb.push_back({i * 5.0 + 2, i % 3 == 0 ? kNaN : 300.0});
    }
    comb[11] = {kInf, kInf};
    comb[12] = {-kInf, 50};
    // The loop has no expectations; it passes when the calls return with these scales and points.
    // In the comb every third tooth has a NaN tip, and two neighbouring points are infinite.
    for (const double scale : {kNaN, kInf, -kInf, 0.0, -1.0}) {
        TestFrame cv(200, 320, 0);
        SS_SCALE = scale;
        fill_polygon(cv.data(), cv.len(), cv.w, cv.h, comb, 0xFFFFFF, 1.0);
        fill_polygon(cv.data(), cv.len(), cv.w, cv.h, {{kNaN, kNaN}, {kNaN, 1}, {1, kNaN}}, 0xFFFFFF, 1.0);
        draw_line(cv.data(), cv.len(), cv.w, cv.h, 0, 0, 100, 100, 1, 0xFFFFFF, 0.5);
    }
    std::vector<Point> path = {{kNaN, 0}};
    path_arc_to(path, 10, 0, kInf, true);
    path_arc_to(path, kInf, -kInf, 5, false);
    // One starting point and ten from each call: the number of points does not depend on the
    // values, even when no arc can be worked out.
    EXPECT_EQ(path.size(), 21u);
}

TEST(BadInput, BufferShorterThanItsSize) {
    // A pixel count below width x height limits the rows rather than overrunning the array.
    std::vector<uint32_t> px(10 * 5 + 3, 0);
    // The farthest pixel centre is about 7.1 from (5, 5), so radius 20 covers the whole 10 x 10
    // area, and a pixel left at 0 was cut by the row limit, not by the circle.
    fill_circle(px.data(), px.size(), 10, 10, 5, 5, 20, 0xFFFFFF, 1.0);
    for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i], i < 50 ? 0xFFFFFFu : 0u) << i;
    const SavedRegion s = capture_region(px.data(), px.size(), 10, 10, 0, 0, 9, 9);
    EXPECT_EQ(s.y1, 4);
    EXPECT_EQ(s.pixels.size(), 50u);
    // A null array of size 0 and a width of 0 must both return without drawing. Working out the
    // rows as pixel count over width would divide by zero in either call.
    fill_circle(nullptr, 0, 0, 0, 5, 5, 20, 0xFFFFFF, 1.0);
    fill_circle(px.data(), px.size(), 0, 10, 5, 5, 20, 0xFFFFFF, 1.0);
}

}  // namespace
}  // namespace zarv
