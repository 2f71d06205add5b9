#include "platform/frame_pacer.h"

#include <cmath>
#include <thread>

namespace zarv {

std::chrono::nanoseconds FramePacer::seconds_to_period(float seconds) {
    if (!(seconds > 0.0f)) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(static_cast<int64_t>(std::llround(double(seconds) * 1e9)));
}

MonotonicClock& steady_monotonic_clock() {
    struct Steady final : MonotonicClock {
        std::chrono::nanoseconds now() override {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        }
        void sleep_for(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
    };
    static Steady clock;
    return clock;
}

std::chrono::nanoseconds frame_wait_remaining(const FramePacer& pacer, std::chrono::nanoseconds now) {
    if (!pacer.last_wait_end) return std::chrono::nanoseconds(0);
    const auto left = *pacer.last_wait_end + pacer.period - now;
    return left > std::chrono::nanoseconds(0) ? left : std::chrono::nanoseconds(0);
}

void frame_wait(FramePacer& pacer, MonotonicClock& clock) {
    const auto left = frame_wait_remaining(pacer, clock.now());
    if (left > std::chrono::nanoseconds(0)) clock.sleep_for(left);
    pacer.last_wait_end = clock.now();
}

}  // namespace zarv
