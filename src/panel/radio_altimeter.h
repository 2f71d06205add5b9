#pragma once
// The radio altimeter: height needle on a non-linear 0 to 2,500 ft scale over its artwork face,
// decision-height bug and lamp, and the OFF flag.
#include <cstdint>

#include "panel/instrument_values.h"
#include "panel/panel_layout.h"

namespace zarv {

// Heights with their needle angles (degrees clockwise from 12 o'clock); linear in between.
struct RadioAltitudeMark {
    double feet, degrees;
};
inline constexpr RadioAltitudeMark RADIO_ALTITUDE_SCALE[] = {
    {0, 0},     {100, 30},   {200, 60},   {300, 90},   {400, 120},
    {500, 150}, {1000, 180}, {1500, 225}, {2000, 270}, {2500, 315},
};

// The needle angle of a height: heights at or below 100 ft extend the first segment, heights
// above 2,500 ft read 315 degrees.
double radio_altitude_angle(double feet);

// The decision height the bug and the lamp use: the value when above 0, else 200 ft.
double effective_decision_height(double decision_height_ft);

// Instrument radius relative to the placement's.
inline constexpr double RADIO_ALT_RADIUS_SCALE = 1.12;
// Side of the face artwork, in instrument radii.
inline constexpr double RADIO_ALT_FACE_SIZE = 2.42;

// The face picture, which stands still: drawn once into the background, under what
// draw_radio_altimeter draws.
void draw_radio_altimeter_face(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                               const LayoutRect& rect, const DialPlacement& placement);
// The lamp, the flag, the bug and the needle, over the face.
void draw_radio_altimeter(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                          const LayoutRect& rect, const DialPlacement& placement,
                          const InstrumentValues& values);

}  // namespace zarv
