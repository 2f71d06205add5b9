#include <algorithm>
#include <cmath>

#include "base/angles.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

constexpr double KG_PER_GALLON = 2.725;   // fuel masses from X-Plane are kilograms
constexpr double LB_PER_GALLON = 6.0;     // except the aircraft's capacity, which is pounds
constexpr double FEET_PER_METRE = 3.28084;

double fahrenheit_to_c(double x) { return (x - 32.0) * 5.0 / 9.0; }

// Needle deviation in dots; 2.5 dots is full scale.
double deviation(double dots) { return std::clamp(dots / 2.5, -1.0, 1.0); }

// X-Plane reports radio frequencies in whichever unit the aircraft uses (Hz, 10 kHz, 100 kHz or MHz).
double frequency_mhz(double x) {
    if (x > 1000000.0) return x / 1000000.0;
    if (x > 10000.0) return x / 100.0;
    if (x > 1000.0) return x / 10.0;
    return x;
}

// 0 TO, 1 FROM, 2 OFF, from X-Plane's flag 0 off, 1 to, 2 from.
double to_from_drum(double flag) {
    if (!(flag > 0.5)) return 2.0;
    return flag < 1.5 ? 0.0 : 1.0;
}

// Some X-Plane versions report "deg_C" engine temperatures in Fahrenheit; the "deg_cel" twin is
// always Celsius, so a difference between the two gives the unit away.
bool deg_c_rows_are_fahrenheit(double deg_c_egt, double deg_cel_egt, double oil) {
    if (deg_cel_egt != 0.0) return std::fabs(deg_c_egt - deg_cel_egt) > 1.0;
    return oil > 160.0;
}

// Exhaust gas (limit 1000) and cylinder head (limit 300) temperatures: the Celsius row when it
// reports, else the other row, taken as Fahrenheit when it is too hot to be Celsius.
double engine_temp_c(double deg_cel, double deg_c, double fahrenheit_above) {
    if (deg_cel != 0.0) return deg_cel;
    return deg_c > fahrenheit_above ? fahrenheit_to_c(deg_c) : deg_c;
}

// Tank capacity in gallons: the aircraft's total split by the tank's ratio, or evenly.
double tank_capacity_gal(double total_lb, double ratio, double tanks) {
    if (!(total_lb > 0.0)) return 0.0;
    if (ratio > 0.0) return total_lb / LB_PER_GALLON * ratio;
    if (tanks >= 2.0) return total_lb / LB_PER_GALLON / tanks;
    return 0.0;
}

}  // namespace

