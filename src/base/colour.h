#pragma once
// Colours as 0xRRGGBB.
#include <cstdint>

namespace zarv {

// Each channel (1 - u) a + u b, truncated. A weight outside 0..1 stops every channel at 0 or
// 255, and one that is not a number gives black rather than an undefined conversion. Inline:
// the instruments call it per pixel.
inline uint32_t mix_colour(uint32_t a, uint32_t b, double u) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double v = (1.0 - u) * ((a >> shift) & 0xFFu) + u * ((b >> shift) & 0xFFu);
        const double c = v >= 0.0 ? (v > 255.0 ? 255.0 : v) : 0.0;
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

}  // namespace zarv
