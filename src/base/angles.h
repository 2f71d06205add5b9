#pragma once
// Degrees throughout: headings live in [0, 360), differences of headings in (-180, 180].
// Drawing turns them into radians with PI and DEG. x * DEG and x * PI / 180.0 may differ in the
// last bit, so each drawing keeps the form it was drawn with.
#include <cmath>
#include <numbers>

namespace zarv {

inline constexpr double PI = std::numbers::pi;
// One degree in radians.
inline constexpr double DEG = PI / 180.0;

inline double norm360(double x) {
    const double r = std::fmod(x, 360.0);
    if (r >= 0.0) return r;
    // A tiny negative remainder plus 360 rounds to 360 itself, which is outside the range.
    const double up = r + 360.0;
    return up >= 360.0 ? 0.0 : up;
}

inline double wrap180(double x) {
    const double r = norm360(x);
    return r > 180.0 ? r - 360.0 : r;
}

}  // namespace zarv
