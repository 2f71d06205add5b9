#pragma once
// The turn coordinator's moving parts: the banked aircraft symbol, its hub, the slip ball and
// the two power-source labels. Its face, scale marks and letters are panel artwork.
#include <cstdint>

#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

// Bank of the symbol for a rate of turn: 20 degrees at the standard rate of 3 deg/s, held at
// 40 degrees beyond twice that. Positive (a right turn) turns the symbol clockwise. A rate that
// is not a number shows wings level.
double turn_symbol_bank_deg(double turn_rate_dps);

// Centre of the slip ball for a deflection of -1..+1 (clamped; not a number is centred). The
// ball sits 0.0625 of the panel height below the dial centre and rises along a parabola
// towards the ends of its tube.
Point slip_ball_centre(const LayoutRect& rect, const DialPlacement& placement, double slip_ball);

void draw_turn_coordinator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                           const LayoutRect& rect, const DialPlacement& placement,
                           double turn_rate_dps, double slip_ball);

}  // namespace zarv
