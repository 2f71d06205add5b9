#pragma once
// The altimeter's moving parts: the altimeter setting (Kollsman) window with its two rolling
// drums, and the three hands. The face under them is part of the panel artwork, printed at the
// angles of altimeter_hand_angle.
#include <cstdint>
#include <vector>

#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

// Angle of a hand that turns once per `period` feet: 0 at 12 o'clock, clockwise, in [0, 360);
// negative altitudes count down from 360. Not a number for an altitude that is not finite.
double altimeter_hand_angle(double altitude_ft, double period_ft);

// How the setting window reads a setting in inches of mercury.
struct BaroDrums {
    int64_t whole;          // the integer drum's value
    int hundredths;         // the hundredths drum's value, 0 to 99
    double hundredths_roll; // -0.5 to 0.5: how far the hundredths drum has turned past its value
    double whole_roll;      // 0 to 1: the integer drum turns only over the last 8 hundredths
    bool shown;             // false for a setting that is not a finite number: no digits
};
BaroDrums baro_drums(double baro_inhg);

// Closed outline of the setting window's frame, inset by `inset` design units, in pixels of the
// altimeter at (cx, cy) with dial radius r. The window's design box of 280 x 200 units is
// centred at (cx + 0.58 r, cy + 0.04 r), one unit being 0.58 r / 280. Inset 5 is the aperture
// of the hundredths drum.
std::vector<Point> kollsman_window_outline(double cx, double cy, double r, double inset);

// Draws the instrument at layout.altimeter. An altitude that is not a number draws no hands.
// Pixels are read back only from rows of this thread's band.
void draw_altimeter(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                    const LayoutRect& rect, const PanelLayout& layout, double altitude_ft,
                    double baro_inhg);

}  // namespace zarv
