#pragma once
// Numbers read from text, and doubles carried into integers.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace zarv {

// An unsigned decimal number: one optional leading '+', then one or more digits and nothing
// else (no '-', no spaces); nothing when it does not fit in 64 bits. Callers that accept less
// check the value it gives.
std::optional<uint64_t> parse_unsigned_decimal(std::string_view text);

// v truncated toward zero, saturating at Int's ends; not-a-number gives 0.
template <class Int>
Int trunc_saturating(double v) {
    constexpr Int lo = std::numeric_limits<Int>::min(), hi = std::numeric_limits<Int>::max();
    if (std::isnan(v)) return 0;
    // Int's ends as doubles: exact, or rounded up to the first value past the end.
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<Int>(v);
}

}  // namespace zarv
