#pragma once
// The vertical speed indicator's moving parts: the UP/DOWN arrows and the needle. The face under
// them is part of the panel artwork, printed at the angles of vsi_dial_angle.
#include <cstdint>

#include "panel/panel_layout.h"

namespace zarv {

// The needle stops this far either side of zero.
inline constexpr double VSI_LIMIT_FPM = 1900;

// Dial angle of a vertical speed, not limited: 0 ft/min at 9 o'clock, +1000 at 12, -1000 at 6,
// and both 2000 marks meet at 3 o'clock.
inline double vsi_dial_angle(double fpm) { return fpm / 1000 * 90 - 90; }

// Draws the instrument at layout.vsi; a speed that is not a number draws no needle.
void draw_vertical_speed_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                                   const LayoutRect& rect, const PanelLayout& layout,
                                   double vertical_speed_fpm);

}  // namespace zarv
