#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "panel/heading_indicator.h"
#include "panel/instrument_frame.h"

namespace zarv {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = 3.14159265358979323846;

constexpr DialPlacement DIAL{0.5, 0.5, 0.45};  // R = 121.5 px on 480 x 270
constexpr uint64_t W = 480, H = 270;

struct Layout {
    bool twin;
    Layout(bool t) : twin(TWIN_LAYOUT.load()) { TWIN_LAYOUT = t; }
    ~Layout() { TWIN_LAYOUT = twin; }
};

TestFrame drawn(double heading, double bug, double k = 1) {
    ThreadSettings keep;
    SS_SCALE = k;
    TestFrame f(W, H);
    InstrumentValues v;
    v.heading_deg = heading;
    v.heading_bug_rel_deg = bug;
    draw_heading_indicator(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f), DIAL, v);
    return f;
}

// The point at dial angle a (0 up, clockwise) and radius rho (in units of R).
Point at_dial(double a_deg, double rho) {
    const DialGeometry g = dial_geometry({0, 0, W, H}, DIAL);
    const double a = a_deg * PI / 180.0;
    return {g.cx + rho * g.r * std::sin(a), g.cy - rho * g.r * std::cos(a)};
}

TEST(HeadingIndicator, CardLabels) {
    const struct {
        int d;
        const char* text;
    } cases[] = {{0, "N"},    {30, "3"},  {60, "6"},  {90, "E"},  {120, "12"}, {150, "15"},
                 {180, "S"},  {210, "21"}, {240, "24"}, {270, "W"}, {300, "30"}, {330, "33"}};
    for (const auto& c : cases) EXPECT_EQ(heading_card_label(c.d), c.text);
}

TEST(HeadingIndicator, CardTurnsAgainstTheHeading) {
    // Long marks (every 30 degrees) reach in to 0.89 of the card, short ones to 0.92. Probing
    // at the dial's 90-degree point tells which mark stands there: d = heading + 90.
    Layout single(false);
    const struct {
        double heading;
        bool long_mark, any_mark;
    } cases[] = {{0, true, true},   {30, true, true},  {15, false, true}, {2.5, false, false},
                 {-30, true, true}, {390, true, true}, {345, false, true}, {NaN, true, true}};
    for (const auto& c : cases) {
        const TestFrame f = drawn(c.heading, 180);
        EXPECT_EQ(is_marking(f.at(at_dial(90, 0.9))), c.long_mark) << c.heading;
        EXPECT_EQ(is_marking(f.at(at_dial(90, 0.96))), c.any_mark) << c.heading;
    }
}

TEST(HeadingIndicator, TwinLayoutShrinksTheCardButNotTheAircraft) {
    const TestFrame single = [] { Layout l(false); return drawn(0, 180); }();
    const TestFrame twin = [] { Layout l(true); return drawn(0, 180); }();
    // The east mark: 0.89..0.99 R on the full card, 0.83..0.92 R on the twin card.
    EXPECT_TRUE(is_marking(single.at(at_dial(90, 0.97))));
    EXPECT_FALSE(is_marking(twin.at(at_dial(90, 0.97))));
    EXPECT_TRUE(is_marking(twin.at(at_dial(90, 0.85))));
    EXPECT_FALSE(is_marking(single.at(at_dial(90, 0.85))));
    // The aircraft's wing tip (0.47, 0.195) R from a centre 0.04 R above the dial's.
    const DialGeometry g = dial_geometry({0, 0, W, H}, DIAL);
    const Point tip{g.cx + 0.47 * g.r, g.cy + (0.195 - 0.04) * g.r};
    EXPECT_TRUE(is_marking(single.at(tip)));
    EXPECT_TRUE(is_marking(twin.at(tip)));
}

TEST(HeadingIndicator, BugStandsAtItsRelativeAngleWithTheNotchOnIt) {
    Layout single(false);
    for (const double bug : {0.0, 45.0, 180.0, -90.0, 359.0}) {
        const TestFrame f = drawn(123, bug);
        EXPECT_TRUE(is_orange(f.at(at_dial(bug - 1.6, 0.95)))) << bug;
        EXPECT_TRUE(is_orange(f.at(at_dial(bug + 1.6, 0.95)))) << bug;
        if (std::fmod(bug, 360.0) != 0) {
            // The notch between the teeth shows what lies under it.
            EXPECT_FALSE(is_orange(f.at(at_dial(bug, 0.97)))) << bug;
        }
    }
    // The lubber line always stands at the top.
    const TestFrame f = drawn(77, 90);
    EXPECT_TRUE(is_orange(f.at(at_dial(0, 0.85))));
    EXPECT_TRUE(is_orange(f.at(at_dial(0, 0.97))));
}

TEST(HeadingIndicator, DrawnInBandsEqualsDrawnWhole) {
    for (const bool twin : {false, true}) {
        Layout l(twin);
        for (const double heading : {0.0, 271.3, NaN}) {
            EXPECT_TRUE(same_in_bands(W, H, 16, [&](TestFrame& f) {
                SS_SCALE = 2;
                InstrumentValues v;
                v.heading_deg = heading;
                v.heading_bug_rel_deg = 33;
                draw_heading_indicator(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f), DIAL,
                                       v);
            })) << heading;
        }
    }
}

}  // namespace
}  // namespace zarv
