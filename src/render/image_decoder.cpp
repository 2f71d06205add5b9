#include "render/image_decoder.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/angles.h"
#include "render/resolve.h"

// Only the two formats the artwork comes in; anything else must not decode. The decoder sees
// nothing but the embedded artwork (see decode_image): it is not safe on hostile files.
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

// Gives every output index the same number of taps, the most any of them has, by moving short
// runs back from the far edge and giving the added taps weight zero. The sums are unchanged (a
// zero tap adds exactly nothing), and the horizontal pass can then run several pixels in step.
void pad_to_common_count(AxisWeights& a, uint64_t src_n) {
    uint32_t taps = 0;
    for (const uint32_t n : a.count) taps = std::max(taps, n);
    for (uint64_t i = 0; i < a.first.size(); ++i) {
        if (a.count[i] == taps) continue;
        const uint64_t first = std::min<uint64_t>(a.first[i], src_n - taps);
        const uint64_t shift = a.first[i] - first;
        float* w = &a.weights[i * a.stride];
        std::copy_backward(w, w + a.count[i], w + shift + a.count[i]);
        std::fill(w, w + shift, 0.0f);
        std::fill(w + shift + a.count[i], w + taps, 0.0f);
        a.first[i] = first;
        a.count[i] = taps;
    }
}

// One RGBA pixel of floats, computed four lanes at a time.
using Px = float __attribute__((vector_size(16)));

// Output rows from this many on are cut over worker threads.
constexpr uint64_t RESIZE_SPLIT_ROWS = 128;
// Pixels summed together in the vertical pass: 4 KiB of sums.
constexpr uint64_t STRIP = 256;

// A source row as pixels ready to filter: premultiplied by alpha, or as they are when the
// whole picture is opaque (then the alpha weighting cannot change anything).
void load_row(const uint8_t* s, uint64_t n, bool opaque, Px* out) {
    if (opaque) {
        for (uint64_t x = 0; x < n; ++x) out[x] = Px{float(s[4 * x]), float(s[4 * x + 1]), float(s[4 * x + 2]), 255.0f};
        return;
    }
    for (uint64_t x = 0; x < n; ++x) {
        const float a = s[4 * x + 3];
        const float scale = a * (1.0f / 255.0f);
        out[x] = Px{s[4 * x] * scale, s[4 * x + 1] * scale, s[4 * x + 2] * scale, a};
    }
}

void filter_row(const Px* in, const AxisWeights& across, uint64_t width, Px* out) {
    // Every index has the same count (pad_to_common_count). Four pixels at a time keep four
    // independent sums going, each still added up tap after tap in order.
    const uint32_t taps = across.count.empty() ? 0 : across.count[0];
    const uint64_t stride = across.stride;
    uint64_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const float* w = &across.weights[x * stride];
        const Px* p0 = in + across.first[x];
        const Px* p1 = in + across.first[x + 1];
        const Px* p2 = in + across.first[x + 2];
        const Px* p3 = in + across.first[x + 3];
        Px a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
        for (uint32_t t = 0; t < taps; ++t) {
            a0 += w[t] * p0[t];
            a1 += w[stride + t] * p1[t];
            a2 += w[2 * stride + t] * p2[t];
            a3 += w[3 * stride + t] * p3[t];
        }
        out[x] = a0;
        out[x + 1] = a1;
        out[x + 2] = a2;
        out[x + 3] = a3;
    }
    for (; x < width; ++x) {
        const float* w = &across.weights[x * stride];
        const Px* p = in + across.first[x];
        Px acc = {0, 0, 0, 0};
        for (uint32_t t = 0; t < taps; ++t) acc += w[t] * p[t];
        out[x] = acc;
    }
}

