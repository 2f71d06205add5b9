#include <gtest/gtest.h>

#include <cmath>

#include "render/raster.h"

namespace zarv {
namespace {

TEST(BlendRule, Thresholds) {
    struct Case { double coverage; uint32_t expected; };
    const uint32_t dst = 0x000000, src = 0xFFFFFF;
    const Case cases[] = {
        {0.9989, 0xFEFEFE},  // a = 255: keeps 1/256 of the old value
        {0.999, 0xFFFFFF},   // stored exactly
        {1.0 / 256.0 - 1e-9, 0x000000},  // a = 0 leaves the pixel
        {0.0, 0x000000},
        {-1.0, 0x000000},
        {0.5, 0x7F7F7F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blend_value(dst, src, c.coverage), c.expected) << c.coverage;
    }
    EXPECT_EQ(blend_value(0x123456, 0x654321, std::nan("")), 0x123456u);
}

TEST(SaturateI32, Ranges) {
    EXPECT_EQ(saturate_i32(std::nan("")), 0);
    EXPECT_EQ(saturate_i32(1e300), INT32_MAX);
    EXPECT_EQ(saturate_i32(-1e300), INT32_MIN);
    EXPECT_EQ(saturate_i32(-3.0), -3);
}

}  // namespace
}  // namespace zarv
