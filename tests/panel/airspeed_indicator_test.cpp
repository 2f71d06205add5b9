#include "panel/airspeed_indicator.h"

#include <gtest/gtest.h>

#include <limits>

#include "panel/instrument_frame.h"

namespace zarv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The needle follows the face that the V-speeds choose, the same choice the background makes.
TEST(AirspeedIndicator, NeedlePointsAtTheSpeedOnTheChosenFace) {
    struct Case {
        double ias, vs1, vne;
        double angle;
    };
    const Case cases[] = {
        {70, 48, 163, 104.95},    // the default set: 200-kt face
        {70, 10, 250, 104.95},    // an unbelievable stall speed: the default Vne, 200-kt face
        {100, 50, 150, 180.0},    // 160-kt face
        {140, 50, 150.01, 212.0}, // just above 150: 200-kt face
        {200, 60, 215.01, 236.7}, // 300-kt face
        {-20, 48, 163, -0.5},     // below zero: the zero mark
        {400, 60, 250, 339.2},    // beyond full scale: the full-scale mark
        {kNaN, 48, 163, 300.5},   // not a number: the last mark of the face
        {120, 50, kNaN, 181.5},   // unknown Vne: the 200-kt face, as the background chooses
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(airspeed_dial_angle(airspeed_full_scale(c.vs1, c.vne), c.ias), c.angle, 1e-9) << c.ias;
        DialFrame f;
        draw_airspeed_indicator(f.data(), f.len(), f.w, f.h, f.rect, f.layout, c.ias, c.vs1, c.vne);
        EXPECT_TRUE(is_light(f.at_polar(c.angle, 0.7))) << c.ias << " kt at " << c.angle;
        EXPECT_FALSE(is_light(f.at_polar(c.angle + 15, 0.7))) << c.ias << " kt at " << c.angle + 15;
    }
}

}  // namespace
}  // namespace zarv
