#include <gtest/gtest.h>

#include "base/angles.h"

namespace zarv {
namespace {

TEST(Angles, Norm360StaysInsideItsRange) {
    struct Case { double in, out; };
    const Case cases[] = {
        {0.0, 0.0}, {359.5, 359.5}, {360.0, 0.0}, {725.0, 5.0}, {-90.0, 270.0},
        {-720.0, 0.0}, {-1e-20, 0.0},  // the remainder plus 360 would round to 360
    };
    for (const Case& c : cases) {
        const double r = norm360(c.in);
        EXPECT_DOUBLE_EQ(r, c.out) << c.in;
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 360.0);
    }
}

TEST(Angles, Wrap180) {
    struct Case { double in, out; };
    const Case cases[] = {{180.0, 180.0}, {181.0, -179.0}, {-180.0, 180.0}, {-1e-20, 0.0}, {540.0, 180.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(wrap180(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zarv
