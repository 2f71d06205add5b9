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

}  // namespace zarv
