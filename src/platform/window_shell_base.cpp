#include "platform/window_shell_base.h"

namespace zarv {

WindowShellBase::WindowShellBase(MonotonicClock& clock) : clock_(clock) {
    // The period counts from the window's creation, as if a wait had just ended.
    pacer_.last_wait_end = clock_.now();
}

void WindowShellBase::pump_and_refresh() {
    mouse_.wheel = 0.0f;
    mouse_.left_pressed = false;
    pump_messages();
    refresh_keys(keys_, clock_.now());
}

void WindowShellBase::update_events() { pump_and_refresh(); }

bool WindowShellBase::update_with_buffer(const uint32_t* pixels, size_t len, uint32_t w,
                                         uint32_t h) {
    if (pixels == nullptr || len < static_cast<size_t>(w) * h) return false;
    present(pixels, w, h);
    pump_and_refresh();
    return true;
}

void WindowShellBase::set_target_period(float seconds) {
    pacer_.period = FramePacer::seconds_to_period(seconds);
}

void WindowShellBase::wait_frame() { frame_wait(pacer_, clock_); }

}  // namespace zarv
