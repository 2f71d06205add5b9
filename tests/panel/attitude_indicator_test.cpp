#include "panel/attitude_indicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "panel/instrument_frame.h"

namespace zarv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kGround = 0x303030;

// A square frame holding one attitude indicator of radius 137 design units of 1 pixel each,
// so design offsets read directly as pixels.
struct AttitudeFrame : DialFrame {
    static constexpr uint64_t kSide = 320;
    AttitudeFrame() : DialFrame(kSide, 137, kGround) {}
    void draw(double pitch, double bank) {
        draw_attitude_indicator(data(), len(), w, h, rect, layout.attitude, pitch, bank);
    }
    // The pixel at design offset (dx, dy) from the centre.
    uint32_t at_offset(double dx, double dy) const { return at(cx + dx, cy + dy); }
};

bool is_sky(uint32_t c) { return blue_of(c) > red_of(c) + 30; }
bool is_ground(uint32_t c) { return red_of(c) > blue_of(c) + 15 && green_of(c) < 110; }
// Orange also under the ring's dark edge shading; the browns of the ground have far more blue.
bool looks_orange(uint32_t c) { return red_of(c) > 90 && red_of(c) > 3 * blue_of(c) && red_of(c) > green_of(c) + 30; }

std::vector<uint32_t> picture(double pitch, double bank) {
    AttitudeFrame f;
    f.draw(pitch, bank);
    return f.px;
}

TEST(AttitudeIndicator, HorizonFollowsPitchAndBank) {
    // Points on the card off the ladder and the symbol, where sky or ground must show.
    struct Case {
        const char* what;
        double pitch, bank;
        double dx, dy;
        bool sky;
    };
    const Case cases[] = {
        {"level, above the centre", 0, 0, 75, -20, true},
        {"level, below the centre", 0, 0, 75, 20, false},
        // Pitch 10 puts the horizon 32 units below the centre.
        {"pitch 10, just above its horizon", 10, 0, 75, 26, true},
        {"pitch 10, just below its horizon", 10, 0, 75, 38, false},
        {"pitch -10, just below its horizon", -10, 0, 75, -26, false},
        // The card stops at 25 degrees: 80 units.
        {"pitch 40, above the stop", 40, 0, 30, 74, true},
        {"pitch 40, below the stop", 40, 0, 30, 86, false},
        // A right bank turns the card anticlockwise: the horizon rises on the right.
        {"bank 30, right of centre above the level line", 0, 30, 75, -20, false},
        {"bank 30, left of centre below the level line", 0, 30, -75, 20, true},
        {"bank -30, right of centre below the level line", 0, -30, 75, 20, true},
        {"bank 180, sky at the bottom", 0, 180, 75, 20, true},
        {"bank 180, ground at the top", 0, 180, 75, -20, false},
        {"bank 90, ground on the right", 0, 90, 60, -30, false},
        {"bank -90, sky on the right", 0, -90, 60, -30, true},
        {"bank 90, ring shows sky on the left", 0, 90, -118, -10, true},
    };
    for (const Case& c : cases) {
        AttitudeFrame f;
        f.draw(c.pitch, c.bank);
        const uint32_t p = f.at_offset(c.dx, c.dy);
        EXPECT_EQ(c.sky ? is_sky(p) : is_ground(p), true) << c.what << std::hex << " got 0x" << p;
    }
}

TEST(AttitudeIndicator, RingIndexTurnsWithBankAndFixedPartsStay) {
    struct Case {
        double bank;
        double index_angle;  // where the ring's orange index sits, clockwise from the top
    };
    for (const Case c : {Case{0, 0}, Case{30, -30}, Case{-45, 45}, Case{90, -90}}) {
        AttitudeFrame f;
        f.draw(0, c.bank);
        const double a = c.index_angle * std::numbers::pi / 180;
        const double r = 124;  // between the index's outer and inner edges
        EXPECT_TRUE(looks_orange(f.at_offset(r * std::sin(a), -r * std::cos(a)))) << "bank " << c.bank;
        // Aircraft symbol wings and centre dot are not turned.
        EXPECT_TRUE(looks_orange(f.at_offset(-40, 0))) << "bank " << c.bank;
        EXPECT_TRUE(looks_orange(f.at_offset(40, 0))) << "bank " << c.bank;
        EXPECT_TRUE(looks_orange(f.at_offset(0, 0))) << "bank " << c.bank;
    }
}

TEST(AttitudeIndicator, OpeningHidesRingAndCardBelowItsEdgeAndInTheNotch) {
    for (double bank : {0.0, 180.0}) {
        AttitudeFrame f;
        f.draw(0, bank);
        // Below design y 248 (98 units under the centre) and away from the pedestal's shadow,
        // the frame keeps what was there.
        for (double dx : {-90.0, -50.0, 50.0, 90.0}) EXPECT_EQ(f.at_offset(dx, 101), kGround) << dx;
        // Inside the notch the pedestal's dark grey shows, neither sky nor ground.
        for (double dy : {62.0, 75.0, 90.0}) {
            const uint32_t p = f.at_offset(0, dy);
            EXPECT_LT(std::abs(red_of(p) - blue_of(p)), 12) << std::hex << p;
            EXPECT_LT(red_of(p), 0x70) << std::hex << p;
        }
    }
}

