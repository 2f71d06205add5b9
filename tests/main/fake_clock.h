#pragma once
// A monotonic instant s seconds after an arbitrary origin, for driving time-based code.
#include <chrono>

namespace zarv::testing {

inline std::chrono::steady_clock::time_point at_s(double s) {
    return std::chrono::steady_clock::time_point{} +
           std::chrono::round<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace zarv::testing
