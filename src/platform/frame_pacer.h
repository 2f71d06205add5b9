#pragma once
// The frame-rate limit of the window shell, shared by both backends. The wait sleeps for what
// is left of the period counted from the end of the previous wait, then notes the time, so the
// work of a pass is inside the period rather than added to it.
#include <chrono>
#include <optional>

namespace zarv {

// A monotonic clock that can also sleep; tests substitute one that only pretends.
struct MonotonicClock {
    virtual ~MonotonicClock() = default;
    virtual std::chrono::nanoseconds now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds d) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for.
MonotonicClock& steady_monotonic_clock();

struct FramePacer {
    std::chrono::nanoseconds period = seconds_to_period(1.0f / 30.0f);
    std::optional<std::chrono::nanoseconds> last_wait_end;

    static std::chrono::nanoseconds seconds_to_period(float seconds);
};

// How long the wait at time now would sleep (zero once the period is used up).
std::chrono::nanoseconds frame_wait_remaining(const FramePacer& pacer, std::chrono::nanoseconds now);
// Sleeps for the rest of the period, then notes the time.
void frame_wait(FramePacer& pacer, MonotonicClock& clock);

}  // namespace zarv
