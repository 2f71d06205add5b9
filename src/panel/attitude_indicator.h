#pragma once
// The attitude indicator, drawn entirely in code: a bank ring and a pitch card seen through a
// fixed opening, the fixed bank index, the aircraft symbol and the pedestal.
#include <cstdint>
#include <vector>

#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

// Draws the instrument at its placement. pitch is nose up positive, bank right wing down
// positive, both in degrees; values that are not numbers are drawn as level flight.
void draw_attitude_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             const LayoutRect& rect, const DialPlacement& placement, double pitch,
                             double bank);

// A stroke with round ends, like draw_line, whose coverage is also faded out over 1.5 pixels
// around the circle of clip_radius about (cx, cy). alpha multiplies the coverage as it is.
void draw_line_in_circle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         double cx, double cy, double x0, double y0, double x1, double y1,
                         double line_width, uint32_t colour, double alpha, double clip_radius);

// 1,024 colours from c0 through c1 (reached at 0.55 of the way) to c2.
std::vector<uint32_t> colour_ramp3(uint32_t c0, uint32_t c1, uint32_t c2);

}  // namespace zarv