TEST(AttitudeIndicator, ExtremeAndInvalidValuesDrawWithoutFailing) {
    const auto level = picture(0, 0);
    EXPECT_EQ(picture(kNaN, kNaN), level);
    EXPECT_EQ(picture(kNaN, 0), level);
    EXPECT_EQ(picture(0, kInf), level);
    // The card stops at 25 degrees either way.
    EXPECT_EQ(picture(40, 0), picture(25, 0));
    EXPECT_EQ(picture(-kInf, 0), picture(-25, 0));
    for (double pitch : {-30.0, 30.0})
        for (double bank : {-90.0, 90.0}) EXPECT_NE(picture(pitch, bank), level);

    // A dial of no size, or an empty or absent frame, draws nothing and does not fail.
    AttitudeFrame f;
    f.layout.attitude.r = 0;
    f.draw(10, 10);
    EXPECT_EQ(f.px, std::vector<uint32_t>(f.px.size(), kGround));
    f.layout.attitude.r = kNaN;
    f.draw(10, 10);
    EXPECT_EQ(f.px, std::vector<uint32_t>(f.px.size(), kGround));
    draw_attitude_indicator(nullptr, 0, 0, 0, f.rect, DialPlacement{0.5, 0.5, 0.4}, 0, 0);
    // Ten pixels hold no whole row: nothing is drawn.
    draw_attitude_indicator(f.px.data(), 10, AttitudeFrame::kSide, AttitudeFrame::kSide, f.rect,
                            DialPlacement{0.5, 0.5, 0.4}, 0, 0);
    EXPECT_EQ(f.px, std::vector<uint32_t>(f.px.size(), kGround));
}

TEST(AttitudeIndicator, BandsTogetherGiveTheSinglePassPicture) {
    struct Case {
        double pitch, bank, scale;
    };
    for (const Case c : {Case{0, 0, 1}, Case{12, -35, 2}, Case{-30, 90, 3}, Case{5, 180, 1.5}}) {
        AttitudeFrame whole;
        SS_SCALE = c.scale;
        whole.draw(c.pitch, c.bank);
        AttitudeFrame banded;
        SS_SCALE = c.scale;
        for (int32_t y0 = 0; y0 < static_cast<int32_t>(AttitudeFrame::kSide); y0 += 37) {
            RENDER_BAND = {y0, y0 + 37};
            banded.draw(c.pitch, c.bank);
        }
        EXPECT_EQ(banded.px, whole.px) << c.pitch << " " << c.bank;
    }
}

TEST(AttitudeIndicator, DrawsOnlyInsideTheBand) {
    AttitudeFrame f;
    RENDER_BAND = {100, 228};
    f.draw(8, 20);
    bool inside_changed = false;
    for (uint64_t y = 0; y < AttitudeFrame::kSide; ++y)
        for (uint64_t x = 0; x < AttitudeFrame::kSide; ++x) {
            const bool changed = f.px[y * AttitudeFrame::kSide + x] != kGround;
            if (y < 100 || y >= 228) {
                ASSERT_FALSE(changed) << x << "," << y;
            }
            inside_changed |= changed;
        }
    EXPECT_TRUE(inside_changed);
}

TEST(DrawLineInCircle, FadesAtTheClipCircleAndKeepsAlphaAsGiven) {
    struct Case {
        double x;           // column sampled on the line's row
        double alpha;
        uint32_t expected;  // over black, colour 0xFFFFFF, clip radius 20 about (50, 50)
    };
    // Inside the circle the coverage is alpha itself (a thin translucent stroke is not made
    // stronger, as draw_line would); the mask fades from radius 19.25 to 20.75, so the stroke
    // stops there although it runs on to x = 90.
    const Case cases[] = {
        {50, 1.0, 0xFFFFFF}, {69, 1.0, 0xFFFFFF}, {50, 0.5, 0x7F7F7F}, {30, 1.0, 0x7F7F7F},
        {70, 1.0, 0x7F7F7F}, {71, 1.0, 0x000000}, {85, 1.0, 0x000000}, {29, 1.0, 0x000000},
    };
    for (const Case& c : cases) {
        const ThreadSettings keep;
        RENDER_BAND = {};
        TestFrame f(100, 100, 0);
        draw_line_in_circle(f.data(), f.len(), f.w, f.h, 50, 50, 10, 50, 90, 50, 3, 0xFFFFFF, c.alpha, 20);
        EXPECT_EQ(f.at(c.x, 50), c.expected) << c.x << " alpha " << c.alpha;
    }
}

TEST(ColourRamp3, RunsThroughTheMiddleColourAtFiftyFivePercent) {
    const auto sky = colour_ramp3(0x5D8AA8, 0x6C99B8, 0x76A3C2);
    ASSERT_EQ(sky.size(), 1024u);
    EXPECT_EQ(sky.front(), 0x5D8AA8u);
    EXPECT_EQ(sky.back(), 0x76A3C2u);
    // The middle colour is the peak, reached between entries 562 and 563.
    const auto peak = colour_ramp3(0x000000, 0xC80000, 0x000000);
    EXPECT_EQ(peak[562] >> 16, 199u);
    EXPECT_EQ(peak[563] >> 16, 199u);
    EXPECT_EQ(peak[281] >> 16, 99u);
    EXPECT_EQ(peak[1023], 0u);
    for (size_t i = 1; i < sky.size(); ++i) ASSERT_GE(sky[i] & 0xFF, sky[i - 1] & 0xFF);
}

}  // namespace
}  // namespace zarv
