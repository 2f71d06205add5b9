#include "main/display_dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fake_clock.h"
#include "panel/bar_strip.h"
#include "panel/panel_layout.h"
#include "panel/preview.h"
#include "simconnect/msfs_values.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

using testing::at_s;

// A record with every spring target at rest: NAV1/NAV2 receiving TO, radio altitude valid and
// low, heading good. The values written into the animated slots must be ignored.
InstrumentValues quiet_record() {
    InstrumentValues v;
    v.nav1_receiving = v.nav2_receiving = true;
    v.nav1_flag_raw = v.nav2_flag_raw = 1.0;
    v.radio_alt_valid = true;
    v.radio_alt_ft = 500.0;
    v.nav1_tofrom = v.nav2_tofrom = v.ra_off_flag = v.hsi_nav_flag = v.hsi_hdg_flag = 0.7;
    v.baro_inhg = 29.92;
    v.local_time_s = 36000.0;
    v.sim_rate = 1.0;
    return v;
}

// Runs frames of `frame_s` seconds from t0 up to t1 with the same raw record; returns the
// last frame copy.
InstrumentValues run(DisplayDynamics& dyn, const InstrumentValues& raw, double t0, double t1,
                     double frame_s, bool live = true) {
    InstrumentValues out = raw;
    for (double t = t0; t <= t1 + 1e-9; t += frame_s) {
        out = raw;
        apply_display_dynamics(dyn, out, live, at_s(t));
    }
    return out;
}

