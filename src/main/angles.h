#pragma once
// Degrees throughout. Headings live in [0, 360); differences of headings in (-180, 180].
#include <cmath>

namespace zarv {

inline double norm360(double x) {
    double r = std::fmod(x, 360.0);
    if (r < 0.0) r += 360.0;
    // A tiny negative remainder rounds up to exactly 360 when shifted; that is north.
    if (r >= 360.0) r = 0.0;
    return r;
}

inline double wrap180(double x) {
    const double r = norm360(x);
    return r > 180.0 ? r - 360.0 : r;
}

}  // namespace zarv
