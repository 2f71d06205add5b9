#include "platform/key_state.h"

#include <iterator>

namespace zarv {

const char* key_name(Key k) {
    static constexpr const char* names[] = {
        "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
        "S", "T", "U", "V", "W", "X", "Y", "Z",
        "Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9",
        "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
        "Escape", "Enter", "Tab", "Backspace", "Delete", "Space", "Insert", "Home", "End",
        "PageUp", "PageDown", "Left", "Right", "Up", "Down",
        "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt", "RightAlt"};
    static_assert(std::size(names) == KEY_COUNT);
    const size_t i = static_cast<size_t>(k);
    return i < KEY_COUNT ? names[i] : "?";
}

std::vector<Key> KeyState::keys_pressed(KeyRepeat r) const {
    std::vector<Key> out;
    const auto& flags = r == KeyRepeat::Yes ? pressed_repeat : pressed;
    for (size_t i = 0; i < KEY_COUNT; ++i) {
        if (flags[i]) out.push_back(static_cast<Key>(i));
    }
    return out;
}

void key_event(KeyState& keys, Key k, bool is_down) {
    const size_t i = static_cast<size_t>(k);
    if (i >= KEY_COUNT) return;
    if (is_down && !keys.down[i]) keys.went_down[i] = true;
    keys.down[i] = is_down;
}

void release_all_keys(KeyState& keys) { keys.down.fill(false); }

void refresh_keys(KeyState& keys, std::chrono::nanoseconds now) {
    for (size_t i = 0; i < KEY_COUNT; ++i) {
        bool pressed = false;
        bool repeat = false;
        if (keys.went_down[i]) {
            pressed = repeat = true;
            keys.next_repeat[i] = now + KEY_REPEAT_DELAY;
        } else if (keys.down[i] && now >= keys.next_repeat[i]) {
            repeat = true;
            // Keep to the schedule; a slow pass skips the repeats it missed instead of
            // firing them in a burst afterwards.
            while (keys.next_repeat[i] <= now) keys.next_repeat[i] += KEY_REPEAT_INTERVAL;
        }
        keys.went_down[i] = false;
        keys.pressed[i] = pressed;
        keys.pressed_repeat[i] = repeat;
    }
}

}  // namespace zarv
