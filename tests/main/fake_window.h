#pragma once
// A window shell that records what the program asks of it and plays back a script of input.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace zarv::testing {

struct FakeWindow final : WindowShell {
    bool open = true;
    ClientSize size{1600, 900};
    KeyState key_state;
    MouseState mouse_state;
    std::chrono::nanoseconds now{0};

    // What happened, in order: "events", "present WxH", "wait", "title ...", "period N",
    // "fullscreen on|off", "topmost on|off", "fill RRGGBB".
    std::vector<std::string> log;
    std::vector<uint32_t> last_frame;
    float period = 1.0f / 30.0f;
    // Runs inside each update, as the OS's messages would; gets the update's number (0, 1, ...).
    std::function<void(FakeWindow&, int)> on_update;
    int updates = 0;

    void press(Key k) { key_event(key_state, k, true); key_event(key_state, k, false); }
    // The left button down and up again between two passes, at (x, y).
    void click(float x, float y) {
        mouse_state.x = x, mouse_state.y = y, mouse_state.outside = false;
        mouse_state.left_pressed = true;
        mouse_state.press_x = x, mouse_state.press_y = y;
    }

    bool is_open() const override { return open; }
    ClientSize client_size() const override { return size; }
    const KeyState& keys() const override { return key_state; }
    const MouseState& mouse() const override { return mouse_state; }
    void update_events() override {
        log.push_back("events");
        pump();
    }
    bool update_with_buffer(const uint32_t* pixels, size_t len, uint32_t w, uint32_t h) override {
        if (len < static_cast<size_t>(w) * h) return false;
        log.push_back("present " + std::to_string(w) + "x" + std::to_string(h));
        last_frame.assign(pixels, pixels + static_cast<size_t>(w) * h);
        pump();
        return true;
    }
    void set_target_period(float seconds) override {
        period = seconds;
        log.push_back("period " + std::to_string(static_cast<int>(1.0f / seconds + 0.5f)));
    }
    void wait_frame() override { log.push_back("wait"); }
    void set_fill_colour(uint32_t) override { log.push_back("fill"); }
    void set_title(std::string_view t) override { log.push_back("title " + std::string(t)); }
    void* native_handle() const override { return nullptr; }
    void set_fullscreen(bool enter, SavedPlacement& p) override {
        log.push_back(enter ? "fullscreen on" : "fullscreen off");
        if (enter && !p.valid) p = {true, 10, 20, 1616, 939, 0};
        if (!enter) p.valid = false;
    }
    void apply_topmost(bool on) override { log.push_back(on ? "topmost on" : "topmost off"); }

    // Text input, kept apart from the log so the passes' order stays readable there.
    bool text_input_installed = false;
    int ime_associations = 0;
    std::vector<std::pair<int32_t, int32_t>> ime_windows;  // each placement, in order
    std::optional<std::string> clipboard;
    int clipboard_reads = 0;
    void install_text_input() override { text_input_installed = true; }
    void associate_ime() override { ++ime_associations; }
    void place_ime_windows(int32_t x, int32_t y) override { ime_windows.emplace_back(x, y); }
    std::optional<std::string> clipboard_text() override {
        ++clipboard_reads;
        return clipboard;
    }

private:
    void pump() {
        mouse_state.left_pressed = false;
        if (on_update) on_update(*this, updates);
        ++updates;
        refresh_keys(key_state, now);
        now += std::chrono::milliseconds(33);
    }
};

}  // namespace zarv::testing
