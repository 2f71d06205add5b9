#include "panel/preview.h"

#include <cmath>

namespace zarv {

namespace {

constexpr double SPRING_OMEGA_D = 9.526279441628825;  // damped frequency, 11 * sqrt(0.75)
constexpr double SPRING_SIN_GAIN = 0.5773502691896258;  // 0.5 / sqrt(0.75)
constexpr double SPRING_DECAY = 5.5;                    // 11 * 0.5

// Remainder of x / m brought into [0, m).
double positive_fmod(double x, double m) {
    double r = std::fmod(x, m);
    return r < 0.0 ? r + m : r;
}

// Phase counter c (a whole number held as f64) modulo 4, non-negative.
int phase_index(double c) {
    double m = positive_fmod(c, 4.0);
    return std::isfinite(m) ? static_cast<int>(m) : 0;
}

}  // namespace

double spring_step_response(double h) {
    if (!(h > 0.0)) return 0.0;
    double wh = SPRING_OMEGA_D * h;
    return 1.0 - (std::cos(wh) + SPRING_SIN_GAIN * std::sin(wh)) * std::exp(-SPRING_DECAY * h);
}

double flag_pulse(double t, double rise, double fall, double period) {
    double r = positive_fmod(t, period);
    if (r < rise) return 1.0 - spring_step_response(r + period - fall);
    if (r < fall) return spring_step_response(r - rise);
    return 1.0 - spring_step_response(r - fall);
}

InstrumentValues preview_instrument_values(double t) {
    using std::cos;
    using std::fmod;
    using std::sin;

    const double c1 = std::floor(t / 2.5);
    const double c2 = std::floor((t + 5.0) / 2.5);
    const int i1 = phase_index(c1);
    const int i2 = phase_index(c2);

    InstrumentValues v;
    v.ias_kt = 90.0 + 30.0 * sin(t);
    v.pitch_deg = 5.0 * sin(0.7 * t);
    v.bank_deg = 15.0 * sin(0.5 * t);
    v.altitude_ft = 3500.0 + 500.0 * sin(0.3 * t);
    v.baro_inhg = 29.92 + 0.9 * sin(0.35 * t);
    v.heading_deg = fmod(10.0 * t, 360.0);
    v.heading_bug_deg = fmod(15.0 * t, 360.0);
    v.heading_bug_rel_deg = fmod(5.0 * t, 360.0);
    v.heading_mag_deg = v.heading_deg;
    v.hobbs_hours = 123.4 + t / 360.0;
    v.vertical_speed_fpm = 500.0 * sin(0.8 * t);
    v.turn_rate_dps = 1.5 * sin(0.5 * t);
    v.slip_ball = 0.2 * sin(0.9 * t);
    v.eng1_rpm = 2300.0 + 60.0 * cos(0.8 * t);
    v.eng1_oil_temp_c = 95.0 + 4.0 * cos(0.4 * t);
    v.eng1_oil_press_psi = 75.0 + 18.0 * sin(0.55 * t);
    v.eng1_fuel_flow_gph = 11.0 + 0.8 * sin(0.6 * t);
    v.fuel_total_gal = 36.0 + 10.0 * sin(0.25 * t);

    v.nav1_obs_deg = fmod(12.0 * t + 45.0, 360.0);
    v.nav1_cdi = sin(0.6 * t);
    v.nav1_flag_raw = PREVIEW_NAV_FLAGS[i1];
    v.nav1_gs = -cos(0.4 * t);
    v.nav2_obs_deg = fmod(225.0 - 9.0 * t, 360.0);
    if (v.nav2_obs_deg < 0.0) v.nav2_obs_deg += 360.0;
    v.nav2_cdi = -cos(0.5 * t);
    v.nav2_flag_raw = PREVIEW_NAV_FLAGS[i2];
    v.nav2_gs = sin(0.45 * t);
    // The drums turn one cell per phase, springing into place at the start of each.
    v.nav1_tofrom = c1 - 1.0 + spring_step_response(t - 2.5 * c1);
    v.nav2_tofrom = c2 - 1.0 + spring_step_response(t + 5.0 - 2.5 * c2);

    v.com1_active_mhz = 118.7;
    v.com1_standby_mhz = 121.5;
    v.com2_active_mhz = 124.85;
    v.com2_standby_mhz = 118.0;
    v.nav1_active_mhz = 110.3;
    v.nav1_standby_mhz = 113.9;
    v.nav2_active_mhz = 115.2;
    v.nav2_standby_mhz = 108.6;
    v.adf_freq_khz = 350.0;
    v.adf_bearing_deg = fmod(10.0 * t + 40.0, 360.0);
    v.adf_valid = 1.0;
    v.xpdr_code = 1200.0;
    v.xpdr_mode = 3.0;
    v.local_time_s = 36630.0 + t / 1.5;
    v.sim_rate = 1.0;

    v.eng1_egt_c = 740.0 + 40.0 * cos(0.5 * t);
    v.eng1_cht_c = 195.0 + 8.0 * sin(0.45 * t);
    v.bus1_volts = 13.8 + 0.7 * sin(0.6 * t);
    v.engine_count = 2.0;
    v.eng2_rpm = 2380.0 + 60.0 * sin(0.9 * t);
    v.eng2_oil_temp_c = 88.0 + 4.0 * sin(0.4 * t);
    v.eng2_oil_press_psi = 68.0 + 16.0 * cos(0.5 * t);
    v.eng2_fuel_flow_gph = 10.5 + 0.8 * cos(0.6 * t);
    v.eng2_egt_c = 860.0 + 40.0 * sin(0.5 * t);
    v.eng2_cht_c = 210.0 + 8.0 * cos(0.45 * t);
    v.bus2_volts = 13.8 + 0.7 * cos(0.6 * t);
    v.fuel_left_gal = 78.0 + 18.0 * sin(0.22 * t);
    v.fuel_right_gal = 72.0 + 18.0 * cos(0.22 * t);
    v.fuel_left_cap_gal = 100.0;
    v.fuel_right_cap_gal = 100.0;

    // Climbs to 3000 ft and back down every 16 s.
    const double f = positive_fmod(t / 16.0, 1.0);
    v.radio_alt_ft = f < 0.5 ? 6000.0 * f : 6000.0 * (1.0 - f);
    v.ra_off_flag = flag_pulse(t, 6.666666666666667, 9.333333333333334, 16.0);
    v.decision_height_ft = 300.0 + 200.0 * sin(0.45 * t);
    v.hsi_nav_flag = flag_pulse(t, 5.0, 7.5, 10.0);
    v.hsi_hdg_flag = flag_pulse(t, 2.5, 5.0, 10.0);

    v.vs0_kt = 40.0;
    v.vs1_kt = 48.0;
    v.vfe_kt = 85.0;
    v.vno_kt = 129.0;
    v.vne_kt = 163.0;

    v.nav1_receiving = i1 != 2;
    v.nav2_receiving = i2 != 2;
    v.com1_receive = true;
    v.com2_receive = false;
    v.volts_24 = false;
    v.radio_alt_valid = true;
    v.heading_invalid = i1 == 1;
    v.temps_were_fahrenheit = false;
    return v;
}

}  // namespace zarv