InstrumentValues xplane_to_instrument_values(const XPlaneRaw& r) {
    InstrumentValues v;
    const bool oil1_f = deg_c_rows_are_fahrenheit(r[36], r[63], r[10]);
    const bool oil2_f = deg_c_rows_are_fahrenheit(r[52], r[65], r[49]);

    v.ias_kt = r[0];
    v.pitch_deg = std::isfinite(r[70]) ? r[70] : r[1];
    v.bank_deg = std::isfinite(r[71]) ? r[71] : r[2];
    v.altitude_ft = r[3];
    v.baro_inhg = r[4] > 20.0 ? r[4] : 29.92;
    v.heading_deg = norm360(r[5]);
    v.heading_bug_deg = r[6];
    v.heading_bug_rel_deg = 0.0;
    v.heading_mag_deg = norm360(r[5]);
    v.hobbs_hours = r[44] / 3600.0;
    v.vertical_speed_fpm = r[7];
    v.turn_rate_dps = 0.0;
    const double ball = std::clamp(r[8] / -10.0, -1.0, 1.0);
    v.slip_ball = std::fabs(ball) < 0.02 ? 0.0 : ball;

    v.eng1_rpm = r[9];
    v.eng1_oil_temp_c = oil1_f ? fahrenheit_to_c(r[10]) : r[10];
    v.eng1_oil_press_psi = r[11];
    v.eng1_fuel_flow_gph = r[12] * 3600.0 / KG_PER_GALLON;
    const double tanks_kg = r[67] + r[68];
    v.fuel_total_gal = (tanks_kg > 0.0 ? tanks_kg : r[13]) / KG_PER_GALLON;

    v.nav1_obs_deg = r[14];
    v.nav1_cdi = deviation(r[15]);
    v.nav1_flag_raw = r[16];
    v.nav1_gs = r[16] > 0.5 ? deviation(r[17]) : 0.0;
    v.nav2_obs_deg = r[18];
    v.nav2_cdi = deviation(r[19]);
    v.nav2_flag_raw = r[20];
    v.nav2_gs = r[20] > 0.5 ? deviation(r[21]) : 0.0;
    v.nav1_tofrom = to_from_drum(r[16]);
    v.nav2_tofrom = to_from_drum(r[20]);

    for (int i = 0; i < 8; ++i) instrument_slot(v, 28 + i) = frequency_mhz(r[22 + static_cast<size_t>(i)]);
    v.adf_freq_khz = r[30] > 10000.0 ? r[30] / 1000.0 : r[30];
    v.adf_bearing_deg = norm360(r[31] + v.heading_deg);
    v.adf_valid = r[30] > 0.0 ? 1.0 : 0.0;
    v.xpdr_code = r[32];
    v.xpdr_mode = r[33];
    double tod = std::fmod(r[34], 86400.0);
    if (tod < 0.0) tod += 86400.0;
    v.local_time_s = tod;
    v.sim_rate = r[35] > 0.0 ? r[35] : 1.0;

    v.eng1_egt_c = engine_temp_c(r[63], r[36], 1000.0);
    v.eng1_cht_c = engine_temp_c(r[64], r[37], 300.0);
    v.bus1_volts = r[38];
    v.engine_count = r[55];
    v.eng2_rpm = r[48];
    v.eng2_oil_temp_c = oil2_f ? fahrenheit_to_c(r[49]) : r[49];
    v.eng2_oil_press_psi = r[50];
    v.eng2_fuel_flow_gph = r[51] * 3600.0 / KG_PER_GALLON;
    v.eng2_egt_c = engine_temp_c(r[65], r[52], 1000.0);
    v.eng2_cht_c = engine_temp_c(r[66], r[53], 300.0);
    v.bus2_volts = r[54] > 1.0 ? r[54] : r[38];

    v.fuel_left_gal = (r[67] > 0.0 ? r[67] : r[56]) / KG_PER_GALLON;
    v.fuel_right_gal = (r[68] > 0.0 ? r[68] : r[57]) / KG_PER_GALLON;
    v.fuel_left_cap_gal = tank_capacity_gal(r[58], r[59], r[61]);
    v.fuel_right_cap_gal = tank_capacity_gal(r[58], r[60], r[61]);

    const double agl_ft = r[62] * FEET_PER_METRE;
    v.radio_alt_ft = std::fmax(agl_ft, 0.0);  // fmax drops a not-a-number
    v.ra_off_flag = (!std::isfinite(r[62]) || agl_ft > 2500.0) ? 1.0 : 0.0;
    v.decision_height_ft = 200.0;
    v.hsi_nav_flag = 0.0;
    v.hsi_hdg_flag = 0.0;

    v.vs0_kt = r[39];
    v.vs1_kt = r[40];
    v.vfe_kt = r[41];
    v.vno_kt = r[42];
    v.vne_kt = r[43];

    v.nav1_receiving = r[16] > 0.5;
    v.nav2_receiving = r[20] > 0.5;
    v.com1_receive = true;
    v.com2_receive = true;
    v.volts_24 = std::fmax(r[38], r[54]) > 17.0 || r[69] > 17.0;
    v.radio_alt_valid = std::isfinite(r[62]);
    v.heading_invalid = false;
    v.temps_were_fahrenheit = (r[63] != 0.0 && std::fabs(r[36] - r[63]) > 1.0) || r[36] > 1000.0 || r[37] > 300.0;
    return v;
}

InstrumentValues xplane_filtered_values(XPlaneLinkState& link, XPlaneClock::time_point now) {
    using Seconds = std::chrono::duration<double>;

    // Turn rate from the heading's change; packets closer than 20 ms are measured together with
    // the next one, since their tiny interval would magnify rounding in the heading.
    const double heading = norm360(link.raw[5]);
    if (!link.heading_timer) {
        link.heading_timer = now;
        link.previous_heading = heading;
    } else {
        const double dt = Seconds(now - *link.heading_timer).count();
        if (dt > 0.02) {
            link.heading_timer = now;
            double d = heading - link.previous_heading;
            if (d > 180.0) d -= 360.0;
            if (d < -180.0) d += 360.0;
            // The average is never reset, so one sample of a not-a-number heading would
            // otherwise freeze the turn needle for good.
            const double sample = d / dt;
            if (std::isfinite(sample)) link.turn_rate_average = 0.7 * link.turn_rate_average + 0.3 * sample;
            link.previous_heading = heading;
        }
    }

    InstrumentValues v = xplane_to_instrument_values(link.raw);
    v.turn_rate_dps = std::clamp(link.turn_rate_average, -6.0, 6.0);

    const double ball = v.slip_ball;
    // A filter that took in a not-a-number starts again from the next value.
    if (!link.ball_timer || !std::isfinite(link.filtered_ball)) {
        link.filtered_ball = ball;
    } else {
        const double dt = Seconds(now - *link.ball_timer).count();
        const double a = 1.0 - std::exp(-std::min(dt, 0.5) / 0.15);
        link.filtered_ball += a * (ball - link.filtered_ball);
    }
    link.ball_timer = now;
    v.slip_ball = link.filtered_ball;
    return v;
}

}  // namespace zarv
