#pragma once
// A small frame for drawing one instrument in tests, with the checks the drawer tests share:
// what a pixel looks like and whether a picture drawn band by band equals one drawn whole.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "drawing_settings.h"
#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

inline int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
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

// A content rectangle the size of the frame, the panel's own 16:9.
inline LayoutRect whole_frame(const TestFrame& f) { return {0, 0, f.w, f.h}; }

using DrawCall = std::function<void(TestFrame&)>;

// The same drawing done once over the whole frame and once in bands of `rows` rows (each band
// on a fresh copy of the ground, as band workers see it); true when the pictures are equal.
inline bool same_in_bands(uint64_t w, uint64_t h, int32_t rows, const DrawCall& draw) {
    ThreadSettings keep;
    TestFrame whole(w, h);
    RENDER_BAND = {0, static_cast<int32_t>(h)};
    draw(whole);
    TestFrame banded(w, h);
    for (int32_t y = 0; y < static_cast<int32_t>(h); y += rows) {
        RENDER_BAND = {y, y + rows};
        draw(banded);
    }
    return whole.px == banded.px;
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
