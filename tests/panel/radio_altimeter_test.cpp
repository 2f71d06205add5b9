#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/instrument_frame.h"
#include "panel/nav_parts.h"
#include "panel/radio_altimeter.h"
#include "render/sprite.h"

namespace zarv {
namespace {

constexpr uint32_t GROUND = 0x303030;
constexpr uint32_t NEEDLE_BODY = 0xD0CAB8;
constexpr uint32_t BUG = 0xF07A1E;

const LayoutRect RECT{0, 0, 400, 400};
const DialPlacement PLACE{0.5, 0.5, 0.35};
constexpr double CX = 200, CY = 200, RR = 1.12 * 0.35 * 400;

InstrumentValues values(double alt, double dh, bool valid, double off = 0) {
    InstrumentValues v{};
    v.radio_alt_ft = alt;
    v.decision_height_ft = dh;
    v.radio_alt_valid = valid;
    v.ra_off_flag = off;
    return v;
}

// The instrument as the panel shows it: the face from the background, the rest over it.
void draw_radio_altimeter_whole(TestFrame& f, const InstrumentValues& v) {
    draw_radio_altimeter_face(f.data(), f.len(), f.w, f.h, RECT, PLACE);
    draw_radio_altimeter(f.data(), f.len(), f.w, f.h, RECT, PLACE, v);
}

std::vector<uint32_t> draw(const InstrumentValues& v) {
    return draw_whole(400, 400, GROUND, [&](TestFrame& f) { draw_radio_altimeter_whole(f, v); });
}

uint32_t pixel(const std::vector<uint32_t>& px, Point p) {
    return px[static_cast<size_t>(std::lround(p.y)) * 400 + static_cast<size_t>(std::lround(p.x))];
}

TEST(RadioAltimeter, ScaleFollowsItsTable) {
    struct Case {
        double feet, degrees;
    };
    for (const Case c : {Case{0, 0}, Case{50, 15}, Case{100, 30}, Case{250, 75}, Case{500, 150},
                         Case{750, 165}, Case{1250, 202.5}, Case{1750, 247.5}, Case{2500, 315},
                         Case{2501, 315}, Case{1e9, 315}}) {
        EXPECT_DOUBLE_EQ(radio_altitude_angle(c.feet), c.degrees) << c.feet;
    }
}

TEST(RadioAltimeter, DecisionHeightOfZeroOrLessStandsFor200) {
    EXPECT_EQ(effective_decision_height(0), 200);
    EXPECT_EQ(effective_decision_height(-50), 200);
    EXPECT_EQ(effective_decision_height(0.5), 0.5);
    EXPECT_EQ(effective_decision_height(350), 350);
}

TEST(RadioAltimeter, NeedlePointsAtTheHeightAndStopsAtTheEndsOfTheScale) {
    struct Case {
        double feet, degrees;
    };
    for (const Case c : {Case{0, 0}, Case{-40, 0}, Case{50, 15}, Case{750, 165}, Case{2500, 315},
                         Case{9000, 315}}) {
        // The decision height sits elsewhere so the bug does not cover the needle.
        const auto px = draw(values(c.feet, 1000, false));
        EXPECT_EQ(pixel(px, dial_point(CX, CY, c.degrees, 0.55 * RR)), NEEDLE_BODY) << c.feet;
        EXPECT_EQ(pixel(px, dial_point(CX, CY, c.degrees + 20, 0.55 * RR)), GROUND) << c.feet;
    }
}

TEST(RadioAltimeter, BugMarksTheDecisionHeight) {
    struct Case {
        double dh, degrees;
    };
    for (const Case c : {Case{0, 60}, Case{-10, 60}, Case{150, 45}, Case{1000, 180},
                         Case{3000, 315}}) {
        const auto px = draw(values(1500, c.dh, false));
        EXPECT_EQ(pixel(px, dial_point(CX, CY, c.degrees, 0.8 * RR)), BUG) << c.dh;
        EXPECT_NE(pixel(px, dial_point(CX, CY, c.degrees + 8, 0.8 * RR)), BUG) << c.dh;
    }
    // The fixed 200 ft mark stays at 60 degrees when the bug moves away.
    const auto px = draw(values(1500, 1000, false));
    EXPECT_EQ(pixel(px, dial_point(CX, CY, 60, 0.79 * RR)), 0xE0DCCFu);
}

TEST(RadioAltimeter, LampLightsAtAndBelowTheDecisionHeightOfAValidHeight) {
    struct Case {
        double alt, dh;
        bool valid, lit;
    };
    for (const Case c : {Case{200, 200, true, true}, Case{201, 200, true, false},
                         Case{199.9, 0, true, true}, Case{200.1, 0, true, false},
                         Case{0, -5, true, true}, Case{300, 350, true, true},
                         Case{0, 200, false, false}, Case{2000, 2500, false, false}}) {
        const auto px = draw(values(c.alt, c.dh, c.valid));
        const Point lamp{CX - 0.274 * RR, CY - 0.611 * RR};
        EXPECT_EQ(orange_ish(pixel(px, lamp)), c.lit) << c.alt << " " << c.dh << " " << c.valid;
        // The glow reaches beyond the lamp body, fading out.
        const uint32_t glow = pixel(px, {lamp.x + 0.07 * RR, lamp.y});
        EXPECT_EQ(red_of(glow) > red_of(GROUND) + 5, c.lit) << c.alt << " " << c.dh;
    }
}

TEST(RadioAltimeter, OffFlagRollsFromBlankToStripes) {
    const WindowSize win = nav_flag_window_size(400);
    const auto orange_in_window = [&](const std::vector<uint32_t>& px) {
        for (double x = CX - win.w / 3; x < CX + win.w / 3; x += 1) {
            if (orange_ish(pixel(px, {x, CY + 0.355 * RR}))) return true;
        }
        return false;
    };
    EXPECT_FALSE(orange_in_window(draw(values(500, 200, true, 0))));
    EXPECT_TRUE(orange_in_window(draw(values(500, 200, true, 1))));
    const auto half = draw(values(500, 200, true, 0.5));
    EXPECT_NE(half, draw(values(500, 200, true, 0)));
    EXPECT_NE(half, draw(values(500, 200, true, 1)));
}

TEST(RadioAltimeter, WithoutArtworkEverythingButTheFaceIsDrawn) {
    ASSERT_EQ(nav_artwork(), nullptr);
    const auto px = draw(values(150, 200, true, 1));
    // Lamp, needle and bug are there; the face would have covered the ground at mid radius.
    EXPECT_TRUE(orange_ish(pixel(px, {CX - 0.274 * RR, CY - 0.611 * RR})));
    EXPECT_EQ(pixel(px, dial_point(CX, CY, 45, 0.55 * RR)), NEEDLE_BODY);
    EXPECT_EQ(pixel(px, dial_point(CX, CY, 200, 0.55 * RR)), GROUND);
}

TEST(RadioAltimeter, BandsGiveTheSamePictureAsOnePass) {
    const InstrumentValues v = values(120, 180, true, 0.4);
    const auto d = [&](TestFrame& f) { draw_radio_altimeter_whole(f, v); };
    EXPECT_EQ(draw_in_bands(400, 400, GROUND, 128, d), draw_whole(400, 400, GROUND, d));
    EXPECT_EQ(draw_in_bands(400, 400, GROUND, 23, d), draw_whole(400, 400, GROUND, d));
}

TEST(RadioAltimeter, ValuesThatAreNotNumbersDoNotStopTheDrawing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto px = draw(values(nan, nan, true, nan));
    EXPECT_NE(px, std::vector<uint32_t>(400 * 400, GROUND));
    EXPECT_EQ(radio_altitude_angle(nan), 0);
}

}  // namespace
}  // namespace zarv
