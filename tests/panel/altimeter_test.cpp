#include "panel/altimeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/instrument_frame.h"

namespace zarv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void draw(DialFrame& f, double altitude, double baro) {
    draw_altimeter(f.data(), f.len(), f.w, f.h, f.rect, f.layout, altitude, baro);
}

TEST(Altimeter, HandAnglesForATableOfAltitudes) {
    struct Case {
        double ft;
        double hundreds, thousands, ten_thousands;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {2180, 64.8, 78.48, 7.848},
        {-50, 342, 358.2, 359.82},
        {-1000, 0, 324, 356.4},
        {99999, 359.64, 359.964, 359.9964},
        {100000, 0, 0, 0},
        {123456, 164.16, 124.416, 84.4416},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(altimeter_hand_angle(c.ft, 1000), c.hundreds, 1e-9) << c.ft;
        EXPECT_NEAR(altimeter_hand_angle(c.ft, 10000), c.thousands, 1e-9) << c.ft;
        EXPECT_NEAR(altimeter_hand_angle(c.ft, 100000), c.ten_thousands, 1e-9) << c.ft;
    }
    // A remainder too small to show stays inside [0, 360).
    EXPECT_LT(altimeter_hand_angle(-1e-20, 1000), 360);
    EXPECT_TRUE(std::isnan(altimeter_hand_angle(kNaN, 1000)));
    EXPECT_TRUE(std::isnan(altimeter_hand_angle(kInf, 1000)));
}

TEST(Altimeter, SettingDrumsForATableOfSettings) {
    struct Case {
        double inhg;
        int64_t whole;
        int hundredths;
        double hundredths_roll, whole_roll;
    };
    const Case cases[] = {
        {29.92, 29, 92, 0, 0},
        // Half a hundredth: the drum has rolled half way from 92 to 93.
        {29.925, 29, 93, -0.5, 0.01123046875},
        {29.93, 29, 93, 0, 0.04296875},
        // The integer drum rolls only above .92, half way at .96.
        {29.96, 29, 96, 0, 0.5},
        {29.99, 29, 99, 0, 0.95703125},
        {28.10, 28, 10, 0, 0},
        {31.00, 31, 0, 0, 0},
        {-5.0, -5, 0, 0, 0},
        {-0.25, -1, 75, 0, 0},
    };
    for (const Case& c : cases) {
        const BaroDrums d = baro_drums(c.inhg);
        EXPECT_TRUE(d.shown) << c.inhg;
        EXPECT_EQ(d.whole, c.whole) << c.inhg;
        EXPECT_EQ(d.hundredths, c.hundredths) << c.inhg;
        EXPECT_NEAR(d.hundredths_roll, c.hundredths_roll, 1e-6) << c.inhg;
        EXPECT_NEAR(d.whole_roll, c.whole_roll, 1e-4) << c.inhg;
    }
    for (double bad : {kNaN, kInf, -kInf}) EXPECT_FALSE(baro_drums(bad).shown);
    // Far outside any real range the drums still read something in range.
    for (double huge : {1e12, -1e12, 3e9}) {
        const BaroDrums d = baro_drums(huge);
        EXPECT_GE(d.hundredths, 0);
        EXPECT_LE(d.hundredths, 99);
    }
}

TEST(Altimeter, WindowOutlineRunsRoundInOrder) {
    // In a dial of r = 280 / 0.58 one design unit is one pixel; the window's centre (140, 100)
    // then sits at (1000 + 280, 1000 + 0.04 r).
    const double r = 280 / 0.58, cx = 1000, cy = 1000;
    const double ox = cx + 280 - 140, oy = cy + 0.04 * r - 100;
    for (double inset : {0.0, 1.3, 5.0}) {
        const auto pts = kollsman_window_outline(cx, cy, r, inset);
        ASSERT_EQ(pts.size(), 53u);
        auto design = [&](size_t i) { return Point{pts[i].x - ox, pts[i].y - oy}; };
        // Ends of the two curves.
        EXPECT_NEAR(design(0).x, 129 + inset, 1e-9);
        EXPECT_NEAR(design(0).y, 46 + inset, 1e-9);
        EXPECT_NEAR(design(10).x, 226 - inset, 1e-9);
        EXPECT_NEAR(design(10).y, 29 + 2 * inset, 1e-9);
        EXPECT_NEAR(design(27).x, 226 - inset, 1e-9);
        EXPECT_NEAR(design(37).x, 129 + inset, 1e-9);
        EXPECT_NEAR(design(37).y, 154 - inset, 1e-9);
        // Consecutive points, including the closing pair, are near neighbours: no part of the
        // outline is out of order.
        for (size_t i = 0; i < pts.size(); ++i) {
            const Point a = pts[i], b = pts[(i + 1) % pts.size()];
            EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 12.5 + inset) << "inset " << inset << " point " << i;
        }
    }
}

