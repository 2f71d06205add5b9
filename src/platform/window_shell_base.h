#pragma once
// What both window backends share: input bookkeeping around the OS's message pump, the
// frame-rate limit and the buffer size check. A backend supplies the pump and the drawing.
#include "platform/window.h"

namespace zarv {

class WindowShellBase : public WindowShell {
public:
    explicit WindowShellBase(MonotonicClock& clock);

    const KeyState& keys() const override { return keys_; }
    const MouseState& mouse() const override { return mouse_; }
    void update_events() override;
    bool update_with_buffer(const uint32_t* pixels, size_t len, uint32_t w, uint32_t h) override;
    void set_target_period(float seconds) override;
    void wait_frame() override;

protected:
    // Handles every pending OS message, reporting input through the members below.
    virtual void pump_messages() = 0;
    // Takes the buffer for painting; the size is already checked.
    virtual void present(const uint32_t* pixels, uint32_t w, uint32_t h) = 0;

    void on_key(Key k, bool down) { key_event(keys_, k, down); }
    void on_focus_lost() { release_all_keys(keys_); }
    void on_mouse_move(float x, float y) { mouse_.x = x, mouse_.y = y, mouse_.outside = false; }
    void on_mouse_leave() { mouse_.outside = true; }
    // Reported after the move to where the button changed.
    void on_left_button(bool down) {
        mouse_.left_down = down;
        if (down) mouse_.left_pressed = true, mouse_.press_x = mouse_.x, mouse_.press_y = mouse_.y;
    }
    void on_wheel_notches(float notches) { mouse_.wheel += notches * WHEEL_NOTCH; }

private:
    void pump_and_refresh();

    MonotonicClock& clock_;
    FramePacer pacer_;
    KeyState keys_;
    MouseState mouse_;
};

}  // namespace zarv
