#pragma once
// What the instrument tests share: a frame holding one round dial, the checks of what a pixel
// looks like, and drawing a picture band by band to compare with one drawn whole.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "drawing_settings.h"
#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

// A square test frame holding one round instrument, with the panel layout pointing every dial
// slot at its middle, drawn at factor 1 over every row; the thread's band and factor are put
// back afterwards.
struct DialFrame : TestFrame {
    static constexpr uint32_t kFill = 0x101010;
    ThreadSettings keep;
    LayoutRect rect;
    PanelLayout layout = SINGLE_PANEL_LAYOUT;
    double cx, cy, r;

    // A dial of radius r pixels in the middle of a frame of side pixels.
    explicit DialFrame(uint64_t side = 300, double radius = 120, uint32_t fill = kFill)
        : TestFrame(side, side, fill), rect{0, 0, side, side} {
        SS_SCALE = 1.0;
        RENDER_BAND = {};
        const DialPlacement p{0.5, 0.5, radius / static_cast<double>(side)};
        layout.airspeed = layout.altimeter = layout.vsi = layout.attitude = p;
        const DialGeometry g = dial_geometry(rect, p);
        cx = g.cx, cy = g.cy, r = g.r;
    }
    // The pixel at dial angle a (degrees, clockwise from 12 o'clock), distance d x r from the centre.
    uint32_t at_polar(double a_deg, double d) const {
        const double a = a_deg * 3.14159265358979323846 / 180;
        return at(cx + d * r * std::sin(a), cy - d * r * std::cos(a));
    }
};

inline int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
inline int red_of(uint32_t c) { return channel(c, 16); }
inline int green_of(uint32_t c) { return channel(c, 8); }
inline int blue_of(uint32_t c) { return channel(c, 0); }
inline int brightness(uint32_t c) { return channel(c, 16) + channel(c, 8) + channel(c, 0); }
// Close to the cream of the markings.
inline bool is_marking(uint32_t c) {
    return channel(c, 16) > 0xC8 && channel(c, 8) > 0xC4 && channel(c, 0) > 0xB4;
}
// Close to the orange of bugs and pointers.
inline bool is_orange(uint32_t c) {
    return channel(c, 16) > 0xD0 && channel(c, 8) > 0x60 && channel(c, 8) < 0x9A &&
           channel(c, 0) < 0x50;
}
// Reddish-orange: red well above blue (lamp, bug, stripes).
inline bool orange_ish(uint32_t c) { return red_of(c) > 150 && red_of(c) > blue_of(c) + 80; }
// Light parts (needles, markings) against a dark fill.
inline bool is_light(uint32_t c) { return red_of(c) > 0x90 && green_of(c) > 0x90 && blue_of(c) > 0x80; }

// A content rectangle the size of the frame, the panel's own 16:9.
inline LayoutRect whole_frame(const TestFrame& f) { return {0, 0, f.w, f.h}; }
// A 16:9 rectangle of height h at the origin, so a placement's centre is (cx 16h/9, cy h).
inline LayoutRect nav_rect(uint64_t h) { return {0, 0, h * 16 / 9, h}; }

using DrawCall = std::function<void(TestFrame&)>;

// A fresh frame drawn once over all its rows, and one drawn in bands of `rows` rows as band
// workers draw it, for comparing.
inline std::vector<uint32_t> draw_whole(uint64_t w, uint64_t h, uint32_t fill, const DrawCall& draw) {
    ThreadSettings keep;
    RENDER_BAND = {0, static_cast<int32_t>(h)};
    TestFrame f(w, h, fill);
    draw(f);
    return f.px;
}
inline std::vector<uint32_t> draw_in_bands(uint64_t w, uint64_t h, uint32_t fill, uint64_t rows,
                                           const DrawCall& draw) {
    ThreadSettings keep;
    TestFrame f(w, h, fill);
    for (uint64_t y0 = 0; y0 < h; y0 += rows) {
        RENDER_BAND = {static_cast<int32_t>(y0), static_cast<int32_t>(std::min(y0 + rows, h))};
        draw(f);
    }
    return f.px;
}

// Whether the drawing on the test ground comes out the same in bands of `rows` rows as whole.
inline bool same_in_bands(uint64_t w, uint64_t h, int32_t rows, const DrawCall& draw) {
    return draw_in_bands(w, h, TEST_GROUND, static_cast<uint64_t>(rows), draw) == draw_whole(w, h, TEST_GROUND, draw);
}

// Rows of the frame that differ from the plain ground.
inline std::vector<bool> touched_rows(const TestFrame& f) {
    std::vector<bool> rows(f.h, false);
    for (uint64_t y = 0; y < f.h; ++y)
        for (uint64_t x = 0; x < f.w; ++x)
            if (f.px[y * f.w + x] != TEST_GROUND) rows[y] = true;
    return rows;
}

}  // namespace zarv
