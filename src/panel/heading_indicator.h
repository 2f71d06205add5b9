#pragma once
// The directional gyro of the classic navigation layout: its rotating compass card, the fixed
// aircraft outline, the lubber line and the heading bug.
#include <cstdint>
#include <string>

#include "panel/instrument_values.h"
#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

// The card's label for a mark every 30 degrees: the four cardinal letters, otherwise tens of
// degrees ("3", "12", "33").
std::string heading_card_label(int degrees);

// Reads heading_deg and heading_bug_rel_deg. In the twin layout the card shrinks to 0.93 of the
// dial radius while the aircraft outline and the stroke widths keep their size.
void draw_heading_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                            const LayoutRect& rect, const DialPlacement& placement,
                            const InstrumentValues& values);

}  // namespace zarv
