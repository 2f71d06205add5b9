#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "render/image_decoder.h"
#include "render/image_fixtures.h"

namespace zarv {
namespace {

using test::encode_bmp;
using test::encode_jpg;
using test::encode_png;
using test::uniform_rgba;

RgbaImage make_image(uint64_t w, uint64_t h, std::vector<uint8_t> rgba) {
    return RgbaImage{w, h, std::move(rgba)};
}

RgbaImage random_opaque(uint64_t w, uint64_t h, uint32_t seed) {
    std::mt19937 gen(seed);
    RgbaImage img{w, h, std::vector<uint8_t>(w * h * 4)};
    for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = i % 4 == 3 ? 255 : gen() & 0xFF;
    return img;
}

TEST(DecodeImage, PngKeepsEveryByte) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 5 * 3; ++i) {
        rgba.insert(rgba.end(), {uint8_t(i * 17), uint8_t(255 - i), uint8_t(i * 3), uint8_t(i * 16 + 15)});
    }
    const std::optional<RgbaImage> img = decode_image(encode_png(5, 3, rgba));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 5u);
    EXPECT_EQ(img->height, 3u);
    EXPECT_EQ(img->rgba, rgba);
}

TEST(DecodeImage, JpegDecodesOpaque) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {200, 100, 50});
    const std::optional<RgbaImage> img = decode_image(encode_jpg(16, 8, rgb));
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, 16u);
    ASSERT_EQ(img->height, 8u);
    for (size_t i = 0; i < img->rgba.size(); i += 4) {
        EXPECT_NEAR(img->rgba[i], 200, 3);
        EXPECT_NEAR(img->rgba[i + 1], 100, 3);
        EXPECT_NEAR(img->rgba[i + 2], 50, 3);
        EXPECT_EQ(img->rgba[i + 3], 255);
    }
}

TEST(DecodeImage, RejectsWhatIsNotPngOrJpeg) {
    const std::vector<uint8_t> png = encode_png(4, 4, uniform_rgba(4, 4, 1, 2, 3, 4));
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const std::vector<uint8_t> cases[] = {
        {},
        text,
        truncated,
        encode_bmp(4, 4, uniform_rgba(4, 4, 1, 2, 3, 4)),  // a real image, but not one we take
    };
    for (const auto& bytes : cases) EXPECT_FALSE(decode_image(bytes)) << bytes.size();
}

TEST(Lanczos, KernelValues) {
    EXPECT_DOUBLE_EQ(lanczos3(0.0), 1.0);
    for (double x : {1.0, 2.0, -1.0, 3.0, 3.5, -7.0}) EXPECT_NEAR(lanczos3(x), 0.0, 1e-12) << x;
    // sinc(0.5) sinc(0.5 / 3)
    const double pi = 3.14159265358979323846;
    EXPECT_NEAR(lanczos3(0.5), std::sin(pi * 0.5) / (pi * 0.5) * std::sin(pi / 6) / (pi / 6), 1e-12);
    EXPECT_NEAR(lanczos3(-1.5), lanczos3(1.5), 1e-15);
    EXPECT_LT(lanczos3(1.5), 0.0);  // the first negative lobe
}

