#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "panel/instrument_frame.h"
#include "panel/nav_parts.h"
#include "panel/vor_indicator.h"

namespace zarv {
namespace {

constexpr uint32_t GROUND = 0x303030;
constexpr uint32_t CREAM = 0xE0DCCF;
constexpr uint32_t METAL = 0xC9C2AE;

// A square rect puts the centre on a whole pixel: C = (200, 200), R = 160.
const LayoutRect RECT{0, 0, 400, 400};
const DialPlacement PLACE{0.5, 0.5, 0.4};
constexpr double CX = 200, CY = 200, R = 160;

struct Vor {
    double course = 0, deviation = 0, glideslope = 0, tofrom = 0;
};

// The instrument as the panel shows it: the face from the background, the moving parts over it.
void draw_vor(TestFrame& f, double course, double deviation, double glideslope, std::string_view label,
              double tofrom) {
    draw_vor_face(f.data(), f.len(), f.w, f.h, RECT, PLACE, label);
    draw_vor_indicator(f.data(), f.len(), f.w, f.h, RECT, PLACE, course, deviation, glideslope, tofrom);
}

std::vector<uint32_t> draw(const Vor& v) {
    return draw_whole(400, 400, GROUND, [&](TestFrame& f) {
        draw_vor(f, v.course, v.deviation, v.glideslope, "VOR 1", v.tofrom);
    });
}

uint32_t pixel(const std::vector<uint32_t>& px, Point p) {
    return px[static_cast<size_t>(std::lround(p.y)) * 400 + static_cast<size_t>(std::lround(p.x))];
}

TEST(VorIndicator, CardTurnsSoTheCourseStandsUnderTheIndex) {
    // Between 0.76 R and 0.79 R only the long marks (every 30 degrees) reach; the north mark
    // must sit at the angle -course, and no mark 15 degrees beside it.
    struct Case {
        double course, north_angle;
    };
    for (const Case c : {Case{0, 0}, Case{90, -90}, Case{-90, 90}, Case{450, -90}, Case{33, -33},
                         Case{359, 1}}) {
        const auto px = draw({c.course, 1, 1, 0});
        EXPECT_EQ(pixel(px, dial_point(CX, CY, c.north_angle, 0.775 * R)), CREAM) << c.course;
        EXPECT_NE(pixel(px, dial_point(CX, CY, c.north_angle + 15, 0.775 * R)), CREAM) << c.course;
    }
    EXPECT_EQ(draw({-90, 0, 0, 0}), draw({270, 0, 0, 0}));
    EXPECT_EQ(draw({725, 0.3, 0, 0}), draw({5, 0.3, 0, 0}));
}

TEST(VorIndicator, NeedlesKeepTheirLengthAndClampAtFullScale) {
    const double L = 1.04 * R;
    struct Case {
        double value, end_offset;  // sideways offset of the free end, pixels
    };
    for (const Case c : {Case{0, 0}, Case{1, 0.44 * R}, Case{5, 0.44 * R}, Case{-1, -0.44 * R},
                         Case{-0.5, -0.22 * R}}) {
        const double along = std::sqrt(L * L - c.end_offset * c.end_offset);
        {
            // Deviation needle, hinged above the dial, positive to the right.
            const auto px = draw({0, c.value, 1, 0});
            const Point end{CX + c.end_offset, CY - 0.52 * R + along};
            EXPECT_EQ(pixel(px, end), METAL) << "deviation " << c.value;
            // Nothing of it beyond its end.
            const double ux = c.end_offset / L, uy = along / L;
            EXPECT_NE(pixel(px, {end.x + 6 * ux, end.y + 6 * uy}), METAL) << "deviation " << c.value;
        }
        {
            // Glideslope needle, hinged left of the dial, positive downwards.
            const auto px = draw({0, 1, c.value, 0});
            const Point end{CX - 0.52 * R + along, CY + c.end_offset};
            EXPECT_EQ(pixel(px, end), METAL) << "glideslope " << c.value;
            const double ux = along / L, uy = c.end_offset / L;
            EXPECT_NE(pixel(px, {end.x + 6 * ux, end.y + 6 * uy}), METAL) << "glideslope " << c.value;
        }
    }
}

TEST(VorIndicator, TofromDrumIsCyclicOverItsThreeCells) {
    EXPECT_EQ(draw({0, 0, 0, 0}), draw({0, 0, 0, 3}));
    EXPECT_EQ(draw({0, 0, 0, 2}), draw({0, 0, 0, -1}));
    EXPECT_NE(draw({0, 0, 0, 0}), draw({0, 0, 0, 1}));
    EXPECT_NE(draw({0, 0, 0, 1}), draw({0, 0, 0, 2}));
    // Half way the drum shows parts of both cells, a picture of its own.
    const auto half = draw({0, 0, 0, 0.5});
    EXPECT_NE(half, draw({0, 0, 0, 0}));
    EXPECT_NE(half, draw({0, 0, 0, 1}));
    // The OFF cell is striped orange and white: somewhere in the window there is orange.
    const auto off = draw({0, 0, 0, 2});
    const WindowSize win = nav_flag_window_size(400);
    bool orange = false;
    for (double x = CX + 0.31 * R - win.w / 3; x < CX + 0.31 * R + win.w / 3; x += 1) {
        orange = orange || orange_ish(pixel(off, {x, CY - 0.1985 * R}));
    }
    EXPECT_TRUE(orange);
}

TEST(VorIndicator, FaceIsShadedAndStopsAtItsEdge) {
    // Needles swung away from the centre: the face shows at the centre with no rim darkening.
    const auto px = draw({0, 1, 1, 0});
    EXPECT_EQ(pixel(px, {CX, CY}), 0x1A1B1Eu);
    // The rim is darker towards the top than at the side (both at 0.7 R, clear of all marks).
    EXPECT_LT(brightness(pixel(px, dial_point(CX, CY, 30, 0.7 * R))),
              brightness(pixel(px, dial_point(CX, CY, 90, 0.7 * R))));
    // Just outside the face and inside the card marks the panel is untouched.
    EXPECT_EQ(pixel(px, {CX, CY + 118}), GROUND);
}

TEST(VorIndicator, LabelStandsAtTheLowerRight) {
    // The two instruments differ only in their label, and only around its place.
    const auto vor1 = draw_whole(400, 400, GROUND, [&](TestFrame& f) {
        draw_vor(f, 20, 0.2, 0.1, "VOR 1", 0);
    });
    const auto vor2 = draw_whole(400, 400, GROUND, [&](TestFrame& f) {
        draw_vor(f, 20, 0.2, 0.1, "VOR 2", 0);
    });
    int differing = 0;
    for (size_t i = 0; i < vor1.size(); ++i) {
        if (vor1[i] == vor2[i]) continue;
        ++differing;
        const double x = static_cast<double>(i % 400), y = static_cast<double>(i / 400);
        EXPECT_LT(std::abs(x - (CX + 0.36 * R)), 0.2 * R) << x << "," << y;
        EXPECT_LT(std::abs(y - (CY + 0.43 * R)), 0.08 * R) << x << "," << y;
    }
    EXPECT_GT(differing, 10);
}

TEST(VorIndicator, BandsGiveTheSamePictureAsOnePass) {
    const auto d = [](TestFrame& f) {
        draw_vor(f, 47, 0.4, -0.7, "VOR 2", 0.6);
    };
    EXPECT_EQ(draw_in_bands(400, 400, GROUND, 128, d), draw_whole(400, 400, GROUND, d));
    EXPECT_EQ(draw_in_bands(400, 400, GROUND, 37, d), draw_whole(400, 400, GROUND, d));
}

TEST(VorIndicator, ValuesThatAreNotNumbersDoNotStopTheDrawing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto px = draw({nan, nan, nan, nan});
    EXPECT_NE(px, std::vector<uint32_t>(400 * 400, GROUND));
}

TEST(VorDetail, LitEdgeFacesUpAndLeftWhicheverWayTheBarRuns) {
    ThreadSettings keep;
    SS_SCALE = 1;
    struct Case {
        Point a, b;
        Point lit, shaded;  // a pixel on each edge
    };
    // A 10-pixel bar: its edges are 2.2 pixels wide along its outer sides.
    for (const Case c : {Case{{20, 50}, {80, 50}, {50, 46}, {50, 54}},
                         Case{{80, 50}, {20, 50}, {50, 46}, {50, 54}},
                         Case{{50, 20}, {50, 80}, {46, 50}, {54, 50}},
                         Case{{50, 80}, {50, 20}, {46, 50}, {54, 50}}}) {
        TestFrame f(100, 100, GROUND);
        draw_vor_detail(f.data(), f.len(), f.w, f.h, c.a.x, c.a.y, c.b.x, c.b.y, 10);
        EXPECT_GT(brightness(f.at(c.lit.x, c.lit.y)), brightness(METAL)) << c.a.x << "," << c.a.y;
        EXPECT_LT(brightness(f.at(c.shaded.x, c.shaded.y)), brightness(METAL)) << c.a.x << "," << c.a.y;
    }
}

TEST(VorDetail, ABarOfNoLengthIsARoundKnobWithItsShadow) {
    ThreadSettings keep;
    SS_SCALE = 2;
    TestFrame f(100, 100, GROUND);
    draw_vor_detail(f.data(), f.len(), f.w, f.h, 50, 50, 50, 50, 12);
    EXPECT_EQ(f.at(50, 50), METAL);
    EXPECT_EQ(f.at(50, 44 + 1), METAL);
    // The shadow shows beyond the knob, 3 right and 4 down.
    EXPECT_LT(brightness(f.at(58, 58)), brightness(GROUND));
    EXPECT_EQ(f.at(40, 40), GROUND);
}

}  // namespace
}  // namespace zarv
