#include "simconnect/msfs_values.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/angles.h"
#include "base/numbers.h"

namespace zarv {

const std::array<SimVarRow, MSFS_SIMVAR_COUNT> MSFS_SIMVARS = {{
    {"AIRSPEED INDICATED", "knots"},
    {"PLANE PITCH DEGREES", "degrees"},
    {"PLANE BANK DEGREES", "degrees"},
    {"INDICATED ALTITUDE", "feet"},
    {"TURN INDICATOR RATE", "degrees per second"},
    {"TURN COORDINATOR BALL", "position"},
    {"HEADING INDICATOR", "degrees"},
    {"VERTICAL SPEED", "feet per minute"},
    {"KOHLSMAN SETTING HG", "inHg"},
    {"GENERAL ENG RPM:1", "rpm"},
    {"ENG OIL PRESSURE:1", "psi"},
    {"ENG OIL TEMPERATURE:1", "celsius"},
    {"FUEL TOTAL QUANTITY", "gallons"},
    {"ENG FUEL FLOW GPH:1", "gallons per hour"},
    {"ENG FUEL FLOW PPH:1", "pounds per hour"},
    {"NAV OBS:1", "degrees"},
    {"NAV CDI:1", "number"},
    {"NAV TOFROM:1", "enum"},
    {"NAV HAS NAV:1", "bool"},
    {"NAV GSI:1", "number"},
    {"NAV OBS:2", "degrees"},
    {"NAV CDI:2", "number"},
    {"NAV TOFROM:2", "enum"},
    {"NAV HAS NAV:2", "bool"},
    {"NAV GSI:2", "number"},
    {"NAV HAS GLIDE SLOPE:1", "bool"},
    {"COM ACTIVE FREQUENCY:1", "MHz"},
    {"COM STANDBY FREQUENCY:1", "MHz"},
    {"COM ACTIVE FREQUENCY:2", "MHz"},
    {"COM STANDBY FREQUENCY:2", "MHz"},
    {"NAV ACTIVE FREQUENCY:1", "MHz"},
    {"NAV STANDBY FREQUENCY:1", "MHz"},
    {"NAV ACTIVE FREQUENCY:2", "MHz"},
    {"NAV STANDBY FREQUENCY:2", "MHz"},
    {"TRANSPONDER CODE:1", "BCO16"},
    {"ADF ACTIVE FREQUENCY:1", "Hz"},
    {"COM RECEIVE:1", "bool"},
    {"COM RECEIVE:2", "bool"},
    {"DESIGN SPEED VS0", "kias"},
    {"DESIGN SPEED VS1", "kias"},
    {"DESIGN SPEED VC", "knots"},
    {"REFERENCE SPEED MAX IAS", "knots"},
    {"FLAPS CURRENT SPEED LIMITATION", "knots"},
    {"ADF RADIAL:1", "degrees"},
    {"ADF SIGNAL:1", "number"},
    {"LOCAL TIME", "seconds"},
    {"ENG EXHAUST GAS TEMPERATURE:1", "celsius"},
    {"ENG CYLINDER HEAD TEMPERATURE:1", "celsius"},
    {"ELECTRICAL MAIN BUS VOLTAGE", "volts"},
    {"ZULU TIME", "seconds"},
    {"TIME ZONE OFFSET", "seconds"},
    {"SIMULATION RATE", "number"},
    {"AUTOPILOT HEADING LOCK DIR:1", "degrees"},
    {"AUTOPILOT HEADING LOCK DIR:2", "degrees"},
    {"PLANE HEADING DEGREES MAGNETIC", "degrees"},
    {"GENERAL ENG RPM:2", "rpm"},
    {"ENG OIL PRESSURE:2", "psi"},
    {"ENG OIL TEMPERATURE:2", "celsius"},
    {"ENG FUEL FLOW GPH:2", "gallons per hour"},
    {"ENG FUEL FLOW PPH:2", "pounds per hour"},
    {"ENG EXHAUST GAS TEMPERATURE:2", "celsius"},
    {"ENG CYLINDER HEAD TEMPERATURE:2", "celsius"},
    {"ELECTRICAL BUS VOLTAGE:2", "volts"},
    {"FUEL LEFT QUANTITY", "gallons"},
    {"FUEL RIGHT QUANTITY", "gallons"},
    {"FUEL LEFT CAPACITY", "gallons"},
    {"FUEL RIGHT CAPACITY", "gallons"},
    {"NUMBER OF ENGINES", "number"},
    {"FUEL TOTAL CAPACITY", "gallons"},
    {"ELECTRICAL BUS VOLTAGE:1", "volts"},
    {"PLANE ALT ABOVE GROUND", "feet"},
}};

namespace {

constexpr std::size_t HEADING_LOCK_DIR_1 = 52;
constexpr std::size_t HEADING_LOCK_DIR_2 = 53;

bool finite(double x) { return std::isfinite(x); }

// Deflections arrive either as a fraction or in the instrument's raw steps (127 for a needle,
// 119 for a glide slope); anything clearly beyond a fraction is taken as steps.
double scaled(double x, double n) {
    const double f = std::fabs(x) > 1.5 ? x / n : x;
    if (f > 1.0) return 1.0;
    if (f < -1.0) return -1.0;
    return f;
}

// The TO/FROM drum: 0 TO, 1 FROM, 2 OFF (no station, or the simulator says neither).
double tofrom_drum(double has_nav, double tofrom) {
    if (!(has_nav > 0.5)) return 2.0;
    if (!(tofrom > 0.5)) return 2.0;
    if (tofrom < 1.5) return 0.0;
    return 1.0;
}

// The simulator reports the squawk as BCO16: four octal digits, one per hex nibble.
double transponder_code(double bco16) {
    const std::int64_t r = trunc_saturating<std::int64_t>(std::round(bco16));
    if (r >= 1) {
        const int d0 = static_cast<int>(r & 0xF), d1 = static_cast<int>((r >> 4) & 0xF);
        const int d2 = static_cast<int>((r >> 8) & 0xF), d3 = static_cast<int>((r >> 12) & 0xF);
        if (d0 <= 7 && d1 <= 7 && d2 <= 7 && d3 <= 7) return 1000.0 * d3 + 100.0 * d2 + 10.0 * d1 + d0;
    }
    return static_cast<double>(r);
}

// Some aircraft report times of day in milliseconds; no time of day reaches 1.5 days in seconds.
std::optional<double> usable_time(double t) {
    if (!finite(t) || !(t > 0.0)) return std::nullopt;
    return t > 129600.0 ? t / 1000.0 : t;
}

// LOCAL TIME is preferred, but some aircraft freeze or misreport it; when it strays more than half
// an hour from zulu minus the zone offset (away from the midnight wrap), the zulu-derived time wins.
double local_time(double local, double zulu, double zone_offset) {
    std::optional<double> from_zulu;
    if (const auto z = usable_time(zulu); z && *z <= 86400.0) {
        double a = std::fmod(std::fmod(*z, 86400.0) - zone_offset, 86400.0);
        if (a < 0.0) a += 86400.0;
        from_zulu = a;
    }
    if (const auto l = usable_time(local); l && *l <= 86400.0) {
        double t = std::fmod(*l, 86400.0);
        if (from_zulu) {
            const double d = std::fabs(t - *from_zulu);
            if (d > 1800.0 && d < 84600.0) t = *from_zulu;
        }
        return t;
    }
    return from_zulu.value_or(0.0);
}

double angular_distance(double a, double b) {
    const double d = std::fabs(norm360(a) - norm360(b));
    return d < 360.0 - d ? d : 360.0 - d;
}

// Aircraft drive either autopilot heading slot; the bug follows the one the user turns and,
// until one is turned, the one that holds a heading at all.
double heading_bug(const MsfsValues& v, bool any_received, HeadingBugChoice& c) {
    if (!any_received) return 0.0;
    const double value[2] = {v[HEADING_LOCK_DIR_1], v[HEADING_LOCK_DIR_2]};
    bool changed[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (!finite(value[i])) continue;
        changed[i] = c.previous[i] && angular_distance(value[i], *c.previous[i]) >= 0.5;
        c.previous[i] = value[i];
    }
    if (changed[0] != changed[1]) {
        c.selected = changed[0] ? 0 : 1;
        c.locked = true;
    } else if (changed[0]) {
        c.locked = true;
    } else if (!c.locked) {
        const double sel = value[c.selected], other = value[1 - c.selected];
        const bool sel_empty = !finite(sel) || norm360(sel) == 0.0;
        if (sel_empty && finite(other) && norm360(other) != 0.0) c.selected = 1 - c.selected;
    }
    const double sel = value[c.selected];
    return norm360(finite(sel) ? sel : value[1 - c.selected]);
}

}  // namespace

InstrumentValues convert_msfs_values(const MsfsValues& v, const MsfsReceived& received, HeadingBugChoice& choice) {
    InstrumentValues o;
    o.ias_kt = v[0];
    o.pitch_deg = -v[1];
    o.bank_deg = -v[2];
    o.altitude_ft = v[3];
    o.baro_inhg = v[8];
    o.heading_deg = v[6];
    o.heading_bug_deg = heading_bug(v, received[HEADING_LOCK_DIR_1] || received[HEADING_LOCK_DIR_2], choice);
    o.heading_bug_rel_deg = 0.0;
    o.heading_mag_deg = finite(v[54]) && v[54] != 0.0 ? norm360(v[54]) : norm360(v[6]);
    o.hobbs_hours = 0.0;
    o.vertical_speed_fpm = v[7];
    o.turn_rate_dps = v[4];
    o.slip_ball = scaled(v[5], 127.0);
    o.eng1_rpm = v[9];
    o.eng1_oil_temp_c = v[11];
    o.eng1_oil_press_psi = v[10];
    o.eng1_fuel_flow_gph = v[13] > 0.0 ? v[13] : v[14] / 6.0;
    o.fuel_total_gal = v[12];
    o.nav1_obs_deg = v[15];
    o.nav1_cdi = scaled(v[16], 127.0);
    o.nav1_flag_raw = v[17];
    o.nav1_gs = v[25] > 0.5 ? scaled(v[19], 119.0) : 0.0;
    o.nav2_obs_deg = v[20];
    o.nav2_cdi = scaled(v[21], 127.0);
    o.nav2_flag_raw = v[22];
    o.nav2_gs = scaled(v[24], 119.0);
    o.nav1_tofrom = tofrom_drum(v[18], v[17]);
    o.nav2_tofrom = tofrom_drum(v[23], v[22]);
    for (int i = 0; i < 8; ++i) instrument_slot(o, 28 + i) = v[26 + static_cast<std::size_t>(i)];
    o.adf_freq_khz = v[35] > 10000.0 ? v[35] / 1000.0 : v[35];
    o.adf_bearing_deg = v[43];
    o.adf_valid = v[44];
    o.xpdr_code = transponder_code(v[34]);
    o.xpdr_mode = 0.0;
    o.local_time_s = local_time(v[45], v[49], v[50]);
    o.sim_rate = v[51];
    o.eng1_egt_c = v[46];
    o.eng1_cht_c = v[47];
    o.bus1_volts = v[69] > 1.0 ? v[69] : v[48];
    o.engine_count = v[67];
    o.eng2_rpm = v[55];
    o.eng2_oil_temp_c = v[57];
    o.eng2_oil_press_psi = v[56];
    o.eng2_fuel_flow_gph = v[58] > 0.0 ? v[58] : v[59] / 6.0;
    o.eng2_egt_c = v[60];
    o.eng2_cht_c = v[61];
    o.bus2_volts = v[62] > 1.0 ? v[62] : v[48];
    o.fuel_left_gal = v[63];
    o.fuel_right_gal = v[64];
    o.fuel_left_cap_gal = v[65] > 0.0 ? v[65] : v[68] * 0.5;
    o.fuel_right_cap_gal = v[66] > 0.0 ? v[66] : v[68] * 0.5;
    o.radio_alt_ft = std::isnan(v[70]) ? 0.0 : (v[70] > 0.0 ? v[70] : 0.0);
    o.ra_off_flag = (v[70] > 2500.0 || !finite(v[70])) ? 1.0 : 0.0;
    o.decision_height_ft = 200.0;
    o.hsi_nav_flag = 0.0;
    o.hsi_hdg_flag = 0.0;
    o.vs0_kt = v[38];
    o.vs1_kt = v[39];
    o.vno_kt = v[40];
    o.vne_kt = v[41] > 80.0 ? v[41] : (v[40] > 60.0 ? v[40] / 0.79 : 0.0);
    o.vfe_kt = (v[42] > 30.0 && v[42] < o.vne_kt) ? v[42] : 0.0;

    o.nav1_receiving = v[18] > 0.5;
    o.nav2_receiving = v[23] > 0.5;
    o.com1_receive = v[36] > 0.5;
    o.com2_receive = v[37] > 0.5;
    double volts = -std::numeric_limits<double>::infinity();
    for (const double x : {v[48], v[69], v[62]}) {
        if (!std::isnan(x) && x > volts) volts = x;
    }
    o.volts_24 = volts > 17.0;
    o.radio_alt_valid = finite(v[70]);
    o.heading_invalid = false;
    o.temps_were_fahrenheit = false;
    return o;
}

}  // namespace zarv
