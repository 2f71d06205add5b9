#include <gtest/gtest.h>

#include <cmath>

#include "panel/preview.h"

namespace zarv {
namespace {

TEST(PreviewAnimation, FirstPicture) {
    const InstrumentValues v = preview_instrument_values(0.0);
    struct Case { const char* name; double got, want; };
    const Case cases[] = {
        {"ias", v.ias_kt, 90.0},
        {"pitch", v.pitch_deg, 0.0},
        {"bank", v.bank_deg, 0.0},
        {"altitude", v.altitude_ft, 3500.0},
        {"baro", v.baro_inhg, 29.92},
        {"heading", v.heading_deg, 0.0},
        {"hobbs", v.hobbs_hours, 123.4},
        {"rpm", v.eng1_rpm, 2360.0},
        {"oil temp", v.eng1_oil_temp_c, 99.0},
        {"egt", v.eng1_egt_c, 780.0},
        {"nav1 course", v.nav1_obs_deg, 45.0},
        {"nav1 flag", v.nav1_flag_raw, 1.0},
        {"nav2 course", v.nav2_obs_deg, 225.0},
        {"nav2 flag", v.nav2_flag_raw, 0.0},
        {"nav1 drum", v.nav1_tofrom, -1.0},
        {"nav2 drum", v.nav2_tofrom, 1.0},
        {"clock", v.local_time_s, 36630.0},
        {"radio alt", v.radio_alt_ft, 0.0},
        {"decision height", v.decision_height_ft, 300.0},
        {"engines", v.engine_count, 2.0},
        {"vne", v.vne_kt, 163.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.name;
    EXPECT_NEAR(v.ra_off_flag, 0.0, 1e-6);
    EXPECT_NEAR(v.hsi_nav_flag, 0.0, 1e-6);
    EXPECT_NEAR(v.hsi_hdg_flag, 0.0, 1e-6);
    EXPECT_TRUE(v.nav1_receiving);
    EXPECT_FALSE(v.nav2_receiving);  // second phase counter starts in the OFF phase
    EXPECT_FALSE(v.heading_invalid);
    EXPECT_TRUE(v.radio_alt_valid);
}

TEST(SpringStepResponse, OvershootsAndSettles) {
    EXPECT_EQ(spring_step_response(0.0), 0.0);
    EXPECT_EQ(spring_step_response(-1.0), 0.0);
    struct Case { double h, want; };
    const Case cases[] = {
        {0.25, 1.08269}, {0.5, 1.03362}, {1.0, 1.00430}, {0.32978, 1.16303}, {10.0, 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(spring_step_response(c.h), c.want, 5e-6) << c.h;
}

TEST(PreviewAnimation, DrumContinuousAcrossPhaseBoundaries) {
    for (int k = 1; k <= 6; ++k) {
        const double boundary = 2.5 * k;
        const double before = preview_instrument_values(std::nextafter(boundary, 0.0)).nav1_tofrom;
        const double at = preview_instrument_values(boundary).nav1_tofrom;
        EXPECT_NEAR(before, k - 1.0, 4e-7) << k;
        EXPECT_DOUBLE_EQ(at, k - 1.0) << k;
        // A cell later the drum has moved on by one.
        EXPECT_NEAR(preview_instrument_values(boundary + 2.4999).nav1_tofrom, k, 1e-6) << k;
    }
}

TEST(PreviewAnimation, PhaseIndices) {
    struct Case { double t; double nav1_flag; bool receiving, heading_invalid; };
    const Case cases[] = {
        {2.5, 2.0, true, true},    // from; heading source failed
        {4.999, 2.0, true, true},
        {5.0, 0.0, false, false},  // off
        {7.499, 0.0, false, false},
        {7.5, 1.0, true, false},   // to again
        {12.5, 2.0, true, true},   // one full cycle later
    };
    for (const Case& c : cases) {
        const InstrumentValues v = preview_instrument_values(c.t);
        EXPECT_EQ(v.nav1_flag_raw, c.nav1_flag) << c.t;
        EXPECT_EQ(v.nav1_receiving, c.receiving) << c.t;
        EXPECT_EQ(v.heading_invalid, c.heading_invalid) << c.t;
    }
}

TEST(FlagPulse, RiseAndFallTimes) {
    struct Case { const char* name; double InstrumentValues::*slot; double rise, fall, period; };
    const Case cases[] = {
        {"ra off", &InstrumentValues::ra_off_flag, 20.0 / 3.0, 28.0 / 3.0, 16.0},
        {"hsi hdg", &InstrumentValues::hsi_hdg_flag, 2.5, 5.0, 10.0},
        {"hsi nav", &InstrumentValues::hsi_nav_flag, 5.0, 7.5, 10.0},
    };
    for (const Case& c : cases) {
        auto at = [&](double t) { return preview_instrument_values(t).*c.slot; };
        for (int cycle = 0; cycle < 3; ++cycle) {
            const double base = cycle * c.period;
            EXPECT_NEAR(at(base + c.rise - 0.01), 0.0, 1e-6) << c.name;
            EXPECT_NEAR(at(base + c.rise), 0.0, 1e-6) << c.name;
            EXPECT_GT(at(base + c.rise + 0.1), 0.2) << c.name;
            EXPECT_NEAR(at(base + c.rise + 0.32978), 1.16303, 1e-5) << c.name;  // overshoot
            EXPECT_NEAR(at(base + c.fall - 0.01), 1.0, 1e-6) << c.name;
            EXPECT_NEAR(at(base + c.fall), 1.0, 1e-9) << c.name;
            EXPECT_LT(at(base + c.fall + 0.1), 0.8) << c.name;
        }
    }
    // Negative times repeat the same pulse, including the fall carried into the next period.
    EXPECT_NEAR(flag_pulse(-10.0 + 6.0, 2.5, 5.0, 10.0), flag_pulse(6.0, 2.5, 5.0, 10.0), 1e-12);
    EXPECT_NEAR(flag_pulse(0.3, 2.5, 9.8, 10.0), 1.0 - spring_step_response(0.5), 1e-12);
}

}  // namespace
}  // namespace zarv
