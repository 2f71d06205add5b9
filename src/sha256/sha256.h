#pragma once
// SHA-256 (FIPS 180-4). An update package is trusted only when its digest matches the one the
// manifest publishes, so this is the one piece of the updater that must be exactly right.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarv {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental form, for input that arrives in pieces.
struct Sha256 {
    std::array<std::uint32_t, 8> h{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                   0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::array<std::uint8_t, 64> block{};
    std::size_t block_len = 0;
    std::uint64_t total_len = 0;  // bytes fed so far
};

void sha256_update(Sha256& s, const void* data, std::size_t len);
// Pads and returns the digest; the state must not be fed afterwards.
Sha256Digest sha256_finish(Sha256& s);

Sha256Digest sha256(std::string_view bytes);
// 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view bytes);
std::string digest_hex(const Sha256Digest& d);

}  // namespace zarv
