#pragma once
// The one flight-data snapshot: everything the panel shows, in panel units.
// A plain value: 68 f64 slots in a fixed order (the order is part of the diagnostics),
// then 8 one-byte booleans. Copied whole wherever it travels.
#include <cstddef>
#include <cstdint>

namespace zarv {

struct InstrumentValues {
    double ias_kt = 0.0;  // 0: indicated airspeed [kt]
    double pitch_deg = 0.0;  // 1: pitch attitude, nose up positive [deg]
    double bank_deg = 0.0;  // 2: bank angle, right wing down positive [deg]
    double altitude_ft = 0.0;  // 3: indicated altitude [ft]
    double baro_inhg = 0.0;  // 4: altimeter setting shown in the Kollsman window [inHg]
    double heading_deg = 0.0;  // 5: heading shown by the heading instrument's card [deg]
    double heading_bug_deg = 0.0;  // 6: heading bug; the source's value, which the shell replaces with the displayed bug value while live data is shown [deg]
    double heading_bug_rel_deg = 0.0;  // 7: displayed heading bug relative to slot 5; the shell sets it into (-180, 180] while live data is shown, the preview writes it in [0, 360); the heading drawers place the bug by this slot [deg]
    double heading_mag_deg = 0.0;  // 8: aircraft magnetic heading in [0, 360); start value of the heading-bug knob and target of its double click [deg]
    double hobbs_hours = 0.0;  // 9: engine hour meter [h]
    double vertical_speed_fpm = 0.0;  // 10: vertical speed, climb positive [ft/min]
    double turn_rate_dps = 0.0;  // 11: rate of turn, right turn positive [deg/s]
    double slip_ball = 0.0;  // 12: slip-indicator ball, -1 to +1 of full deflection, positive to the right [fraction]
    double eng1_rpm = 0.0;  // 13: engine 1 speed [rpm]
    double eng1_oil_temp_c = 0.0;  // 14: engine 1 oil temperature [deg C]
    double eng1_oil_press_psi = 0.0;  // 15: engine 1 oil pressure [psi]
    double eng1_fuel_flow_gph = 0.0;  // 16: engine 1 fuel flow [US gal/h]
    double fuel_total_gal = 0.0;  // 17: total fuel on board [US gal]
    double nav1_obs_deg = 0.0;  // 18: NAV1 selected course [deg]
    double nav1_cdi = 0.0;  // 19: NAV1 course deviation, -1 to +1 of full scale [fraction]
    double nav1_flag_raw = 0.0;  // 20: NAV1 TO/FROM indication: 0 off, 1 to, 2 from [code]
    double nav1_gs = 0.0;  // 21: NAV1 glideslope deviation, -1 to +1 (0 without glideslope) [fraction]
    double nav2_obs_deg = 0.0;  // 22: NAV2 selected course [deg]
    double nav2_cdi = 0.0;  // 23: NAV2 course deviation [fraction]
    double nav2_flag_raw = 0.0;  // 24: NAV2 TO/FROM indication, coded as slot 20 [code]
    double nav2_gs = 0.0;  // 25: NAV2 glideslope deviation [fraction]
    double nav1_tofrom = 0.0;  // 26: NAV1 TO/FROM drum: 0 TO, 1 FROM, 2 OFF, cyclic modulo 3; the shell's display dynamics replace the written value with an animated one [drum position]
    double nav2_tofrom = 0.0;  // 27: NAV2 TO/FROM drum, as slot 26 (also replaced by the shell) [drum position]
    double com1_active_mhz = 0.0;  // 28: COM1 active frequency [MHz]
    double com1_standby_mhz = 0.0;  // 29: COM1 standby frequency [MHz]
    double com2_active_mhz = 0.0;  // 30: COM2 active frequency [MHz]
    double com2_standby_mhz = 0.0;  // 31: COM2 standby frequency [MHz]
    double nav1_active_mhz = 0.0;  // 32: NAV1 active frequency [MHz]
    double nav1_standby_mhz = 0.0;  // 33: NAV1 standby frequency [MHz]
    double nav2_active_mhz = 0.0;  // 34: NAV2 active frequency [MHz]
    double nav2_standby_mhz = 0.0;  // 35: NAV2 standby frequency [MHz]
    double adf_freq_khz = 0.0;  // 36: ADF frequency [kHz]
    double adf_bearing_deg = 0.0;  // 37: ADF bearing [deg]
    double adf_valid = 0.0;  // 38: ADF signal present [1.0 / 0.0]
    double xpdr_code = 0.0;  // 39: transponder code as the decimal number of its four digits (1200 for 1200) [number]
    double xpdr_mode = 0.0;  // 40: transponder mode [code]
    double local_time_s = 0.0;  // 41: local time of day, [0, 86400) (the clock) [s]
    double sim_rate = 0.0;  // 42: simulation rate, 1.0 at normal speed [factor]
    double eng1_egt_c = 0.0;  // 43: engine 1 exhaust gas temperature [deg C]
    double eng1_cht_c = 0.0;  // 44: engine 1 cylinder head temperature [deg C]
    double bus1_volts = 0.0;  // 45: electrical bus 1 voltage [V]
    double engine_count = 0.0;  // 46: number of engines (the automatic layout choice is twin from 1.5 up) [number]
    double eng2_rpm = 0.0;  // 47: engine 2 speed [rpm]
    double eng2_oil_temp_c = 0.0;  // 48: engine 2 oil temperature [deg C]
    double eng2_oil_press_psi = 0.0;  // 49: engine 2 oil pressure [psi]
    double eng2_fuel_flow_gph = 0.0;  // 50: engine 2 fuel flow [US gal/h]
    double eng2_egt_c = 0.0;  // 51: engine 2 exhaust gas temperature [deg C]
    double eng2_cht_c = 0.0;  // 52: engine 2 cylinder head temperature [deg C]
    double bus2_volts = 0.0;  // 53: electrical bus 2 voltage [V]
    double fuel_left_gal = 0.0;  // 54: left tank quantity [US gal]
    double fuel_right_gal = 0.0;  // 55: right tank quantity [US gal]
    double fuel_left_cap_gal = 0.0;  // 56: left tank capacity [US gal]
    double fuel_right_cap_gal = 0.0;  // 57: right tank capacity [US gal]
    double radio_alt_ft = 0.0;  // 58: height above ground, not negative [ft]
    double ra_off_flag = 0.0;  // 59: position of the radio altimeter's OFF flag (0 hidden, 1 shown); replaced by the shell's animated value, as slot 26 [0..1]
    double decision_height_ft = 0.0;  // 60: decision height of the radio altimeter's DH lamp; 0 or less stands for 200 [ft]
    double hsi_nav_flag = 0.0;  // 61: position of the HSI's "NAV" warning flag; replaced by the shell's animated value, as slot 26 [0..1]
    double hsi_hdg_flag = 0.0;  // 62: position of the HSI's "HDG" warning flag; replaced by the shell's animated value, as slot 26 [0..1]
    double vs0_kt = 0.0;  // 63: stall speed in landing configuration (bottom of the white arc) [kt]
    double vs1_kt = 0.0;  // 64: stall speed clean (bottom of the green arc) [kt]
    double vfe_kt = 0.0;  // 65: maximum flap-extended speed (top of the white arc) [kt]
    double vno_kt = 0.0;  // 66: maximum structural cruising speed (top of the green arc) [kt]
    double vne_kt = 0.0;  // 67: never-exceed speed (red line) [kt]
    bool nav1_receiving = false;  // NAV1 has a usable signal
    bool nav2_receiving = false;  // NAV2 has a usable signal
    bool com1_receive = false;  // COM1 receive selected
    bool com2_receive = false;  // COM2 receive selected
    bool volts_24 = false;  // 24-volt electrical system (selects the 24-V band table of the volts gauge)
    bool radio_alt_valid = false;  // height above ground is a finite value
    bool heading_invalid = false;  // heading source failed (target of the HSI's HDG flag)
    bool temps_were_fahrenheit = false;  // the engine temperatures were converted from Fahrenheit
};

inline constexpr int INSTRUMENT_SLOT_COUNT = 68;
static_assert(sizeof(bool) == 1);
static_assert(sizeof(InstrumentValues) == 68 * 8 + 8);
static_assert(offsetof(InstrumentValues, vne_kt) == 67 * 8);
static_assert(offsetof(InstrumentValues, nav1_receiving) == 68 * 8);

// Slot i (0..67) by index, for tables and the diagnostics; the slots are contiguous doubles.
inline double& instrument_slot(InstrumentValues& v, int i) { return (&v.ias_kt)[i]; }
inline double instrument_slot(const InstrumentValues& v, int i) { return (&v.ias_kt)[i]; }

}  // namespace zarv
