#pragma once
// Small drawing parts shared by the instrument drawers: the standard needle and its hub cap,
// the shading of rolling-digit windows, flag windows with their rolling drum, the inner
// shadow of such a window and the soft shadow under a pointer polygon.
//
// All of them draw into a frame given as the raster API's four values, write only the rows of
// this thread's RENDER_BAND, read SS_SCALE where a size must survive the resolve, and keep no
// state between calls, so band workers may call them at the same time.
#include <cstdint>
#include <string>
#include <vector>

#include "render/raster.h"

namespace zarv {

// Colour and opacity of one row of the cylinder shading.
struct DrumShade {
    uint32_t colour;
    double opacity;
};

// The visible opening of a flag window: a rounded rectangle inset into the window box, cut
// without anti-aliasing. usable is false when its bounds would cross (a box too small for its
// inset or corner radius, or sizes that are not numbers); nothing is drawn inside it then.
struct FlagAperture {
    double x0, y0, w, h, r;
    bool usable;
    bool contains(double x, double y) const;
};
FlagAperture flag_aperture(double x, double y, double w, double h);

// The needle of most dials. radius is the dial radius, length the tip distance as a fraction
// of it, angle in degrees clockwise from 12 o'clock. With hub clear the cap is left to the
// caller (two needles on one pivot share one cap).
void draw_needle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx,
                 double cy, double radius, double angle, double length, bool hub);

// The hub cap for a needle of needle unit s (dial radius x length / 90).
void draw_needle_hub(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double cx,
                     double cy, double s);

// Shading of a rolling-digit window at relative height t (0 top edge, 1 bottom edge).
DrumShade drum_shade(double t);

// Bezel, aperture and rolling drum of flag cells; label k is centred when position = k and the
// drum rolls upwards as position grows, cyclic over the labels. Known labels: "" (blank),
// "TO_PANEL", "FROM_PANEL", "RAOFF"; any other label shows a blank cell.
void draw_flag_window(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x,
                      double y, double w, double h, double position,
                      const std::vector<std::string>& labels);

// Inner shadow of the aperture of the window box (x, y, w, h) and its two lip lines.
void shade_window_well(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x,
                       double y, double w, double h);

// Two offset translucent black copies of the polygon; size is the dial radius. The caller
// fills the polygon itself afterwards.
void polygon_drop_shadow(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         const std::vector<Point>& points, double size);

}  // namespace zarv
