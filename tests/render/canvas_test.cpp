#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/canvas.h"

namespace zarv {
namespace {

// The run a drawer visits must be exactly the indices a test of each would take, wherever the
// answer changes (at either end, inside, nowhere), either way round, and whatever the guess of
// where it changes: far off, at the ends, outside the range, or none.
TEST(MonotoneRun, EqualsTheIndicesTheTestTakes) {
    struct Case {
        int64_t lo, hi, change;  // the first index whose answer differs from lo's (hi + 1: none)
    };
    const Case cases[] = {{0, 0, 1},    {0, 0, 0},      {5, 6, 6},     {5, 6, 7},      {-40, 40, -40},
                          {-40, 40, 41}, {-40, 40, -39}, {-40, 40, 40}, {0, 3199, 1234}, {3, 2, 3}};
    const double guesses[] = {NAN, -1e300, 1e300, -3, 0, 17.5, 1233.9, 1234, 3199, 5000};
    for (const Case& c : cases)
        for (const bool true_first : {false, true})
            for (const double near : guesses) {
                int64_t calls = 0;
                const auto holds = [&](int64_t x) {
                    ++calls;
                    EXPECT_TRUE(x >= c.lo && x <= c.hi) << x;
                    return (x < c.change) == true_first;
                };
                std::vector<int64_t> expected;
                for (int64_t x = c.lo; x <= c.hi; ++x)
                    if ((x < c.change) == true_first) expected.push_back(x);
                const Range r = monotone_run(c.lo, c.hi, holds, near);
                std::vector<int64_t> got;
                for (int64_t x = r.lo; x <= r.hi; ++x) got.push_back(x);
                EXPECT_EQ(got, expected) << c.lo << ".." << c.hi << " change " << c.change << " near " << near;
                // A search, not a scan of the range.
                EXPECT_LE(calls, 2 + 2 * 2 * 13) << c.lo << ".." << c.hi << " near " << near;
            }
}

}  // namespace
}  // namespace zarv
