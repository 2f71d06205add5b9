/*
 * Copies a clipped rectangle of pixels into tightly packed rows, the layout restore_outside
 * indexes; an empty copy makes it do nothing.
 */
#include "render/canvas.h"

namespace zarv {

SavedRegion Canvas::save(double x0, double y0, double x1, double y1) const {
    SavedRegion out{{}, 0, 0, -1, -1};
    // Negated so that a NaN bound also gives the empty region.
    if (!(y0 <= y1)) return out;
    const Range r = rows(y0, y1), c = cols(x0, x1);
    if (r.empty() || c.empty()) return out;
    out = {{}, static_cast<int32_t>(c.lo), static_cast<int32_t>(r.lo), static_cast<int32_t>(c.hi),
           static_cast<int32_t>(r.hi)};
    const size_t n = static_cast<size_t>(c.hi - c.lo + 1);
    out.pixels.reserve(n * static_cast<size_t>(r.hi - r.lo + 1));
    for (int64_t y = r.lo; y <= r.hi; ++y) {
        const uint32_t* src = row(y) + c.lo;
        out.pixels.insert(out.pixels.end(), src, src + n);
    }
    return out;
}

}  // namespace zarv
