#pragma once
// Small encoded images made on the spot, so no binary fixtures live in the tree.
#include <cstdint>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace zarv::test {

inline void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// rgba: w * h * 4 bytes, straight alpha.
inline std::vector<uint8_t> encode_png(int w, int h, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(append_bytes, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

inline std::vector<uint8_t> encode_jpg(int w, int h, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(append_bytes, &out, w, h, 3, rgb.data(), 100);
    return out;
}

inline std::vector<uint8_t> encode_bmp(int w, int h, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    stbi_write_bmp_to_func(append_bytes, &out, w, h, 4, rgba.data());
    return out;
}

// A w x h image of one colour.
inline std::vector<uint8_t> uniform_rgba(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    return px;
}

}  // namespace zarv::test
