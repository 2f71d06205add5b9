#pragma once
// Keyboard bookkeeping shared by both window backends: the backend reports key transitions as
// they arrive, and once per pass the state is refreshed so that every key reads as pressed in
// the first pass after it went down and, while held, repeats on a fixed schedule of our own
// (0.25 s, then every 0.05 s) rather than the OS's, so both platforms behave alike.
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace zarv {

enum class Key : uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Enter, Tab, Backspace, Delete, Space, Insert, Home, End, PageUp, PageDown,
    Left, Right, Up, Down,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    Count
};
inline constexpr size_t KEY_COUNT = static_cast<size_t>(Key::Count);

inline constexpr std::chrono::nanoseconds KEY_REPEAT_DELAY = std::chrono::milliseconds(250);
inline constexpr std::chrono::nanoseconds KEY_REPEAT_INTERVAL = std::chrono::milliseconds(50);

// Which flag of a pass a caller asks for.
enum class KeyRepeat : uint8_t { No, Yes };

struct KeyState {
    // Live down state, changed by key_event as messages arrive.
    std::array<bool, KEY_COUNT> down{};
    // Set by a key going down since the last refresh (so a tap within one pass still counts).
    std::array<bool, KEY_COUNT> went_down{};
    // Per-pass results of refresh_keys.
    std::array<bool, KEY_COUNT> pressed{};
    std::array<bool, KEY_COUNT> pressed_repeat{};
    std::array<std::chrono::nanoseconds, KEY_COUNT> next_repeat{};

    bool is_down(Key k) const { return down[static_cast<size_t>(k)]; }
    bool is_pressed(Key k, KeyRepeat r = KeyRepeat::No) const {
        const size_t i = static_cast<size_t>(k);
        return r == KeyRepeat::Yes ? pressed_repeat[i] : pressed[i];
    }
    bool shift_down() const { return is_down(Key::LeftShift) || is_down(Key::RightShift); }
    bool ctrl_down() const { return is_down(Key::LeftCtrl) || is_down(Key::RightCtrl); }
    bool alt_down() const { return is_down(Key::LeftAlt) || is_down(Key::RightAlt); }
    // Ctrl held for a Ctrl chord: Windows reports AltGr as left Ctrl with right Alt, and what
    // AltGr makes is a typed character, not a chord.
    bool ctrl_chord_down() const { return ctrl_down() && !alt_down(); }
    // Keys pressed in this pass, in the order of Key.
    std::vector<Key> keys_pressed(KeyRepeat r) const;
};

// The enumerator's name ("F2", "Escape"), for logs and tools.
const char* key_name(Key k);

// A transition reported by the OS. A down while already down (the OS's own auto-repeat) is not
// a new press.
void key_event(KeyState& keys, Key k, bool is_down);
// Every key up, as when the window loses the keyboard and will not hear the releases.
void release_all_keys(KeyState& keys);
// Computes this pass's pressed flags at time now (any monotonic origin).
void refresh_keys(KeyState& keys, std::chrono::nanoseconds now);

}  // namespace zarv
