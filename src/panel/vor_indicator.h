#pragma once
// The VOR/LOC course deviation indicator: rotating course card under a fixed index, deviation and
// glideslope needles on their dot scales, and the TO/FROM drum.
#include <cstdint>
#include <string_view>

#include "panel/panel_layout.h"

namespace zarv {

// The face, its printing, the course index, the glass sheen and the dot scales, which stand
// still: drawn once into the background, under what draw_vor_indicator draws.
void draw_vor_face(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                   const LayoutRect& rect, const DialPlacement& placement, std::string_view label);

// The moving parts, over the face: course in degrees (the card turns so that it stands under the index); deviation and glideslope
// in fractions of full scale (clamped to -1..1; positive swings right and down); tofrom is the
// drum position (0 TO, 1 FROM, 2 OFF, cyclic).
void draw_vor_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                        const LayoutRect& rect, const DialPlacement& placement, double course,
                        double deviation, double glideslope, double tofrom);

// A bevelled needle bar from (x0, y0) to (x1, y1) with round ends; its lit edge is always the
// one facing up and left.
void draw_vor_detail(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x0,
                     double y0, double x1, double y1, double bar_width);

}  // namespace zarv
