#pragma once
// A square test frame holding one round instrument, with the panel layout pointing every dial
// slot at its middle, and the thread's band and factor put back afterwards.
#include <cmath>
#include <cstdint>
#include <vector>

#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

struct DialFrame {
    static constexpr uint32_t kFill = 0x101010;
    uint64_t side;
    std::vector<uint32_t> px;
    RenderBand saved_band = RENDER_BAND;
    double saved_scale = SS_SCALE;
    LayoutRect rect;
    PanelLayout layout = SINGLE_PANEL_LAYOUT;
    double cx, cy, r;

    // A dial of radius r pixels in the middle of a frame of side pixels.
    explicit DialFrame(uint64_t side_px = 300, double radius = 120) : side(side_px), px(side_px * side_px, kFill),
                                                                  rect{0, 0, side_px, side_px} {
        SS_SCALE = 1.0;
        RENDER_BAND = {};
        const DialPlacement p{0.5, 0.5, radius / static_cast<double>(side_px)};
        layout.airspeed = layout.altimeter = layout.vsi = layout.attitude = p;
        const DialGeometry g = dial_geometry(rect, p);
        cx = g.cx, cy = g.cy, r = g.r;
    }
    ~DialFrame() {
        RENDER_BAND = saved_band;
        SS_SCALE = saved_scale;
    }
    DialFrame(const DialFrame&) = delete;
    DialFrame& operator=(const DialFrame&) = delete;

    uint32_t* p() { return px.data(); }
    uint64_t len() const { return px.size(); }
    uint32_t at(double x, double y) const {
        return px[static_cast<uint64_t>(std::lround(y)) * side + static_cast<uint64_t>(std::lround(x))];
    }
    // The pixel at dial angle a (degrees, clockwise from 12 o'clock), distance d x r from the centre.
    uint32_t at_polar(double a_deg, double d) const {
        const double a = a_deg * 3.14159265358979323846 / 180;
        return at(cx + d * r * std::sin(a), cy - d * r * std::cos(a));
    }
};

// Light parts (needles, markings) against the dark fill.
inline bool is_light(uint32_t c) {
    return ((c >> 16) & 0xFF) > 0x90 && ((c >> 8) & 0xFF) > 0x90 && (c & 0xFF) > 0x80;
}

}  // namespace zarv