TEST(Lanczos, UniformImageStaysUniform) {
    struct Case { uint64_t sw, sh, dw, dh; };
    const Case cases[] = {
        {1, 1, 5, 3}, {7, 5, 7, 5}, {7, 5, 20, 13}, {40, 30, 3, 2}, {9, 4, 2, 17}, {64, 64, 1, 1},
    };
    for (const Case& c : cases) {
        const RgbaImage src = make_image(c.sw, c.sh, uniform_rgba(int(c.sw), int(c.sh), 12, 200, 99, 180));
        const std::optional<RgbaImage> out = resize_lanczos3(src, c.dw, c.dh);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->width, c.dw);
        ASSERT_EQ(out->height, c.dh);
        EXPECT_EQ(out->rgba, uniform_rgba(int(c.dw), int(c.dh), 12, 200, 99, 180))
            << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

// The same filter written as one two-dimensional sum over every source pixel, weights
// renormalised over the pixels that exist, colour weighted by alpha.
RgbaImage reference_resize(const RgbaImage& src, uint64_t dw, uint64_t dh) {
    RgbaImage out{dw, dh, std::vector<uint8_t>(dw * dh * 4)};
    const double rx = double(src.width) / dw, ry = double(src.height) / dh;
    const double fx = std::max(rx, 1.0), fy = std::max(ry, 1.0);
    for (uint64_t y = 0; y < dh; ++y)
        for (uint64_t x = 0; x < dw; ++x) {
            const double cx = (x + 0.5) * rx, cy = (y + 0.5) * ry;
            double acc[3] = {0, 0, 0}, total = 0, alpha = 0;
            for (uint64_t j = 0; j < src.height; ++j)
                for (uint64_t i = 0; i < src.width; ++i) {
                    const double w = lanczos3((i + 0.5 - cx) / fx) * lanczos3((j + 0.5 - cy) / fy);
                    const uint8_t* p = &src.rgba[(j * src.width + i) * 4];
                    total += w;
                    alpha += w * p[3];
                    for (int c = 0; c < 3; ++c) acc[c] += w * p[3] * p[c];
                }
            uint8_t* o = &out.rgba[(y * dw + x) * 4];
            for (int c = 0; c < 3; ++c)
                o[c] = alpha > 0 ? uint8_t(std::lround(std::clamp(acc[c] / alpha, 0.0, 255.0))) : 0;
            o[3] = uint8_t(std::lround(std::clamp(alpha / total, 0.0, 255.0)));
        }
    return out;
}

RgbaImage random_translucent(uint64_t w, uint64_t h, uint32_t seed) {
    std::mt19937 gen(seed);
    RgbaImage img{w, h, std::vector<uint8_t>(w * h * 4)};
    for (uint8_t& b : img.rgba) b = gen() & 0xFF;
    return img;
}

TEST(Lanczos, MatchesTheKernelDirectly) {
    struct Case { uint64_t sw, sh, dw, dh; };
    const Case cases[] = {
        {7, 5, 11, 4},   // up across, down along
        {9, 9, 3, 3},    // shrink by three: the kernel spans nine source pixels
        {6, 8, 13, 19},  // enlarge, edges renormalised on every side
        {12, 3, 5, 3},
    };
    for (const Case& c : cases) {
        const RgbaImage src = random_opaque(c.sw, c.sh, uint32_t(c.sw * 31 + c.dw));
        const std::optional<RgbaImage> got = resize_lanczos3(src, c.dw, c.dh);
        ASSERT_TRUE(got);
        const RgbaImage want = reference_resize(src, c.dw, c.dh);
        for (size_t i = 0; i < want.rgba.size(); ++i)
            ASSERT_LE(std::abs(int(got->rgba[i]) - int(want.rgba[i])), 1)
                << "byte " << i << " of " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(Lanczos, TranslucentAndTallPicturesMatchTheKernelDirectly) {
    // Tall targets are cut into parts filtered side by side; each part must read the right source
    // rows at its first and last row as anywhere else. Colour is compared only where the result
    // is opaque enough for it to be well defined.
    struct Case { uint64_t sw, sh, dw, dh; bool opaque; };
    const Case cases[] = {
        {7, 5, 11, 4, false},
        {9, 9, 3, 3, false},
        {6, 8, 13, 19, false},
        {3, 40, 4, 301, true},    // enlarged into several parts
        {4, 40, 3, 257, false},
        {3, 700, 2, 130, true},   // shrunk: every part's taps reach across the parts' seams
        {5, 600, 4, 143, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                                        << (c.opaque ? " opaque" : " translucent"));
        const uint32_t seed = uint32_t(c.sh * 7 + c.dh);
        const RgbaImage src = c.opaque ? random_opaque(c.sw, c.sh, seed) : random_translucent(c.sw, c.sh, seed);
        const std::optional<RgbaImage> got = resize_lanczos3(src, c.dw, c.dh);
        ASSERT_TRUE(got);
        const RgbaImage want = reference_resize(src, c.dw, c.dh);
        for (size_t p = 0; p < want.rgba.size(); p += 4) {
            ASSERT_LE(std::abs(int(got->rgba[p + 3]) - int(want.rgba[p + 3])), 1) << "alpha of pixel " << p / 4;
            if (want.rgba[p + 3] < 8) continue;
            for (size_t ch = 0; ch < 3; ++ch)
                ASSERT_LE(std::abs(int(got->rgba[p + ch]) - int(want.rgba[p + ch])), 1)
                    << "channel " << ch << " of pixel " << p / 4;
        }
    }
}

TEST(Lanczos, UpThenDownComesBackClose) {
    // A smooth picture: the round trip through three times the size should barely change it.
    const uint64_t n = 24;
    RgbaImage src{n, n, std::vector<uint8_t>(n * n * 4)};
    for (uint64_t y = 0; y < n; ++y)
        for (uint64_t x = 0; x < n; ++x) {
            uint8_t* p = &src.rgba[(y * n + x) * 4];
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.4));
            p[1] = uint8_t(10 * x);
            p[2] = uint8_t(128 + 90 * std::cos((x + y) * 0.3));
            p[3] = uint8_t(255 - 4 * y);
        }
    const std::optional<RgbaImage> up = resize_lanczos3(src, 3 * n, 3 * n);
    ASSERT_TRUE(up);
    const std::optional<RgbaImage> back = resize_lanczos3(*up, n, n);
    ASSERT_TRUE(back);
    for (size_t i = 0; i < src.rgba.size(); ++i)
        ASSERT_LE(std::abs(int(back->rgba[i]) - int(src.rgba[i])), 2) << "byte " << i;
}

TEST(Lanczos, TransparentColourDoesNotBleed) {
    // Opaque green beside fully transparent red: every visible output pixel stays pure green,
    // and the opacity falls from one side to the other.
    std::vector<uint8_t> px = {0, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0};
    const std::optional<RgbaImage> out = resize_lanczos3(make_image(4, 1, px), 16, 1);
    ASSERT_TRUE(out);
    EXPECT_GT(out->rgba[3], 200);
    EXPECT_LT(out->rgba[15 * 4 + 3], 50);
    for (size_t x = 0; x < 16; ++x) {
        const uint8_t* p = &out->rgba[x * 4];
        if (p[3] == 0) continue;
        EXPECT_EQ(p[0], 0) << x;
        EXPECT_EQ(p[1], 255) << x;
    }
}

TEST(Lanczos, RefusesEmptySizes) {
    const RgbaImage img = make_image(2, 2, uniform_rgba(2, 2, 1, 1, 1, 1));
    EXPECT_FALSE(resize_lanczos3(img, 0, 4));
    EXPECT_FALSE(resize_lanczos3(img, 4, 0));
    EXPECT_FALSE(resize_lanczos3(RgbaImage{}, 4, 4));
    EXPECT_FALSE(resize_lanczos3(make_image(2, 2, {1, 2, 3}), 4, 4));  // fewer bytes than pixels
    EXPECT_FALSE(resize_lanczos3(img, UINT64_MAX / 2, 3));
}

}  // namespace
}  // namespace zarv