TEST(DisplayDynamics, FirstFrameStandsAtTargets) {
    struct Case {
        const char* name;
        void (*edit)(InstrumentValues&);
        double nav1, nav2, ra_off, hsi_nav, hsi_hdg;
    };
    const Case cases[] = {
        {"all quiet", [](InstrumentValues&) {}, 0, 0, 0, 0, 0},
        {"from", [](InstrumentValues& v) { v.nav1_flag_raw = 2.0; }, 1, 0, 0, 0, 0},
        {"code 1.5 reads from", [](InstrumentValues& v) { v.nav2_flag_raw = 1.5; }, 0, 1, 0, 0, 0},
        {"code 0.5 reads off", [](InstrumentValues& v) { v.nav1_flag_raw = 0.5; }, 2, 0, 0, 0, 0},
        {"code not a number", [](InstrumentValues& v) { v.nav2_flag_raw = std::nan(""); }, 0, 2, 0,
         0, 0},
        {"nav1 no signal", [](InstrumentValues& v) { v.nav1_receiving = false; }, 2, 0, 0, 1, 0},
        {"radio alt at 2500", [](InstrumentValues& v) { v.radio_alt_ft = 2500.0; }, 0, 0, 0, 0, 0},
        {"radio alt above 2500", [](InstrumentValues& v) { v.radio_alt_ft = 2500.5; }, 0, 0, 1, 0,
         0},
        {"radio alt invalid", [](InstrumentValues& v) { v.radio_alt_valid = false; }, 0, 0, 1, 0,
         0},
        {"heading failed", [](InstrumentValues& v) { v.heading_invalid = true; }, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        DisplayDynamics dyn;
        InstrumentValues v = quiet_record();
        c.edit(v);
        apply_display_dynamics(dyn, v, true, at_s(0.016));
        EXPECT_EQ(v.nav1_tofrom, c.nav1) << c.name;
        EXPECT_EQ(v.nav2_tofrom, c.nav2) << c.name;
        EXPECT_EQ(v.ra_off_flag, c.ra_off) << c.name;
        EXPECT_EQ(v.hsi_nav_flag, c.hsi_nav) << c.name;
        EXPECT_EQ(v.hsi_hdg_flag, c.hsi_hdg) << c.name;
        EXPECT_EQ(dyn.nav1_drum.velocity, 0.0) << c.name;
    }
}

TEST(DisplayDynamics, OneSubStepOfTheSpring) {
    DisplayDynamics dyn;
    InstrumentValues v = quiet_record();
    apply_display_dynamics(dyn, v, true, at_s(0.0));
    // NAV1 loses its signal: the HSI NAV flag steps 0 -> 1, the drum TO -> OFF backwards.
    v = quiet_record();
    v.nav1_receiving = false;
    apply_display_dynamics(dyn, v, true, at_s(1.0 / 256.0));  // one sub-step of 1/256 s
    const double velocity = 121.0 / 256.0;
    EXPECT_DOUBLE_EQ(dyn.hsi_nav.velocity, velocity);
    EXPECT_DOUBLE_EQ(v.hsi_nav_flag, velocity / 256.0);
    EXPECT_DOUBLE_EQ(v.nav1_tofrom, -velocity / 256.0);
}

TEST(DisplayDynamics, SpringFollowsStepResponse) {
    DisplayDynamics dyn;
    InstrumentValues first = quiet_record();
    apply_display_dynamics(dyn, first, true, at_s(0.0));
    InstrumentValues raised = quiet_record();
    raised.heading_invalid = true;
    struct Case { double t, tolerance; };
    // Sub-steps of at most 1/240 s keep the motion on the spring's exact response.
    double from = 1.0 / 64.0;
    for (const Case& c : {Case{0.25, 0.01}, Case{0.5, 0.01}, Case{1.0, 0.005}}) {
        const InstrumentValues v = run(dyn, raised, from, c.t, 1.0 / 64.0);
        EXPECT_NEAR(v.hsi_hdg_flag, spring_step_response(c.t), c.tolerance) << c.t;
        from = c.t + 1.0 / 64.0;
    }
    // And it comes to rest exactly on the target.
    EXPECT_EQ(run(dyn, raised, from, 3.0, 1.0 / 64.0).hsi_hdg_flag, 1.0);
    EXPECT_EQ(dyn.hsi_hdg.velocity, 0.0);
}

TEST(DisplayDynamics, LongFrameMovesAtMostATenth) {
    InstrumentValues raised = quiet_record();
    raised.heading_invalid = true;
    double after[2];
    const double gaps[2] = {0.1, 5.0};
    for (int i = 0; i < 2; ++i) {
        DisplayDynamics dyn;
        InstrumentValues v = quiet_record();
        apply_display_dynamics(dyn, v, true, at_s(0.0));
        v = raised;
        apply_display_dynamics(dyn, v, true, at_s(gaps[i]));
        after[i] = v.hsi_hdg_flag;
    }
    EXPECT_EQ(after[0], after[1]);
    EXPECT_NEAR(after[1], spring_step_response(0.1), 0.03);
    // A clock that reads earlier than the last frame does not move anything.
    DisplayDynamics dyn;
    InstrumentValues v = quiet_record();
    apply_display_dynamics(dyn, v, true, at_s(10.0));
    v = raised;
    apply_display_dynamics(dyn, v, true, at_s(9.0));
    EXPECT_EQ(v.hsi_hdg_flag, 0.0);
}

TEST(DisplayDynamics, DrumTurnsTheShortWay) {
    struct Case {
        const char* name;
        double start_code;
        bool start_receiving;
        double code;
        bool receiving;
        double settles_at;
    };
    const Case cases[] = {
        {"to -> from forwards", 1, true, 2, true, 1},
        {"to -> off backwards", 1, true, 0, true, -1},
        {"to -> signal lost backwards", 1, true, 1, false, -1},
        {"from -> to backwards", 2, true, 1, true, 0},
        {"off -> to forwards", 0, true, 1, true, 3},
        {"from -> off forwards", 2, true, 0, true, 2},
    };
    for (const Case& c : cases) {
        DisplayDynamics dyn;
        InstrumentValues v = quiet_record();
        v.nav1_flag_raw = c.start_code;
        v.nav1_receiving = c.start_receiving;
        apply_display_dynamics(dyn, v, true, at_s(0.0));
        InstrumentValues next = quiet_record();
        next.nav1_flag_raw = c.code;
        next.nav1_receiving = c.receiving;
        const InstrumentValues mid = run(dyn, next, 1.0 / 64.0, 0.1, 1.0 / 64.0);
        // Under way in the direction of the cell it settles on.
        EXPECT_GT((mid.nav1_tofrom - v.nav1_tofrom) * (c.settles_at - v.nav1_tofrom), 0.1)
            << c.name;
        EXPECT_EQ(run(dyn, next, 0.1 + 1.0 / 64.0, 4.0, 1.0 / 64.0).nav1_tofrom, c.settles_at)
            << c.name;
        EXPECT_EQ(dyn.nav1_drum.velocity, 0.0) << c.name;
    }
    // Exactly half-way round, the drum goes forwards.
    DisplayDynamics dyn;
    InstrumentValues v = quiet_record();
    apply_display_dynamics(dyn, v, true, at_s(0.0));
    dyn.nav1_drum.position = 0.5;
    v.nav1_flag_raw = 0.0;  // OFF, cell 2
    EXPECT_EQ(run(dyn, v, 1.0 / 64.0, 4.0, 1.0 / 64.0).nav1_tofrom, 2.0);
}

TEST(DisplayDynamics, BaroFilter) {
    DisplayDynamics dyn;
    InstrumentValues v = quiet_record();
    v.baro_inhg = 29.92;
    apply_display_dynamics(dyn, v, true, at_s(0.0));
    EXPECT_EQ(v.baro_inhg, 29.92);  // first frame: raw

    const double dt = 1.0 / 64.0;
    v = quiet_record();
    v.baro_inhg = 30.00;
    apply_display_dynamics(dyn, v, true, at_s(dt));
    const double want = 29.92 + (1.0 - std::exp(-dt / 0.16)) * (30.00 - 29.92);
    EXPECT_DOUBLE_EQ(v.baro_inhg, want);

    // Converges, then lands exactly on the raw value.
    const InstrumentValues settled = [&] {
        InstrumentValues raw = quiet_record();
        raw.baro_inhg = 30.00;
        return run(dyn, raw, 2 * dt, 3.0, dt);
    }();
    EXPECT_EQ(settled.baro_inhg, 30.00);

    // A change below 0.0002 inHg shows at once.
    v = quiet_record();
    v.baro_inhg = 30.00015;
    apply_display_dynamics(dyn, v, true, at_s(3.0 + dt));
    EXPECT_EQ(v.baro_inhg, 30.00015);
}

TEST(DisplayDynamics, FiltersRecoverFromNonFiniteValues) {
    DisplayDynamics dyn;
    InstrumentValues v = quiet_record();
    apply_display_dynamics(dyn, v, true, at_s(0.0));
    v = quiet_record();
    v.baro_inhg = v.nav1_cdi = v.pitch_deg = v.bank_deg = std::nan("");
    apply_display_dynamics(dyn, v, true, at_s(0.02));
    // The next good values come through instead of staying lost.
    v = quiet_record();
    v.baro_inhg = 29.5;
    v.nav1_cdi = 0.4;
    v.pitch_deg = 3.0;
    v.bank_deg = -20.0;
    apply_display_dynamics(dyn, v, true, at_s(0.04));
    EXPECT_EQ(v.baro_inhg, 29.5);
    EXPECT_EQ(v.nav1_cdi, 0.4);
    EXPECT_EQ(v.pitch_deg, 3.0);
    EXPECT_EQ(v.bank_deg, -20.0);
}

TEST(DisplayDynamics, DeviationFilters) {
    DisplayDynamics dyn;
    InstrumentValues v = quiet_record();
    v.nav1_cdi = 0.5;
    v.nav1_gs = -0.5;
    v.nav2_cdi = 1.0;
    v.nav2_gs = 0.0;
    apply_display_dynamics(dyn, v, false, at_s(0.0));
    EXPECT_EQ(v.nav1_cdi, 0.5);  // first frame: raw
    EXPECT_EQ(v.nav2_cdi, 1.0);

    const double dt = 0.05;
    const double a = 1.0 - std::exp(-dt / 0.12);
    v = quiet_record();
    v.nav1_cdi = v.nav1_gs = v.nav2_cdi = v.nav2_gs = -1.0;
    apply_display_dynamics(dyn, v, false, at_s(dt));  // preview frames filter too
    // The frame time goes through the clock's integer ticks and the gain through exp(), so the
    // last bits depend on how the compiler rounds and contracts (clang at -O1 differs from gcc
    // in the 17th digit); nav1_cdi lands near zero, where that is many units of its last place.
    // A wrong gain or time constant is off by far more than this.
    const double tolerance = 1e-12;
    EXPECT_NEAR(v.nav1_cdi, 0.5 + a * (-1.0 - 0.5), tolerance);
    EXPECT_NEAR(v.nav1_gs, -0.5 + a * (-1.0 + 0.5), tolerance);
    EXPECT_NEAR(v.nav2_cdi, 1.0 + a * (-1.0 - 1.0), tolerance);
    EXPECT_NEAR(v.nav2_gs, 0.0 + a * (-1.0 - 0.0), tolerance);
}

TEST(DisplayDynamics, AttitudeTimeConstants) {
    struct Case { const char* name; double pitch_from, pitch_to, bank_from, bank_to, tp, tb; };
    const Case cases[] = {
        {"small", 0.0, 0.5, 10.0, 10.9, 0.16, 0.16},
        {"medium", 0.0, -3.0, 10.0, 14.99, 0.08, 0.08},
        {"large", 0.0, 12.0, 10.0, 5.0, 0.04, 0.04},
        {"axes apart", 2.0, 2.2, 0.0, 45.0, 0.16, 0.04},
    };
    const double dt = 1.0 / 32.0;
    for (const Case& c : cases) {
        DisplayDynamics dyn;
        InstrumentValues v = quiet_record();
        v.pitch_deg = c.pitch_from;
        v.bank_deg = c.bank_from;
        apply_display_dynamics(dyn, v, true, at_s(0.0));
        EXPECT_EQ(v.pitch_deg, c.pitch_from) << c.name;
        v = quiet_record();
        v.pitch_deg = c.pitch_to;
        v.bank_deg = c.bank_to;
        apply_display_dynamics(dyn, v, true, at_s(dt));
        const double dp = c.pitch_to - c.pitch_from, db = c.bank_to - c.bank_from;
        EXPECT_DOUBLE_EQ(v.pitch_deg, c.pitch_from + (1.0 - std::exp(-dt / c.tp)) * dp) << c.name;
        EXPECT_DOUBLE_EQ(v.bank_deg, c.bank_from + (1.0 - std::exp(-dt / c.tb)) * db) << c.name;
    }
}

TEST(DisplayDynamics, BankCrossingHalfCircle) {
    DisplayDynamics dyn;
    InstrumentValues v = quiet_record();
    v.bank_deg = 179.8;
    apply_display_dynamics(dyn, v, true, at_s(0.0));
    v = quiet_record();
    v.bank_deg = -179.2;  // one degree further right
    apply_display_dynamics(dyn, v, true, at_s(0.05));
    EXPECT_NEAR(v.bank_deg, 179.8 + (1.0 - std::exp(-0.05 / 0.08)) * 1.0, 1e-9);
    EXPECT_GT(v.bank_deg, 180.0);
}

TEST(DisplayDynamics, AttitudeOnlyWhileLive) {
    DisplayDynamics dyn;
    InstrumentValues v = quiet_record();
    v.pitch_deg = 0.0;
    apply_display_dynamics(dyn, v, true, at_s(0.0));
    v = quiet_record();
    v.pitch_deg = 10.0;
    apply_display_dynamics(dyn, v, false, at_s(0.05));
    EXPECT_EQ(v.pitch_deg, 10.0);  // preview passes unchanged
    EXPECT_FALSE(dyn.attitude.has_value());
    v = quiet_record();
    v.pitch_deg = -4.0;
    apply_display_dynamics(dyn, v, true, at_s(0.1));
    EXPECT_EQ(v.pitch_deg, -4.0);  // restarts from the raw value
}

// Runs one live frame at time t with the simulator's clock reading `raw`; returns the shown clock.
double clock_frame(DisplayDynamics& dyn, double t, double raw, double rate = 1.0,
                   bool live = true) {
    InstrumentValues v = quiet_record();
    v.local_time_s = raw;
    v.sim_rate = rate;
    apply_display_dynamics(dyn, v, live, at_s(t));
    return v.local_time_s;
}

TEST(DisplayDynamics, ClockRunsBetweenUpdates) {
    DisplayDynamics dyn;
    EXPECT_EQ(clock_frame(dyn, 0.0, 36000.0), 36000.0);  // first live frame: raw, base taken
    EXPECT_DOUBLE_EQ(clock_frame(dyn, 0.25, 36000.0), 36000.25);
    // At the simulation rate.
    DisplayDynamics fast;
    clock_frame(fast, 0.0, 100.0, 4.0);
    EXPECT_DOUBLE_EQ(clock_frame(fast, 0.125, 100.25, 4.0), 100.5);
    // A rate that is not a positive number runs at 1.
    for (double rate : {0.0, -2.0, std::nan("")}) {
        DisplayDynamics d;
        clock_frame(d, 0.0, 100.0, rate);
        EXPECT_DOUBLE_EQ(clock_frame(d, 0.25, 100.0, rate), 100.25) << rate;
    }
}

TEST(DisplayDynamics, ClockAcrossMidnight) {
    DisplayDynamics dyn;
    clock_frame(dyn, 0.0, 86399.5);
    // The simulator has wrapped to 0.3; the extrapolation says 0.5, 0.2 s ahead: kept.
    EXPECT_DOUBLE_EQ(clock_frame(dyn, 1.0, 0.3), 0.5);
    // The simulator ahead across midnight by more than 0.25 s: shown extrapolated, then rebased.
    DisplayDynamics d2;
    clock_frame(d2, 0.0, 86399.0);
    EXPECT_DOUBLE_EQ(clock_frame(d2, 0.5, 0.5), 86399.5);
    EXPECT_DOUBLE_EQ(dyn.clock->seconds_of_day, 86399.5);  // first base still kept: d < 0.25
    EXPECT_DOUBLE_EQ(d2.clock->seconds_of_day, 86399.5);
    EXPECT_DOUBLE_EQ(clock_frame(d2, 1.0, 1.0), 0.0);
}

TEST(DisplayDynamics, ClockResyncs) {
    struct Case { const char* name; double raw_at_1s; double want; };
    // Base 1000 at t = 0; one second later the extrapolation says 1001.
    const Case cases[] = {
        {"in step", 1001.0, 1001.0},
        {"sim 0.4 s behind", 1000.6, 1001.0},
        {"sim 0.6 s behind: jump back", 1000.4, 1000.4},
        {"sim 1.9 s ahead", 1002.9, 1001.0},
        {"sim 2.1 s ahead: jump", 1003.1, 1003.1},
        {"sim half a day away", 1001.0 + 43200.0, 1001.0 + 43200.0},
    };
    for (const Case& c : cases) {
        DisplayDynamics dyn;
        clock_frame(dyn, 0.0, 1000.0);
        EXPECT_DOUBLE_EQ(clock_frame(dyn, 1.0, c.raw_at_1s), c.want) << c.name;
    }
}

TEST(DisplayDynamics, PausedSimulatorClockJumpsBack) {
    DisplayDynamics dyn;
    clock_frame(dyn, 0.0, 500.0);
    double max_shown = 0.0;
    int jumps = 0;
    double last = 500.0;
    for (int i = 1; i <= 128; ++i) {  // two seconds at 64 frames per second
        const double shown = clock_frame(dyn, i / 64.0, 500.0);
        max_shown = std::max(max_shown, shown);
        if (shown < last) ++jumps;
        last = shown;
    }
    EXPECT_LE(max_shown, 500.5);
    EXPECT_GE(max_shown, 500.45);
    EXPECT_GE(jumps, 3);
}

TEST(DisplayDynamics, ClockStateKeptOverPreviewFrames) {
    DisplayDynamics dyn;
    clock_frame(dyn, 0.0, 1000.0);
    EXPECT_EQ(clock_frame(dyn, 1.0, 36630.0, 1.0, false), 36630.0);  // preview: raw
    EXPECT_DOUBLE_EQ(dyn.clock->seconds_of_day, 1000.0);
    EXPECT_DOUBLE_EQ(clock_frame(dyn, 2.0, 1002.0), 1002.0);  // extrapolation still running
}

TEST(LayoutFlags, FromSettingsAndEngineCount) {
    struct Case { uint8_t mode; double engines; bool live, nav_hsi, want_twin; };
    const Case cases[] = {
        {0, 1.0, true, true, false},   {0, 2.0, true, false, true},
        {0, 1.5, true, true, true},    {0, std::nan(""), true, true, false},
        {0, 1.0, false, true, true},   // the preview shows the twin layout
        {1, 2.0, true, true, false},   {1, 2.0, false, false, false},
        {2, 1.0, true, true, true},    {2, 1.0, false, true, true},
    };
    for (const Case& c : cases) {
        InstrumentValues v;
        v.engine_count = c.engines;
        TWIN_LAYOUT = !c.want_twin;
        NAV_HSI_LAYOUT = !c.nav_hsi;
        set_layout_flags(c.mode, c.nav_hsi, v, c.live);
        EXPECT_EQ(TWIN_LAYOUT.load(), c.want_twin) << int(c.mode) << " " << c.engines << c.live;
        EXPECT_EQ(NAV_HSI_LAYOUT.load(), c.nav_hsi);
    }
}

// A source that takes over while the other was on show (no frame between them) starts afresh,
// as does one whose link was lost; a frame not from a live link is left as it reads.
TEST(StripScales, HeldForTheLiveLinkOnShowOnly) {
    struct Step {
        const char* what;
        LinkId source;
        bool live_shown;
        double volts, fuel;  // both buses, both tanks; no capacity known
        bool volts_24;
        double fuel_scale;
    };
    const Step steps[] = {
        {"MSFS proves 24 V and 120 gal", LinkId::Msfs, true, 17.1, 61, true, 120},
        {"MSFS held", LinkId::Msfs, true, 16.9, 59, true, 120},
        {"X-Plane straight after: its own", LinkId::XPlane, true, 16.9, 59, false, 60},
        {"X-Plane proves 24 V and 240 gal", LinkId::XPlane, true, 28, 130, true, 240},
        {"X-Plane held", LinkId::XPlane, true, 16.9, 59, true, 240},
        {"its last snapshot, the link lost", LinkId::XPlane, false, 16.9, 59, false, 60},
        {"X-Plane back", LinkId::XPlane, true, 16.9, 59, false, 60},
    };
    StripScaleMemory memory;
    for (const Step& s : steps) {
        InstrumentValues v;
        v.bus1_volts = v.bus2_volts = s.volts;
        v.fuel_left_gal = v.fuel_right_gal = s.fuel;
        hold_strip_scales(memory, v, s.source, s.live_shown, at_s(0));
        EXPECT_EQ(volts_24_system(v), s.volts_24) << s.what;
        EXPECT_EQ(twin_fuel_scale(v), s.fuel_scale) << s.what;
    }
}

// What an aircraft gives the strip in one sample: the bus (both buses), the nominal system
// voltage (which only X-Plane reports; 0 none), the engine count, each tank's contents and the
// capacity each tank reports (0 none).
struct Aircraft {
    double bus_v, nominal_v, engines, tank_gal, cap_gal;
};

InstrumentValues through_xplane(const Aircraft& a) {
    XPlaneRaw r{};
    r[38] = r[54] = a.bus_v;
    r[69] = a.nominal_v;
    r[55] = a.engines;
    r[67] = r[68] = a.tank_gal * 2.725;  // kilograms
    r[58] = 2 * a.cap_gal * 6.0;         // the aircraft's total in pounds, split evenly
    r[61] = 2;
    return xplane_to_instrument_values(r);
}

InstrumentValues through_msfs(const Aircraft& a) {
    MsfsValues v{};
    v[48] = a.bus_v;  // the main bus; the per-bus rows at 0 follow it
    v[67] = a.engines;
    v[63] = v[64] = a.tank_gal;
    v[65] = v[66] = a.cap_gal;
    v[68] = 2 * a.cap_gal;
    MsfsReceived received{};
    received.fill(true);
    HeadingBugChoice choice;
    return convert_msfs_values(v, received, choice);
}

// Live passes at 30 a second, as the main loop draws a live link, through either link's
// conversion: each phase's aircraft (of the pass's number within the phase) for its seconds,
// with at most so many changes of the printed scales (each one a rebuild of the background);
// from a second into the last phase on, every pass must show `settled`.
TEST(StripScales, FollowTheAircraftAndHoldAtTheBoundaries) {
    using Sample = std::function<Aircraft(int)>;
    struct Phase {
        double seconds;
        Sample aircraft;
        int max_changes;
    };
    struct Sequence {
        const char* name;
        std::vector<Phase> phases;
        std::pair<bool, double> settled;  // the 24-V table, the fuel scale
    };
    // Noise of +/- 0.3 in steps of a thousandth, the same on every run.
    const auto noise = [](unsigned seed) {
        auto gen = std::make_shared<std::minstd_rand>(seed);
        return [gen] { return static_cast<double>(static_cast<int>((*gen)() % 601) - 300) / 1000.0; };
    };
    const auto steady = [](Aircraft a) { return [a](int) { return a; }; };
    const Aircraft twin_28{28, 28, 2, 70, 75}, twin_14{14, 14, 2, 8, 10};
    const Aircraft twin_28_unreported{28, 0, 2, 70, 0}, twin_14_unreported{14, 0, 2, 8, 0};
    const auto volts_noise = noise(7), fuel_noise = noise(11);
    const Sequence sequences[] = {
        {"28-V twin with 75-gal tanks, then a 14-V twin with 10-gal tanks",
         {{2, steady(twin_28), 1}, {2, steady(twin_14), 1}}, {false, 60}},
        {"the same, neither reporting its system or capacities",
         {{2, steady(twin_28_unreported), 1}, {2, steady(twin_14_unreported), 1}}, {false, 60}},
        {"the 14-V twin loaded cold and dark",
         {{2, steady(twin_28), 1}, {2, steady({0, 14, 2, 8, 10}), 1}}, {false, 60}},
        {"a 28-V twin swapped for a 14-V one with the same engines and tanks, cold and dark",
         {{2, steady({28, 28, 2, 30, 40}), 1}, {2, steady({0, 14, 2, 30, 40}), 1}}, {false, 60}},
        {"a 24-V bus dropping out for a few passes",
         {{1, steady(twin_28_unreported), 1}, {0.3, steady({0, 0, 2, 70, 0}), 0}, {2, steady(twin_28_unreported), 0}},
         {true, 120}},
        {"a reported 13-gal capacity after 150-gal tanks",
         {{2, steady({14, 14, 2, 140, 150}), 1}, {2, steady({14, 14, 2, 12, 13}), 1}}, {false, 60}},
        {"bus alternating 16.9 / 17.1 V, then 14 V",
         {{3, [](int i) { return Aircraft{i % 2 ? 17.1 : 16.9, 0, 2, 30, 0}; }, 1},
          {2, steady({14, 0, 2, 30, 0}), 1}},
         {false, 60}},
        {"bus 17 +/- 0.3 V, then 14 V",
         {{3, [&](int) { return Aircraft{17 + volts_noise(), 0, 2, 30, 0}; }, 1},
          {2, steady({14, 0, 2, 30, 0}), 1}},
         {false, 60}},
        {"one sample of 17.5 V on a 14-V bus",
         {{2, [](int i) { return Aircraft{i == 10 ? 17.5 : 14, 0, 2, 30, 0}; }, 2}}, {false, 60}},
        {"tanks alternating 59.9 / 60.1 gal, then 40 gal",
         {{3, [](int i) { return Aircraft{14, 0, 2, i % 2 ? 60.1 : 59.9, 0}; }, 1},
          {2, steady({14, 0, 2, 40, 0}), 1}},
         {false, 60}},
        {"tanks 120 +/- 0.3 gal, then 100 gal",
         {{3, [&](int) { return Aircraft{28, 0, 2, 120 + fuel_noise(), 0}; }, 1},
          {2, steady({28, 0, 2, 100, 0}), 1}},
         {true, 120}},
    };
    const struct {
        const char* name;
        LinkId id;
        InstrumentValues (*convert)(const Aircraft&);
    } links[] = {{"X-Plane", LinkId::XPlane, through_xplane}, {"MSFS", LinkId::Msfs, through_msfs}};
    for (const auto& link : links) {
        for (const Sequence& seq : sequences) {
            SCOPED_TRACE(std::string(link.name) + ": " + seq.name);
            StripScaleMemory memory;
            std::optional<std::pair<bool, double>> shown;
            int settled_from = 0;  // the pass of the last phase from which `settled` shows
            int capacities_redrawn = 0;
            double t = 0;
            for (size_t p = 0; p < seq.phases.size(); ++p) {
                const Phase& phase = seq.phases[p];
                const bool last = p + 1 == seq.phases.size();
                int changes = 0;
                const int passes = static_cast<int>(std::lround(phase.seconds * 30));
                for (int i = 0; i < passes; ++i, t += 1.0 / 30) {
                    const Aircraft a = phase.aircraft(i);
                    InstrumentValues v = link.convert(a);
                    hold_strip_scales(memory, v, link.id, true, at_s(t));
                    const std::pair<bool, double> now{volts_24_system(v), twin_fuel_scale(v)};
                    if (shown && *shown != now) ++changes;
                    shown = now;
                    if (last && now != seq.settled) settled_from = i + 1;
                    // A capacity the aircraft reports is what the strip is drawn for.
                    if (a.cap_gal > 0 && std::fabs(v.fuel_left_cap_gal - a.cap_gal) > 1e-9) ++capacities_redrawn;
                }
                EXPECT_LE(changes, phase.max_changes) << "phase " << p;
            }
            EXPECT_LE(settled_from, 30) << "passes of the last phase before it settled";
            EXPECT_EQ(shown, seq.settled);
            EXPECT_EQ(capacities_redrawn, 0);
        }
    }
}

}  // namespace
}  // namespace zarv
