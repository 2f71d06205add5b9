#include <gtest/gtest.h>

#include <vector>

#include "platform/frame_pacer.h"

namespace zarv {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct FakeClock final : MonotonicClock {
    nanoseconds t{0};
    std::vector<nanoseconds> sleeps;
    nanoseconds now() override { return t; }
    void sleep_for(nanoseconds d) override {
        sleeps.push_back(d);
        t += d;
    }
};

TEST(FramePacer, SleepsTheRestOfThePeriodFromTheLastWait) {
    FakeClock clock;
    FramePacer pacer;
    pacer.period = milliseconds(50);
    pacer.last_wait_end = clock.now();
    struct Step {
        int work_ms;
        int expected_sleep_ms;  // -1: no sleep
    };
    // Work shorter than the period is topped up; longer work is not paid back later.
    const Step steps[] = {{10, 40}, {0, 50}, {49, 1}, {50, -1}, {80, -1}, {20, 30}};
    for (const Step& s : steps) {
        clock.sleeps.clear();
        clock.t += milliseconds(s.work_ms);
        const nanoseconds before = clock.t;
        frame_wait(pacer, clock);
        if (s.expected_sleep_ms < 0) {
            EXPECT_TRUE(clock.sleeps.empty()) << s.work_ms;
        } else {
            ASSERT_EQ(clock.sleeps.size(), 1u) << s.work_ms;
            EXPECT_EQ(clock.sleeps[0], milliseconds(s.expected_sleep_ms)) << s.work_ms;
        }
        EXPECT_EQ(*pacer.last_wait_end, clock.t);
        EXPECT_GE(clock.t, before);
    }
}

TEST(FramePacer, PeriodFromSinglePrecisionSeconds) {
    EXPECT_EQ(FramePacer{}.period, FramePacer::seconds_to_period(1.0f / 30.0f));
    EXPECT_NEAR(static_cast<double>(FramePacer::seconds_to_period(1.0f / 60.0f).count()), 16666667.0, 1.0);
    EXPECT_EQ(FramePacer::seconds_to_period(0.2f), nanoseconds(200000003));  // 0.2f is a little over
    EXPECT_EQ(FramePacer::seconds_to_period(0.0f), nanoseconds(0));
}

}  // namespace
}  // namespace zarv
