#include "render/raster.h"

#include <cmath>

namespace zarv {

thread_local RenderBand RENDER_BAND;
thread_local double SS_SCALE = 1.0;

int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

uint32_t blend_value(uint32_t dst, uint32_t src, double coverage) {
    if (!(coverage > 0.0)) return dst;
    if (coverage >= 0.999) return src & 0x00FFFFFFu;
    const double scaled = std::fmin(std::fmax(coverage * 256.0, 0.0), 4294967295.0);
    const uint32_t a = static_cast<uint32_t>(scaled);
    const uint32_t na = 256u - a;
    const uint32_t r = (((src >> 16) & 0xFF) * a + ((dst >> 16) & 0xFF) * na) >> 8;
    const uint32_t g = (((src >> 8) & 0xFF) * a + ((dst >> 8) & 0xFF) * na) >> 8;
    const uint32_t b = ((src & 0xFF) * a + (dst & 0xFF) * na) >> 8;
    return (r << 16) | (g << 8) | b;
}

}  // namespace zarv
