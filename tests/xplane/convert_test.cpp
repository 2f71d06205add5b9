#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "xplane/xplane.h"

namespace zarv {
namespace {

using namespace std::chrono_literals;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

double F(double f) { return (f - 32.0) * 5.0 / 9.0; }

// The rows as the thread holds them before any reply, with some rows set.
XPlaneRaw rows(std::initializer_list<std::pair<int, double>> set) {
    XPlaneRaw r = XPlaneLinkState(XPlaneClock::now()).raw;
    for (auto [row, value] : set) r[static_cast<size_t>(row)] = value;
    return r;
}

struct SlotCase {
    const char* what;
    std::vector<std::pair<int, double>> set;
    int slot;
    double expected;
};

void check_slots(const std::vector<SlotCase>& cases) {
    for (const SlotCase& c : cases) {
        XPlaneRaw r = rows({});
        for (auto [row, value] : c.set) r[static_cast<size_t>(row)] = value;
        const double got = instrument_slot(xplane_to_instrument_values(r), c.slot);
        EXPECT_NEAR(got, c.expected, 1e-9) << c.what << " (slot " << c.slot << ")";
    }
}

TEST(XPlaneConversion, BeforeAnyReply) {
    // Rows 70 and 71 start as not-a-number, so attitude comes from the flight model's rows.
    const InstrumentValues v = xplane_to_instrument_values(rows({{1, 4.0}, {2, -12.0}}));
    EXPECT_EQ(v.pitch_deg, 4.0);
    EXPECT_EQ(v.bank_deg, -12.0);
    EXPECT_EQ(v.baro_inhg, 29.92);
    EXPECT_EQ(v.sim_rate, 1.0);
    EXPECT_EQ(v.nav1_tofrom, 2.0);
    EXPECT_EQ(v.nav2_tofrom, 2.0);
    EXPECT_EQ(v.decision_height_ft, 200.0);
    EXPECT_EQ(v.adf_valid, 0.0);
    EXPECT_TRUE(v.com1_receive && v.com2_receive && v.radio_alt_valid);
    EXPECT_FALSE(v.nav1_receiving || v.nav2_receiving || v.volts_24 || v.heading_invalid || v.temps_were_fahrenheit);
    for (int i = 0; i < INSTRUMENT_SLOT_COUNT; ++i) EXPECT_TRUE(std::isfinite(instrument_slot(v, i))) << i;

    const InstrumentValues vac = xplane_to_instrument_values(rows({{1, 4.0}, {2, -12.0}, {70, 3.5}, {71, -10.0}}));
    EXPECT_EQ(vac.pitch_deg, 3.5);
    EXPECT_EQ(vac.bank_deg, -10.0);
}

TEST(XPlaneConversion, EngineTemperatureUnits) {
    check_slots({
        // EGT_deg_C reported without its Celsius twin: above 1000 it can only be Fahrenheit.
        {"egt F", {{36, 1400}}, 43, F(1400)},
        {"egt C", {{36, 700}}, 43, 700},
        {"egt from the Celsius row", {{36, 1292}, {63, 700}}, 43, 700},
        {"cht F", {{37, 350}}, 44, F(350)},
        {"cht C", {{37, 200}}, 44, 200},
        {"cht from the Celsius row", {{37, 500}, {64, 180}}, 44, 180},
        {"eng2 egt F", {{52, 1400}}, 51, F(1400)},
        {"eng2 cht from the Celsius row", {{53, 400}, {66, 190}}, 52, 190},
        // Oil: the deg_C rows are Fahrenheit when they disagree with the Celsius EGT row...
        {"oil F by EGT rows", {{10, 200}, {36, 1292}, {63, 700}}, 14, F(200)},
        {"oil C when EGT rows agree", {{10, 200}, {36, 700.5}, {63, 700}}, 14, 200},
        // ...and, without a Celsius row, when too hot to be Celsius oil.
        {"oil F by heat", {{10, 170}}, 14, F(170)},
        {"oil C by heat", {{10, 150}}, 14, 150},
        {"hot oil is Celsius when EGT rows agree", {{10, 170}, {36, 700}, {63, 700}}, 14, 170},
        // Each engine decides for itself.
        {"eng2 oil not F from eng1's rows", {{49, 150}, {36, 1292}, {63, 700}}, 48, 150},
        {"eng2 oil F by its EGT rows", {{49, 150}, {52, 1292}, {65, 700}}, 48, F(150)},
        {"eng2 oil F by heat", {{49, 180}}, 48, F(180)},
    });
    struct FlagCase {
        const char* what;
        std::vector<std::pair<int, double>> set;
        bool expected;
    };
    const FlagCase flags[] = {
        {"EGT rows differ", {{36, 1292}, {63, 700}}, true},
        {"EGT rows agree", {{36, 700.5}, {63, 700}}, false},
        {"EGT over 1000", {{36, 1400}}, true},
        {"CHT over 300", {{37, 301}}, true},
        {"hot oil alone", {{10, 200}}, false},
        {"engine 2 rows", {{52, 1400}, {53, 400}}, false},
    };
    for (const FlagCase& c : flags) {
        XPlaneRaw r = rows({});
        for (auto [row, value] : c.set) r[static_cast<size_t>(row)] = value;
        EXPECT_EQ(xplane_to_instrument_values(r).temps_were_fahrenheit, c.expected) << c.what;
    }
}

TEST(XPlaneConversion, FuelTanksAndEngines) {
    const double kg = 2.725;
    check_slots({
        {"tank quantities", {{67, 40}, {68, 50}, {13, 999}}, 17, 90 / kg},
        {"left from quantity", {{67, 40}, {68, 50}, {56, 1}}, 54, 40 / kg},
        {"right from quantity", {{67, 40}, {68, 50}, {57, 1}}, 55, 50 / kg},
        {"no quantities: total mass", {{13, 100}, {56, 30}, {57, 70}}, 17, 100 / kg},
        {"no quantities: left mass", {{13, 100}, {56, 30}, {57, 70}}, 54, 30 / kg},
        {"no quantities: right mass", {{13, 100}, {56, 30}, {57, 70}}, 55, 70 / kg},
        // One tank reporting is enough for the total, while the other side falls back on its own.
        {"one quantity: total", {{67, 40}, {13, 100}, {57, 70}}, 17, 40 / kg},
        {"one quantity: right from mass", {{67, 40}, {13, 100}, {57, 70}}, 55, 70 / kg},
        {"fuel flow kg/s", {{12, 0.01}}, 16, 0.01 * 3600 / kg},
        {"eng2 fuel flow", {{51, 0.02}}, 50, 0.02 * 3600 / kg},
        // Capacity is in pounds, split by tank ratio or evenly.
        {"capacity by ratio", {{58, 300}, {59, 0.25}, {60, 0.75}}, 56, 12.5},
        {"capacity by ratio, right", {{58, 300}, {59, 0.25}, {60, 0.75}}, 57, 37.5},
        {"capacity split evenly", {{58, 300}, {61, 3}}, 57, 300.0 / 6 / 3},
        {"one tank, no ratio", {{58, 300}, {61, 1}}, 56, 0},
        {"no capacity", {{58, 0}, {59, 0.5}, {61, 2}}, 56, 0},
        {"engine count", {{55, 2}}, 46, 2},
        {"eng2 rpm", {{48, 2300}}, 47, 2300},
        {"bus 2 follows bus 1 when dead", {{38, 28}, {54, 0.5}}, 53, 28},
        {"bus 2 live", {{38, 28}, {54, 27.5}}, 53, 27.5},
    });
    struct VoltsCase {
        std::vector<std::pair<int, double>> set;
        bool expected;
    };
    const VoltsCase volts[] = {
        {{{38, 28}}, true},        {{{38, 14}, {54, 14}}, false}, {{{38, 14}, {54, 28}}, true},
        {{{38, 14}, {54, NaN}}, false}, {{{38, 28}, {54, NaN}}, true}, {{{69, 24}}, true},
    };
    for (const VoltsCase& c : volts) {
        XPlaneRaw r = rows({});
        for (auto [row, value] : c.set) r[static_cast<size_t>(row)] = value;
        EXPECT_EQ(xplane_to_instrument_values(r).volts_24, c.expected) << c.set[0].second;
    }
}

TEST(XPlaneConversion, NavigationRadiosAndTime) {
    check_slots({
        {"com in 10 kHz", {{22, 11830}}, 28, 118.30},
        {"com in Hz", {{23, 121500000}}, 29, 121.5},
        {"com in 100 kHz", {{24, 1183}}, 30, 118.3},
        {"com in MHz", {{25, 118.3}}, 31, 118.3},
        {"nav2 standby", {{29, 11010}}, 35, 110.10},
        {"adf kHz", {{30, 362}}, 36, 362},
        {"adf in Hz", {{30, 362000}}, 36, 362},
        {"adf valid", {{30, 362}}, 38, 1},
        {"adf bearing wraps", {{31, 350}, {5, 20}}, 37, 10},
        {"heading normalised", {{5, -90}}, 5, 270},
        {"heading past 360", {{5, 720.5}}, 8, 0.5},
        {"cdi dots", {{15, -1.25}}, 19, -0.5},
        {"cdi clamped", {{19, 4}}, 23, 1},
        {"gs with signal", {{16, 1}, {17, 5}}, 21, 1},
        {"gs without signal", {{16, 0}, {17, 1}}, 21, 0},
        {"nav2 gs", {{20, 2}, {21, -1.25}}, 25, -0.5},
        {"to/from off", {{16, 0.5}}, 26, 2},
        {"to/from not a number", {{16, NaN}}, 26, 2},
        {"to", {{16, 1}}, 26, 0},
        {"from", {{16, 1.5}}, 26, 1},
        {"nav2 from", {{20, 2}}, 27, 1},
        {"ball", {{8, -5}}, 12, 0.5},
        {"ball dead band", {{8, 0.1}}, 12, 0},
        {"ball clamped", {{8, 20}}, 12, -1},
        {"baro", {{4, 30.12}}, 4, 30.12},
        {"local time wraps", {{34, 90000}}, 41, 3600},
        {"local time negative", {{34, -10}}, 41, 86390},
        {"hobbs", {{44, 7200}}, 9, 2},
        {"sim rate", {{35, 4}}, 42, 4},
        {"vne", {{43, 163}}, 67, 163},
        {"vs0", {{39, 40}}, 63, 40},
    });
}

TEST(XPlaneConversion, RadioAltitude) {
    struct Case {
        double agl_m;
        double ft;
        double off;
        bool valid;
    };
    const Case cases[] = {
        {100, 328.084, 0, true}, {1000, 3280.84, 1, true}, {-5, 0, 0, true}, {NaN, 0, 1, false}, {Inf, Inf, 1, false},
    };
    for (const Case& c : cases) {
        const InstrumentValues v = xplane_to_instrument_values(rows({{62, c.agl_m}}));
        if (std::isinf(c.ft)) {
            EXPECT_EQ(v.radio_alt_ft, c.ft);
        } else {
            EXPECT_NEAR(v.radio_alt_ft, c.ft, 1e-9) << c.agl_m;
        }
        EXPECT_EQ(v.ra_off_flag, c.off) << c.agl_m;
        EXPECT_EQ(v.radio_alt_valid, c.valid) << c.agl_m;
    }
}

// One reply carrying the given rows, taken in by the link at time t.
void packet_at(XPlaneLinkState& link, XPlaneClock::time_point t, std::initializer_list<std::pair<int32_t, float>> recs) {
    std::vector<uint8_t> p = {'R', 'R', 'E', 'F', 0};
    for (auto [index, value] : recs) {
        uint8_t rec[8];
        std::memcpy(rec, &index, 4);
        std::memcpy(rec + 4, &value, 4);
        p.insert(p.end(), rec, rec + 8);
    }
    ASSERT_TRUE(xplane_store_reply(link, p, t));
}

TEST(XPlaneFilters, TurnRateFromHeadingChanges) {
    struct Case {
        double old_average;
        float from, to;
        double dt;
        double average, shown;
    };
    const Case cases[] = {
        {0, 359, 1, 0.1, 6, 6},  // +2 degrees across north in 0.1 s: 20 deg/s
        {10, 359, 1, 0.1, 13, 6},
        {0, 1, 359, 0.1, -6, -6},
        {0, 10, 10.5, 0.5, 0.3, 0.3},
        {0, 0, 180, 1, 54, 6},
        {0, 180, 0, 1, -54, -6},
    };
    for (const Case& c : cases) {
        const auto t0 = XPlaneClock::now();
        XPlaneLinkState link(t0);
        packet_at(link, t0, {{5, c.from}});
        xplane_filtered_values(link, t0);
        link.turn_rate_average = c.old_average;
        const auto t1 = t0 + std::chrono::duration_cast<XPlaneClock::duration>(std::chrono::duration<double>(c.dt));
        packet_at(link, t1, {{5, c.to}});
        const InstrumentValues v = xplane_filtered_values(link, t1);
        EXPECT_NEAR(link.turn_rate_average, c.average, 1e-6) << c.from << " -> " << c.to;
        EXPECT_NEAR(v.turn_rate_dps, c.shown, 1e-6) << c.from << " -> " << c.to;
    }
}

TEST(XPlaneFilters, CloselySpacedPacketsMeasureTogether) {
    const auto t0 = XPlaneClock::now();
    XPlaneLinkState link(t0);
    packet_at(link, t0, {{5, 10}});
    xplane_filtered_values(link, t0);
    packet_at(link, t0 + 10ms, {{5, 11}});
    EXPECT_EQ(xplane_filtered_values(link, t0 + 10ms).turn_rate_dps, 0.0);
    packet_at(link, t0 + 110ms, {{5, 12}});
    EXPECT_NEAR(xplane_filtered_values(link, t0 + 110ms).turn_rate_dps, 0.3 * 2 / 0.11, 1e-9);
}

TEST(XPlaneFilters, BadHeadingDoesNotFreezeTurnRate) {
    const auto t0 = XPlaneClock::now();
    XPlaneLinkState link(t0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {10, nan, std::numeric_limits<float>::infinity(), 11, 12};
    for (int i = 0; i < 5; ++i) {
        packet_at(link, t0 + i * 100ms, {{5, values[i]}});
        xplane_filtered_values(link, t0 + i * 100ms);
    }
    EXPECT_NEAR(link.turn_rate_average, 0.3 * 10, 1e-9);  // only the 11 -> 12 step counted
}

TEST(XPlaneFilters, BallSmoothing) {
    const auto t0 = XPlaneClock::now();
    XPlaneLinkState link(t0);
    packet_at(link, t0, {{8, -5}});  // ball 0.5
    EXPECT_EQ(xplane_filtered_values(link, t0).slip_ball, 0.5);
    packet_at(link, t0 + 150ms, {{8, 5}});  // towards -0.5 by 1 - e^-1
    EXPECT_NEAR(xplane_filtered_values(link, t0 + 150ms).slip_ball, 0.5 - (1 - std::exp(-1.0)), 1e-9);
    link.filtered_ball = 0.0;
    packet_at(link, t0 + 10s, {{8, -10}});  // a long gap counts as 0.5 s
    EXPECT_NEAR(xplane_filtered_values(link, t0 + 10s).slip_ball, 1 - std::exp(-0.5 / 0.15), 1e-9);

    // After a loss the ball starts again from the next value.
    link.ball_timer.reset();
    packet_at(link, t0 + 11s, {{8, 3}});
    EXPECT_NEAR(xplane_filtered_values(link, t0 + 11s).slip_ball, -0.3, 1e-6);

    packet_at(link, t0 + 12s, {{8, std::numeric_limits<float>::quiet_NaN()}});
    xplane_filtered_values(link, t0 + 12s);
    packet_at(link, t0 + 13s, {{8, -2}});
    EXPECT_NEAR(xplane_filtered_values(link, t0 + 13s).slip_ball, 0.2, 1e-6);
}

TEST(XPlaneLinkClock, SubscriptionsAndSilence) {
    const auto t0 = XPlaneClock::now();
    XPlaneLinkState link(t0);
    EXPECT_TRUE(xplane_subscription_due(link, t0));
    EXPECT_FALSE(xplane_subscription_due(link, t0 + 2999ms));
    EXPECT_TRUE(xplane_subscription_due(link, t0 + 3000ms));
    EXPECT_FALSE(xplane_subscription_due(link, t0 + 5000ms));
    EXPECT_TRUE(xplane_subscription_due(link, t0 + 6500ms));

    EXPECT_TRUE(xplane_silence_is_loss(link, t0));  // nothing ever arrived
    packet_at(link, t0, {{0, 100}});
    EXPECT_FALSE(xplane_silence_is_loss(link, t0 + 1999ms));
    EXPECT_TRUE(xplane_silence_is_loss(link, t0 + 2000ms));
}

TEST(XPlaneReply, RowsOutsideTheTableAreSkipped) {
    const auto t0 = XPlaneClock::now();
    XPlaneLinkState link(t0);
    const XPlaneRaw before = link.raw;
    packet_at(link, t0, {{72, 5}, {-1, 6}, {1000000, 7}});
    for (size_t i = 0; i < before.size(); ++i) {
        if (std::isnan(before[i])) {
            EXPECT_TRUE(std::isnan(link.raw[i]));
        } else {
            EXPECT_EQ(link.raw[i], before[i]) << i;
        }
    }
    EXPECT_TRUE(link.last_packet.has_value());  // records were there, so it counts as a packet

    XPlaneLinkState quiet(t0);
    EXPECT_FALSE(xplane_store_reply(quiet, std::vector<uint8_t>{'R', 'R', 'E', 'F', 0, 1, 2}, t0));
    EXPECT_FALSE(quiet.last_packet.has_value());
}

TEST(XPlaneHeadingBug, QueuedNormalisedLastOneWins) {
    struct Case {
        std::vector<double> queued;
        std::optional<double> pending;
    };
    const Case cases[] = {
        {{-10}, 350}, {{370}, 10}, {{720}, 0}, {{359.5}, 359.5}, {{-360}, 0}, {{10, 20}, 20},
        {{NaN}, std::nullopt}, {{30, NaN}, 30}, {{Inf}, std::nullopt},
    };
    for (const Case& c : cases) {
        XPlaneShared state;
        for (double h : c.queued) xplane_queue_heading_bug(state, h);
        ASSERT_EQ(state.pending_heading_bug.has_value(), c.pending.has_value()) << c.queued.back();
        if (c.pending) {
            EXPECT_EQ(*state.pending_heading_bug, *c.pending) << c.queued.back();
        }
    }
}

}  // namespace
}  // namespace zarv
