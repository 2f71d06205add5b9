#pragma once
// Reading a fuzzer's bytes as the pieces a target needs, the same way for every target.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zarv::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Pieces of at most 65,535 bytes, each after its length as two bytes, low byte first; a length
// running past the end takes what is left. Lets one input be a sequence of packets or records.
inline std::vector<std::span<const uint8_t>> length_prefixed(const uint8_t* data, size_t size) {
    std::vector<std::span<const uint8_t>> out;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8);
        at += 2;
        if (n > size - at) n = size - at;
        out.emplace_back(data + at, n);
        at += n;
    }
    return out;
}

// Two texts split at the first zero byte (the second empty when there is none).
inline std::pair<std::string_view, std::string_view> two_texts(const uint8_t* data, size_t size) {
    const std::string_view all = as_text(data, size);
    const size_t zero = all.find('\0');
    if (zero == std::string_view::npos) return {all, {}};
    return {all.substr(0, zero), all.substr(zero + 1)};
}

}  // namespace zarv::fuzz