void store_row(const Px* acc, uint64_t width, bool opaque, uint8_t* out) {
    using Ix = int32_t __attribute__((vector_size(16)));
    const Px zero = {0, 0, 0, 0}, top = {255, 255, 255, 255}, half = {0.5f, 0.5f, 0.5f, 0.5f};
    for (uint64_t x = 0; x < width; ++x) {
        Px v = acc[x];
        if (opaque) {
            v[3] = 255.0f;
        } else {
            const float a = v[3];
            const float unmul = a > 0.0f ? 255.0f / a : 0.0f;
            v *= unmul;
            v[3] = a;
        }
        // Clamped to 0 .. 255 and rounded half up; never negative by then, so truncating is the floor.
        v = v < zero ? zero : v;
        v = v > top ? top : v;
        const Ix b = __builtin_convertvector(v + half, Ix);
        for (int c = 0; c < 4; ++c) out[4 * x + c] = static_cast<uint8_t>(b[c]);
    }
}

// Output rows [row0, row1). The horizontally filtered source rows they read are kept in a ring
// as deep as the longest vertical run, so each is filtered once per call while the rows move
// down the picture, and a part's working memory is a few rows rather than a whole picture.
void resize_rows(const RgbaImage& src, const AxisWeights& across, const AxisWeights& down, uint64_t width,
                 bool opaque, uint64_t row0, uint64_t row1, RgbaImage& dst) {
    uint32_t depth = 1;
    for (uint64_t y = row0; y < row1; ++y) depth = std::max(depth, down.count[y]);
    std::vector<Px> ring(depth * width);
    std::vector<uint64_t> held(depth, UINT64_MAX);  // source row in each ring slot
    std::vector<Px> line(src.width);
    std::vector<Px> acc(width);
    std::vector<const Px*> taps(depth);
    for (uint64_t y = row0; y < row1; ++y) {
        const uint32_t n = down.count[y];
        // n consecutive source rows fall into n different slots, so none of them evicts another.
        for (uint32_t t = 0; t < n; ++t) {
            const uint64_t j = down.first[y] + t;
            const uint64_t slot = j % depth;
            Px* row = &ring[slot * width];
            if (held[slot] != j) {
                load_row(&src.rgba[j * src.width * 4], src.width, opaque, line.data());
                filter_row(line.data(), across, width, row);
                held[slot] = j;
            }
            taps[t] = row;
        }
        // A strip at a time, so the sums stay in the nearest cache while every tap adds to them.
        const float* w = &down.weights[y * down.stride];
        for (uint64_t x0 = 0; x0 < width; x0 += STRIP) {
            const uint64_t x1 = std::min(width, x0 + STRIP);
            for (uint64_t x = x0; x < x1; ++x) acc[x] = w[0] * taps[0][x];
            // Up to three taps per sweep, added left to right: the same order as one at a time.
            uint32_t t = 1;
            for (; t + 3 <= n; t += 3) {
                const Px *a = taps[t], *b = taps[t + 1], *c = taps[t + 2];
                const float wa = w[t], wb = w[t + 1], wc = w[t + 2];
                for (uint64_t x = x0; x < x1; ++x) acc[x] = acc[x] + wa * a[x] + wb * b[x] + wc * c[x];
            }
            for (; t < n; ++t) {
                const Px* in = taps[t];
                const float wt = w[t];
                for (uint64_t x = x0; x < x1; ++x) acc[x] += wt * in[x];
            }
        }
        store_row(acc.data(), width, opaque, &dst.rgba[y * width * 4]);
    }
}

}  // namespace

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-12) return 1.0;
    if (x >= SUPPORT) return 0.0;
    const double px = PI * x;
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
    AxisWeights across = axis_weights(src.width, width);
    pad_to_common_count(across, src.width);
    const AxisWeights down = axis_weights(src.height, height);
    uint8_t lowest_alpha = 255;
    for (size_t i = 3; i < *src_bytes; i += 4) lowest_alpha &= src.rgba[i];
    const bool opaque = lowest_alpha == 255;

    // Nothing is clamped between the two passes, so together they equal the two-dimensional filter.
    RgbaImage dst;
    dst.width = width;
    dst.height = height;
    dst.rgba.resize(*dst_bytes);
    run_parts(height, thread_part_size(height, RESIZE_SPLIT_ROWS, processor_count()),
              [&](uint64_t begin, uint64_t count) {
                  resize_rows(src, across, down, width, opaque, begin, begin + count, dst);
              });
    return dst;
}

}  // namespace zarv
