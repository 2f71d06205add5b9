#include "panel/vertical_speed_indicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/instrument_frame.h"

namespace zarv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<uint32_t> picture(double fpm) {
    DialFrame f;
    draw_vertical_speed_indicator(f.data(), f.len(), f.w, f.h, f.rect, f.layout, fpm);
    return f.px;
}

TEST(VerticalSpeedIndicator, NeedlePointsAtItsValueAndStopsAt1900) {
    struct Case {
        double fpm;
        double angle;  // where the needle must be seen, clockwise from 12 o'clock
    };
    const Case cases[] = {
        {0, -90}, {1000, 0}, {-1000, 180}, {500, -45}, {-500, -135}, {1500, 45},
        {1900, 81}, {2500, 81}, {1e9, 81}, {-1900, -261}, {-7000, -261},
    };
    for (const Case& c : cases) {
        DialFrame f;
        draw_vertical_speed_indicator(f.data(), f.len(), f.w, f.h, f.rect, f.layout, c.fpm);
        EXPECT_TRUE(is_light(f.at_polar(c.angle, 0.55))) << c.fpm;
        EXPECT_FALSE(is_light(f.at_polar(c.angle + 12, 0.55))) << c.fpm;
    }
    EXPECT_EQ(picture(2500), picture(1900));
    EXPECT_EQ(picture(-2500), picture(-1900));
    EXPECT_NE(picture(1890), picture(1900));
}

TEST(VerticalSpeedIndicator, ArrowArcsStayLeftOfThePivotAndNotANumberDrawsNoNeedle) {
    DialFrame f;
    draw_vertical_speed_indicator(f.data(), f.len(), f.w, f.h, f.rect, f.layout, kNaN);
    // The arcs at 0.693 r: the UP one 11 to 35 degrees above 9 o'clock, DOWN 12 to 36 below.
    for (double p : {12.0, 23.0, 34.0}) {
        EXPECT_TRUE(is_light(f.at_polar(-90 + p, 0.693))) << "up " << p;
        EXPECT_TRUE(is_light(f.at_polar(-90 - p, 0.693))) << "down " << p;
    }
    // Nothing at 9 o'clock, where the needle would show zero.
    EXPECT_EQ(f.at_polar(-90, 0.5), DialFrame::kFill);
    EXPECT_EQ(f.at_polar(-90, 0.693), DialFrame::kFill);
}

TEST(VerticalSpeedIndicator, BandsTogetherGiveTheSinglePassPicture) {
    for (double fpm : {0.0, 730.0, -1900.0}) {
        DialFrame whole, banded;
        SS_SCALE = 2;
        draw_vertical_speed_indicator(whole.data(), whole.len(), whole.w, whole.h, whole.rect, whole.layout, fpm);
        for (int32_t y0 = 0; y0 < static_cast<int32_t>(banded.w); y0 += 41) {
            RENDER_BAND = {y0, y0 + 41};
            draw_vertical_speed_indicator(banded.data(), banded.len(), banded.w, banded.h, banded.rect,
                                          banded.layout, fpm);
        }
        EXPECT_EQ(banded.px, whole.px) << fpm;
    }
}

}  // namespace
}  // namespace zarv