TEST(Altimeter, HandsPointAtTheirValues) {
    struct Case {
        double ft;
        double angle, distance;  // a point on one hand (distance as a fraction of r)
        double clear_angle;      // the same distance at this angle shows no hand
    };
    const Case cases[] = {
        {5500, 180, 0.75, 155},      // hundreds needle
        {5500, 198, 0.4, 173},       // thousands hand
        {5500, 19.8, 0.3, 354.8},    // ten-thousands pointer, wide part
        {-50, 342, 0.75, 317},
        {43210, 75.6, 0.75, 50.6},
        {43210, 118.8, 0.4, 143.8},
        {43210, 155.556, 0.3, 190},
    };
    for (const Case& c : cases) {
        DialFrame f;
        draw(f, c.ft, 29.92);
        EXPECT_TRUE(is_light(f.at_polar(c.angle, c.distance))) << c.ft << " at " << c.angle;
        EXPECT_FALSE(is_light(f.at_polar(c.clear_angle, c.distance))) << c.ft << " at " << c.clear_angle;
    }
    // No hands for an altitude that is not a number; the window is still drawn.
    DialFrame f;
    draw(f, kNaN, 29.92);
    for (double a : {0.0, 180.0, 270.0}) EXPECT_EQ(f.at_polar(a, 0.3), DialFrame::kFill) << a;
    EXPECT_NE(f.at_polar(90, 0.45), DialFrame::kFill);
}

// Whether pixel (x, y) lies in the integer drum's aperture or inside the hundredths outline.
bool in_a_drum_aperture(const DialFrame& f, double x, double y) {
    const double s = 0.58 * f.r / 280, xc = f.cx + 0.58 * f.r, yc = f.cy + 0.04 * f.r;
    if (x >= xc - 102 * s && x <= xc - 14 * s && y >= yc - 36 * s && y <= yc + 36 * s) return true;
    const auto pts = kollsman_window_outline(f.cx, f.cy, f.r, 5);
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
        if ((pts[i].y > y) != (pts[j].y > y) &&
            x < pts[j].x + (y - pts[j].y) * (pts[i].x - pts[j].x) / (pts[i].y - pts[j].y))
            inside = !inside;
    return inside;
}

TEST(Altimeter, DrumDigitsAndShadingStayInsideTheirApertures) {
    // Against the window drawn without digits, a setting may change only aperture pixels.
    DialFrame empty(300, 140);
    draw(empty, kNaN, kNaN);
    for (double inhg : {29.92, 29.925, 29.96, 28.10, 31.00, 30.99, 8.88, -12.34}) {
        DialFrame f(300, 140);
        draw(f, kNaN, inhg);
        int changed = 0;
        for (uint64_t y = 0; y < f.w; ++y)
            for (uint64_t x = 0; x < f.w; ++x) {
                if (f.px[y * f.w + x] == empty.px[y * f.w + x]) continue;
                ++changed;
                // The index triangle and the label are drawn the same either way, so any
                // difference is the drums'.
                EXPECT_TRUE(in_a_drum_aperture(f, x, y)) << inhg << " leaks at " << x << "," << y;
            }
        EXPECT_GT(changed, 50) << inhg;
    }
}

TEST(Altimeter, EachDrumChangesOnlyWithItsOwnDigits) {
    auto integer_window = [](double inhg) {
        DialFrame f(300, 140);
        draw(f, kNaN, inhg);
        const double s = 0.58 * f.r / 280, xc = f.cx + 0.58 * f.r, yc = f.cy + 0.04 * f.r;
        std::vector<uint32_t> out;
        for (int y = static_cast<int>(yc - 36 * s); y <= static_cast<int>(yc + 36 * s); ++y)
            for (int x = static_cast<int>(xc - 102 * s); x <= static_cast<int>(xc - 14 * s); ++x)
                out.push_back(f.at(x, y));
        return out;
    };
    // The integer drum stands still up to .92 and then rolls.
    EXPECT_EQ(integer_window(29.10), integer_window(29.92));
    EXPECT_EQ(integer_window(29.50), integer_window(29.92));
    EXPECT_NE(integer_window(29.92), integer_window(29.96));
    EXPECT_NE(integer_window(29.92), integer_window(28.92));
    EXPECT_EQ(integer_window(30.0), integer_window(30.5));
}

TEST(Altimeter, BandsTogetherGiveTheSinglePassPicture) {
    struct Case {
        double ft, inhg;
        int32_t rows;
        double scale;
    };
    for (const Case c : {Case{-50, 29.92, 7, 1}, Case{99999, 29.925, 37, 2}, Case{12345, 28.10, 128, 3},
                         Case{700, 31.00, 16, 1}, Case{kNaN, kNaN, 50, 2}}) {
        DialFrame whole(360, 150), banded(360, 150);
        SS_SCALE = c.scale;
        draw(whole, c.ft, c.inhg);
        // Bands drawn bottom up: which band is drawn first must not matter.
        for (int32_t y0 = (359 / c.rows) * c.rows; y0 >= 0; y0 -= c.rows) {
            RENDER_BAND = {y0, y0 + c.rows};
            draw(banded, c.ft, c.inhg);
        }
        EXPECT_EQ(banded.px, whole.px) << c.ft << " " << c.inhg << " rows " << c.rows;
    }
}

TEST(Altimeter, OddInputsDrawWithoutFailing) {
    for (double ft : {kNaN, kInf, -kInf, 1e300})
        for (double inhg : {kNaN, kInf, -kInf, 1e300, -1e300}) {
            DialFrame f;
            draw(f, ft, inhg);
        }
    DialFrame f;
    f.layout.altimeter.r = 0;
    draw(f, 1000, 29.92);
    EXPECT_EQ(f.px, std::vector<uint32_t>(f.px.size(), DialFrame::kFill));
    f.layout.altimeter.r = kNaN;
    draw(f, 1000, 29.92);
    draw_altimeter(nullptr, 0, 0, 0, f.rect, f.layout, 0, 29.92);
}

}  // namespace
}  // namespace zarv
