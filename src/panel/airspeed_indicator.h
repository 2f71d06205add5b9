#pragma once
// Airspeed dial scales: which of the three printed faces an aircraft gets, and where on that
// face a speed lies. The face artwork, the static background's face choice and the needle all
// take their angles from here, so the printed scale and the needle cannot disagree.
#include <cstdint>
#include <span>

#include "panel/panel_layout.h"

namespace zarv {

struct AirspeedDialPoint {
    double kt;
    double deg;  // dial angle, 0 at 12 o'clock, clockwise
};

inline constexpr AirspeedDialPoint AIRSPEED_DIAL_160[] = {
    {0, 1.3}, {20, 36.7}, {40, 73.6}, {60, 109.5}, {80, 143.1},
    {100, 180.0}, {120, 214.7}, {140, 251.1}, {160, 287.1},
};
inline constexpr AirspeedDialPoint AIRSPEED_DIAL_200[] = {
    {0, -0.5}, {20, 30.0}, {40, 60.4}, {60, 89.7}, {80, 120.2}, {100, 147.7},
    {120, 181.5}, {140, 212.0}, {160, 242.1}, {180, 270.3}, {200, 300.5},
};
inline constexpr AirspeedDialPoint AIRSPEED_DIAL_300[] = {
    {0, -0.6}, {20, 22.9}, {40, 46.4}, {60, 70.2}, {80, 94.8}, {100, 118.0},
    {120, 141.1}, {140, 167.9}, {160, 191.7}, {180, 214.9}, {200, 236.7}, {220, 256.6},
    {240, 276.9}, {260, 297.7}, {280, 318.3}, {300, 339.2},
};

// The V-speeds that stand in for an aircraft that reports none: Vs0, Vs1, Vfe, Vno, Vne.
struct AirspeedVSpeeds {
    double vs0, vs1, vfe, vno, vne;
};
inline constexpr AirspeedVSpeeds DEFAULT_V_SPEEDS = {40, 48, 85, 129, 163};

// Full scale of the dial (160, 200 or 300 kt) from the aircraft's stall speed and Vne.
int airspeed_full_scale(double vs1_kt, double vne_kt);

// The table of a full scale; any value but 160 and 300 gives the 200-kt table.
std::span<const AirspeedDialPoint> airspeed_dial_table(int full_scale);

// Dial angle of a speed on the face of that full scale; speeds are held to [0, full scale].
double airspeed_dial_angle(int full_scale, double kt);

// The needle over the printed face at layout.airspeed, on the face that the V-speeds choose.
void draw_airspeed_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             const LayoutRect& rect, const PanelLayout& layout, double ias_kt,
                             double vs1_kt, double vne_kt);

}  // namespace zarv
