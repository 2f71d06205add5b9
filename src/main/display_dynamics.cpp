#include "main/display_dynamics.h"

#include <algorithm>
#include <cmath>

#include "panel/bar_strip.h"
#include "panel/panel_layout.h"

namespace zarv {

namespace {

constexpr double MAX_FRAME_STEP_S = 0.1;
constexpr double SUBSTEPS_PER_S = 240.0;
constexpr double SPRING_STIFFNESS = 121.0;  // 11 rad/s squared
constexpr double SPRING_DAMPING = 11.0;     // 2 * 0.5 * 11
constexpr double SECONDS_PER_DAY = 86400.0;

double seconds_between(std::chrono::steady_clock::time_point from,
                       std::chrono::steady_clock::time_point to) {
    const double s = std::chrono::duration<double>(to - from).count();
    return s > 0.0 ? s : 0.0;
}

// Drum cell for a TO/FROM code: 0 TO, 1 FROM, 2 OFF (also for a code that is not a number).
double drum_target(bool receiving, double flag_raw) {
    if (!receiving) return 2.0;
    if (flag_raw > 0.5 && flag_raw < 1.5) return 0.0;
    if (flag_raw >= 1.5) return 1.0;
    return 2.0;
}

// The nearer of the target's cells, going round the three-cell drum; a tie goes forwards.
double nearest_drum_cell(double position, double target) {
    double d = std::fmod(target - position, 3.0);
    if (d < 0.0) d += 3.0;
    if (d > 1.5) d -= 3.0;
    // position + d is target plus whole turns; naming the turn keeps the cell exact, so the
    // drum settles on the cell itself and not a rounding error away from it.
    const double turns = std::round((position + d - target) / 3.0);
    return target + 3.0 * turns;
}

void step_spring(Spring& s, double target, int substeps, double h) {
    for (int i = 0; i < substeps; ++i) {
        s.velocity += h * (SPRING_STIFFNESS * (target - s.position) - SPRING_DAMPING * s.velocity);
        s.position += h * s.velocity;
    }
    if (std::fabs(target - s.position) < 0.0005 && std::fabs(s.velocity) < 0.005) {
        s.position = target;
        s.velocity = 0.0;
    }
}

// Share of the remaining difference a first-order filter of time constant tau covers in dt.
double smoothing_gain(double dt, double tau) { return 1.0 - std::exp(-dt / tau); }

double low_pass(double last, double raw, double dt, double tau) {
    return last + smoothing_gain(dt, tau) * (raw - last);
}

double attitude_tau(double diff) {
    const double a = std::fabs(diff);
    if (a < 1.0) return 0.16;
    if (a < 5.0) return 0.08;
    return 0.04;
}

// A filter whose memory went non-finite would never recover; such memory counts as empty.
bool usable(double v) { return std::isfinite(v); }

void apply_springs(DisplayDynamics& dyn, InstrumentValues& v, int substeps, double h) {
    struct Drive {
        Spring& spring;
        double& slot;
        double target;
        bool cyclic;
    };
    Drive drives[] = {
        {dyn.nav1_drum, v.nav1_tofrom, drum_target(v.nav1_receiving, v.nav1_flag_raw), true},
        {dyn.nav2_drum, v.nav2_tofrom, drum_target(v.nav2_receiving, v.nav2_flag_raw), true},
        {dyn.ra_off, v.ra_off_flag, (v.radio_alt_valid && !(v.radio_alt_ft > 2500.0)) ? 0.0 : 1.0,
         false},
        {dyn.hsi_nav, v.hsi_nav_flag, v.nav1_receiving ? 0.0 : 1.0, false},
        {dyn.hsi_hdg, v.hsi_hdg_flag, v.heading_invalid ? 1.0 : 0.0, false},
    };
    for (Drive& d : drives) {
        if (!dyn.initialised) d.spring = Spring{d.target, 0.0};
        const double target = d.cyclic ? nearest_drum_cell(d.spring.position, d.target) : d.target;
        step_spring(d.spring, target, substeps, h);
        d.slot = d.spring.position;
    }
}

void apply_baro(DisplayDynamics& dyn, InstrumentValues& v, double dt) {
    const double raw = v.baro_inhg;
    double shown = raw;
    if (dyn.baro && usable(*dyn.baro)) {
        const double q = low_pass(*dyn.baro, raw, dt, 0.16);
        // Small settings changes show at once rather than creeping the last digit.
        shown = std::fabs(raw - q) < 0.0002 ? raw : q;
    }
    dyn.baro = shown;
    v.baro_inhg = shown;
}

void apply_deviations(DisplayDynamics& dyn, InstrumentValues& v, double dt) {
    std::pair<double&, double&> pairs[] = {
        {dyn.nav1_cdi, v.nav1_cdi}, {dyn.nav1_gs, v.nav1_gs},
        {dyn.nav2_cdi, v.nav2_cdi}, {dyn.nav2_gs, v.nav2_gs},
    };
    for (auto& [last, slot] : pairs) {
        if (dyn.initialised && usable(last)) slot = low_pass(last, slot, dt, 0.12);
        last = slot;
    }
}

void apply_attitude(DisplayDynamics& dyn, InstrumentValues& v, bool showing_live, double dt) {
    if (!showing_live) {
        dyn.attitude.reset();
        return;
    }
    if (dyn.attitude && usable(dyn.attitude->pitch) && usable(dyn.attitude->bank)) {
        const double dp = v.pitch_deg - dyn.attitude->pitch;
        double db = v.bank_deg - dyn.attitude->bank;
        if (db > 180.0) db -= 360.0;
        if (db < -180.0) db += 360.0;
        // Bank is left unwrapped so a roll through 180 keeps moving the short way.
        v.pitch_deg = dyn.attitude->pitch + smoothing_gain(dt, attitude_tau(dp)) * dp;
        v.bank_deg = dyn.attitude->bank + smoothing_gain(dt, attitude_tau(db)) * db;
    }
    dyn.attitude = DisplayDynamics::Attitude{v.pitch_deg, v.bank_deg};
}

double into_day(double s) {
    const double r = std::fmod(s, SECONDS_PER_DAY);
    return r < 0.0 ? r + SECONDS_PER_DAY : r;
}

void apply_clock(DisplayDynamics& dyn, InstrumentValues& v, bool showing_live,
                 std::chrono::steady_clock::time_point now) {
    if (!showing_live) return;
    const double raw = v.local_time_s;
    if (!dyn.clock || !usable(dyn.clock->seconds_of_day)) {
        dyn.clock = DisplayDynamics::ClockBase{raw, now};
        return;
    }
    const double rate = v.sim_rate > 0.0 ? v.sim_rate : 1.0;
    const double predicted =
        dyn.clock->seconds_of_day + seconds_between(dyn.clock->at, now) * rate;
    double d = into_day(raw - predicted);
    if (d > SECONDS_PER_DAY / 2.0) d -= SECONDS_PER_DAY;
    // Up to half a second ahead of the simulator and two behind, the clock runs on smoothly.
    if (d < -0.5 || std::fabs(d) > 2.0) {
        dyn.clock = DisplayDynamics::ClockBase{raw, now};
        return;
    }
    v.local_time_s = into_day(predicted);
    if (d > 0.25) dyn.clock = DisplayDynamics::ClockBase{v.local_time_s, now};
}

// How far below a boundary the values must read before a held scale is given up: 1 V under
// 17 V, a twentieth of the fuel boundary under it.
constexpr double VOLTS_BAND = 1.0;
constexpr double FUEL_BAND = 0.05;
// For how long, and over how many passes, they must read so: long enough that noise and
// alternating samples never get there, short enough that the next aircraft is followed within
// a second.
constexpr double LOWER_AFTER_S = 0.5;
constexpr int LOWER_AFTER_PASSES = 3;

double reported_capacity(double gal) { return gal > 0.0 ? gal : 0.0; }

// Counts a pass whose values read clearly below a held scale (`below`); true once they have
// for long enough, which also starts the count afresh.
bool lowered(StripScaleMemory::Lowering& l, bool below, std::chrono::steady_clock::time_point now) {
    if (!below) {
        l = {};
        return false;
    }
    if (l.passes == 0) l.since = now;
    ++l.passes;
    if (l.passes < LOWER_AFTER_PASSES || seconds_between(l.since, now) < LOWER_AFTER_S) return false;
    l = {};
    return true;
}

}  // namespace

void apply_display_dynamics(DisplayDynamics& dyn, InstrumentValues& frame, bool showing_live,
                            std::chrono::steady_clock::time_point now) {
    const double dt = seconds_between(dyn.last_step_at, now);
    dyn.last_step_at = now;
    // A frame after a pause moves everything by at most a tenth of a second.
    const double dt_c = std::min(dt, MAX_FRAME_STEP_S);
    const int substeps = std::max(1, static_cast<int>(std::ceil(dt_c * SUBSTEPS_PER_S)));
    const double h = dt_c / substeps;

    apply_springs(dyn, frame, substeps, h);
    apply_baro(dyn, frame, dt_c);
    apply_deviations(dyn, frame, dt_c);
    apply_attitude(dyn, frame, showing_live, dt_c);
    dyn.initialised = true;
    apply_clock(dyn, frame, showing_live, now);
}

void hold_strip_scales(StripScaleMemory& memory, InstrumentValues& frame, LinkId source, bool live_shown,
                       std::chrono::steady_clock::time_point now) {
    if (!live_shown || source != memory.source) memory = {};
    if (!live_shown) return;
    const double left_cap = reported_capacity(frame.fuel_left_cap_gal);
    const double right_cap = reported_capacity(frame.fuel_right_cap_gal);
    const double engines = std::isfinite(frame.engine_count) ? frame.engine_count : 0.0;
    const bool other_aircraft =
        engines != memory.engine_count || left_cap != memory.left_cap_gal || right_cap != memory.right_cap_gal;
    if (memory.source == LinkId::None || other_aircraft) {
        memory = {};
        memory.source = source;
        memory.engine_count = engines;
        memory.left_cap_gal = left_cap;
        memory.right_cap_gal = right_cap;
        memory.volts_24 = volts_24_system(frame);
        memory.fuel_scale = twin_fuel_scale(frame);
    }

    // A 24-V system named by the source or read on a bus is shown at once (the frame shows it
    // anyway); the 12-V table comes back once no flag is set and the buses read below the band.
    const bool frame_24 = volts_24_system(frame);
    const bool says_12 = !frame_24 && bus_volts_reading(frame) < VOLTS_24_ABOVE - VOLTS_BAND;
    const bool give_up_24 = lowered(memory.volts_lowering, memory.volts_24 && says_12, now);
    memory.volts_24 = frame_24 || (memory.volts_24 && !give_up_24);
    frame.volts_24 = memory.volts_24;

    // Reported capacities give the scale themselves and change only with the aircraft; without
    // them the tanks' contents choose it, and the memory stands in for the capacities.
    const double frame_scale = twin_fuel_scale(frame);
    if (left_cap > 0.0 || right_cap > 0.0) {
        memory.fuel_scale = frame_scale;
        return;
    }
    const double contents = std::fmax(frame.fuel_left_gal, frame.fuel_right_gal);
    const bool below = frame_scale < memory.fuel_scale && contents < memory.fuel_scale / 2 * (1.0 - FUEL_BAND);
    const bool give_up_scale = lowered(memory.fuel_lowering, below, now);
    if (frame_scale > memory.fuel_scale || give_up_scale) memory.fuel_scale = frame_scale;
    frame.fuel_left_cap_gal = frame.fuel_right_cap_gal = memory.fuel_scale;
}

bool twin_layout_for(uint8_t engine_mode, double engine_count, bool showing_live) {
    if (engine_mode == 1) return false;
    if (engine_mode == 2) return true;
    return showing_live ? engine_count >= 1.5 : true;
}

void set_layout_flags(uint8_t engine_mode, bool nav_hsi, const InstrumentValues& frame,
                      bool showing_live) {
    TWIN_LAYOUT.store(twin_layout_for(engine_mode, frame.engine_count, showing_live),
                      std::memory_order_relaxed);
    NAV_HSI_LAYOUT.store(nav_hsi, std::memory_order_relaxed);
}

}  // namespace zarv
