#pragma once
// Two doubles taken through the same IEEE operations side by side. Each lane's result is bit for
// bit what the scalar steps give, while a division or a square root of both costs about what one
// alone costs: pixel loops whose time goes to the divider work two neighbours at once.
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarv {

using Lanes = double __attribute__((vector_size(16)));

inline Lanes lanes_sqrt(Lanes v) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(v);
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// Each lane clamped to [0, 1] as std::clamp does it: a NaN stays NaN.
inline Lanes lanes_clamp01(Lanes v) {
    const Lanes zero{0.0, 0.0}, one{1.0, 1.0};
    return v < zero ? zero : (one < v ? one : v);
}

// Columns x and x + 1 as doubles.
inline Lanes column_pair(int64_t x) { return Lanes{static_cast<double>(x), static_cast<double>(x + 1)}; }

// The coverage of two pixel centres (fc, fr) by a stroke along the segment from (x0, y0) to
// (x0 + dx, y0 + dy), l2 = dx dx + dy dy, whose edge is `reach` from the segment and soft over
// 1.5 pixels: the strokes' scalar steps, lane by lane.
inline Lanes segment_coverage(Lanes fc, Lanes fr, double x0, double y0, double dx, double dy, double l2,
                              double reach) {
    Lanes s{0.0, 0.0};
    if (l2 > 0.0) s = lanes_clamp01(((fc - x0) * dx + (fr - y0) * dy) / l2);
    const Lanes ex = fc - (x0 + s * dx), ey = fr - (y0 + s * dy);
    return lanes_clamp01((reach - lanes_sqrt(ex * ex + ey * ey)) / 1.5);
}

}  // namespace zarv
