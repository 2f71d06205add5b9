#include "render/image_decoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

// Only the two formats the artwork comes in; anything else must not decode.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace zarv {
namespace {

constexpr double SUPPORT = 3.0;

// Bytes of a w x h RGBA image, or none when that does not fit in memory's address range.
std::optional<size_t> rgba_size(uint64_t w, uint64_t h) {
    uint64_t pixels = 0, bytes = 0;
    if (__builtin_mul_overflow(w, h, &pixels) || __builtin_mul_overflow(pixels, uint64_t{4}, &bytes) ||
        bytes > SIZE_MAX / sizeof(float)) {
        return std::nullopt;
    }
    return static_cast<size_t>(bytes);
}

// For each output index along one axis, the run of source indices it reads and their weights,
// which sum to one. Near the image's edges the taps that would fall outside are left out and the
// rest renormalised, so the edge neither darkens nor rings against a made-up border.
struct AxisWeights {
    std::vector<uint64_t> first;  // first source index per output index
    std::vector<uint32_t> count;  // number of taps per output index
    std::vector<float> weights;   // taps per output index, `stride` apart
    uint64_t stride = 0;
};

AxisWeights axis_weights(uint64_t src_n, uint64_t dst_n) {
    AxisWeights a;
    const double ratio = static_cast<double>(src_n) / static_cast<double>(dst_n);
    const double widen = std::max(ratio, 1.0);  // shrinking spreads the kernel over the source
    const double reach = SUPPORT * widen;
    a.stride = static_cast<uint64_t>(std::ceil(2.0 * reach)) + 2;
    a.first.resize(dst_n);
    a.count.resize(dst_n);
    a.weights.assign(dst_n * a.stride, 0.0f);
    std::vector<double> raw;
    for (uint64_t i = 0; i < dst_n; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * ratio;  // in source pixel units
        const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(centre - reach)));
        const int64_t hi = std::min<int64_t>(static_cast<int64_t>(src_n) - 1,
                                             static_cast<int64_t>(std::ceil(centre + reach)));
        float* w = &a.weights[i * a.stride];
        double sum = 0.0;
        uint32_t n = 0;
        raw.clear();
        for (int64_t j = lo; j <= hi && n < a.stride; ++j, ++n) {
            const double v = lanczos3((static_cast<double>(j) + 0.5 - centre) / widen);
            raw.push_back(v);
            sum += v;
        }
        if (std::fabs(sum) < 1e-12) {
            // Cannot happen for a sane kernel (the nearest tap always weighs most); take it alone.
            const int64_t nearest = std::clamp<int64_t>(static_cast<int64_t>(centre), 0, src_n - 1);
            a.first[i] = static_cast<uint64_t>(nearest);
            a.count[i] = 1;
            w[0] = 1.0f;
            continue;
        }
        a.first[i] = static_cast<uint64_t>(lo);
        a.count[i] = n;
        for (uint32_t t = 0; t < n; ++t) w[t] = static_cast<float>(raw[t] / sum);
    }
    return a;
}

uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::floor(std::clamp(v, 0.0f, 255.0f) + 0.5f));
}

}  // namespace

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-12) return 1.0;
    if (x >= SUPPORT) return 0.0;
    const double px = std::numbers::pi * x;
    return SUPPORT * std::sin(px) * std::sin(px / SUPPORT) / (px * px);
}

std::optional<RgbaImage> decode_image(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h,
                                          &channels, 4);
    if (data == nullptr) return std::nullopt;
    RgbaImage img;
    img.width = static_cast<uint64_t>(w);
    img.height = static_cast<uint64_t>(h);
    img.rgba.assign(data, data + img.width * img.height * 4);
    stbi_image_free(data);
    return img;
}

std::optional<RgbaImage> resize_lanczos3(const RgbaImage& src, uint64_t width, uint64_t height) {
    const std::optional<size_t> src_bytes = rgba_size(src.width, src.height);
    const std::optional<size_t> dst_bytes = rgba_size(width, height);
    const std::optional<size_t> mid_bytes = rgba_size(width, src.height);
    if (!src_bytes || !dst_bytes || !mid_bytes || *src_bytes == 0 || *dst_bytes == 0 ||
        src.rgba.size() < *src_bytes) {
        return std::nullopt;
    }
    const AxisWeights across = axis_weights(src.width, width);
    const AxisWeights down = axis_weights(src.height, height);

    // Horizontal pass into premultiplied floats; nothing is clamped until the very end, so the
    // two passes together equal the two-dimensional filter.
    std::vector<float> mid(*mid_bytes);
    std::vector<float> row(src.width * 4);
    for (uint64_t y = 0; y < src.height; ++y) {
        const uint8_t* s = &src.rgba[y * src.width * 4];
        for (uint64_t x = 0; x < src.width; ++x) {
            const float a = s[4 * x + 3];
            const float scale = a * (1.0f / 255.0f);
            row[4 * x] = s[4 * x] * scale;
            row[4 * x + 1] = s[4 * x + 1] * scale;
            row[4 * x + 2] = s[4 * x + 2] * scale;
            row[4 * x + 3] = a;
        }
        float* out = &mid[y * width * 4];
        for (uint64_t x = 0; x < width; ++x) {
            const float* w = &across.weights[x * across.stride];
            const float* in = &row[across.first[x] * 4];
            float acc[4] = {0, 0, 0, 0};
            for (uint32_t t = 0; t < across.count[x]; ++t) {
                for (int c = 0; c < 4; ++c) acc[c] += w[t] * in[4 * t + c];
            }
            for (int c = 0; c < 4; ++c) out[4 * x + c] = acc[c];
        }
    }

    RgbaImage dst;
    dst.width = width;
    dst.height = height;
    dst.rgba.resize(*dst_bytes);
    std::vector<float> acc(width * 4);
    for (uint64_t y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &down.weights[y * down.stride];
        for (uint32_t t = 0; t < down.count[y]; ++t) {
            const float* in = &mid[(down.first[y] + t) * width * 4];
            for (uint64_t i = 0; i < width * 4; ++i) acc[i] += w[t] * in[i];
        }
        uint8_t* out = &dst.rgba[y * width * 4];
        for (uint64_t x = 0; x < width; ++x) {
            const float a = acc[4 * x + 3];
            const float unmul = a > 0.0f ? 255.0f / a : 0.0f;
            out[4 * x] = to_byte(acc[4 * x] * unmul);
            out[4 * x + 1] = to_byte(acc[4 * x + 1] * unmul);
            out[4 * x + 2] = to_byte(acc[4 * x + 2] * unmul);
            out[4 * x + 3] = to_byte(a);
        }
    }
    return dst;
}

}  // namespace zarv
