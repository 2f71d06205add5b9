#pragma once
// The engine instruments of the panel's left column. Twin-engine layout: a cluster of three
// dials, each carrying two needles that swing in from the left (engine 1) and right (engine 2)
// pivots: RPM, EGT and CHT. Single-engine layout: a clock, a tachometer with hour meter and an
// EGT/CHT dial. The faces are panel artwork; the twin RPM arcs and ticks are drawn here, once.
#include <cstdint>
#include <string>

#include "panel/instrument_values.h"
#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

// ---- Twin-engine cluster -------------------------------------------------------------------
// Coordinates of a 2688 x 1512 design space laid over the whole content rectangle. Angles are
// degrees counterclockwise from +X with Y downwards; the right-hand dials are the mirror image
// about X = 305 (X becomes 610 - X, angle a becomes 180 - a).

inline constexpr double CLUSTER_W = 2688, CLUSTER_H = 1512;

// A point of the cluster's design space in pixels of the frame.
Point cluster_point(const LayoutRect& rect, Point design);

// RPM scale (in hundreds) to the left dial's angle: -52 at 0 to 66 at 3000 rpm and beyond.
double twin_rpm_angle_deg(double hundreds);
// Fraction of the EGT scale (0 to 1600 deg C) to the left dial's angle, as for RPM.
double twin_egt_angle_deg(double egt_c);
inline constexpr Point TWIN_RPM_CENTRE_LEFT{140, 355}, TWIN_RPM_CENTRE_RIGHT{470, 355};
inline constexpr double TWIN_RPM_TICK_OUTER = 158;
inline constexpr Point TWIN_RPM_PIVOT_LEFT{131, 346}, TWIN_RPM_PIVOT_RIGHT{461, 346};
inline constexpr Point TWIN_EGT_PIVOT_LEFT{131, 816}, TWIN_EGT_PIVOT_RIGHT{461, 816};
inline constexpr Point TWIN_CHT_PIVOT_LEFT{131, 1270}, TWIN_CHT_PIVOT_RIGHT{461, 1270};
// The right CHT needle is drawn from a hub 12 units left of the point its direction is taken
// from.
inline constexpr Point TWIN_CHT_HUB_RIGHT{449, 1270};
inline constexpr double TWIN_NEEDLE_LENGTH = 136;

// The point of the left CHT dial's printed scale for a temperature (clamped to 0..300 deg C),
// interpolated along its seven scale points; nothing for a value that is not a number.
bool twin_cht_scale_point(double cht_c, Point& q);

// Tips of the six needles for these values, in design units.
struct TwinNeedleTips {
    Point rpm_left, rpm_right, egt_left, egt_right, cht_left, cht_right;
};
TwinNeedleTips twin_needle_tips(const InstrumentValues& values);

// One cluster needle from pivot to tip (design units); dir is -1 on the left dials and +1 on
// the right ones, where the light falls from the other side.
void draw_engine_needle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                        const LayoutRect& rect, double pivot_x, double pivot_y, double tip_x,
                        double tip_y, double dir);

// The RPM dials' coloured arcs and ticks, which stand still: drawn once into the background.
void draw_twin_engine_scales(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             const LayoutRect& rect);
// The cluster's needles, over the scales.
void draw_twin_engine_cluster(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                              const LayoutRect& rect, const InstrumentValues& values);

// ---- Single-engine dials -------------------------------------------------------------------
// Angles are dial angles: degrees clockwise from 12 o'clock.

// 0 to 3500 rpm over 270 degrees, from -135 to +135.
double tachometer_angle_deg(double rpm);
// The hour meter's seven characters: one decimal, leading zeros ("00123.4").
std::string hour_meter_text(double hours);

struct ClockHands {
    double hour, minute, second;
};
ClockHands clock_hand_angles(double local_time_s);

// EGT over the top, 0 to 1600 deg C from -65 to +65; CHT along the bottom, 0 to 300 deg C
// from 245 down to 115.
double egt_needle_angle_deg(double egt_c);
double cht_needle_angle_deg(double cht_c);

// Tachometer and hour meter: drawn before the single bar strip.
void draw_single_engine_tachometer(uint32_t* pixels, uint64_t len, uint64_t width,
                                   uint64_t height, const LayoutRect& rect,
                                   const PanelLayout& layout, const InstrumentValues& values);
// Clock and EGT/CHT dial: drawn after the single bar strip.
void draw_single_engine_clock_and_temps(uint32_t* pixels, uint64_t len, uint64_t width,
                                        uint64_t height, const LayoutRect& rect,
                                        const PanelLayout& layout,
                                        const InstrumentValues& values);
// All three single-engine dials in that order.
void draw_single_engine_dials(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                              const LayoutRect& rect, const PanelLayout& layout,
                              const InstrumentValues& values);

}  // namespace zarv
