#pragma once
// Decoding of the embedded artwork (PNG or JPEG held in memory) and its exact resize.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarv {

// 8-bit RGBA, four bytes per pixel, rows top first; alpha is straight (not premultiplied).
struct RgbaImage {
    uint64_t width = 0;
    uint64_t height = 0;
    std::vector<uint8_t> rgba;
};

// PNG or JPEG, told apart by the data itself; none for anything else or for broken data.
// Only for our own artwork embedded in the program: the library behind it has known faults on
// hostile PNG and JPEG files, so nothing from outside (downloads, user files) may reach it. It is
// not fuzzed for that reason; anything that must read outside images needs another decoder.
std::optional<RgbaImage> decode_image(std::span<const uint8_t> bytes);

// Resizes to exactly width x height (proportions are not kept) with the Lanczos filter of support
// 3, widened by the reduction factor when shrinking. Colour is weighted by alpha, so the colour of
// fully transparent pixels does not bleed into their neighbours. None for an empty source or
// target, or a target too large to allocate.
std::optional<RgbaImage> resize_lanczos3(const RgbaImage& src, uint64_t width, uint64_t height);

// The Lanczos-3 kernel: sinc(x) sinc(x / 3) inside |x| < 3, else 0.
double lanczos3(double x);

}  // namespace zarv
