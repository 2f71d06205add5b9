#pragma once
// Per-pass control of how the panel is laid out and paced: the letterboxed 16:9 content
// rectangle, the supersample factor k (ZARV_SS or automatic, with a fall-back to 1 when frames
// stay slow), the window title's performance suffix and the frame-rate choice.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "panel/panel_layout.h"

namespace zarv {

class WindowShell;

// Where the 16:9 content sits in the window, in window pixels.
struct ContentRect {
    uint64_t offx = 0;
    uint64_t offy = 0;
    uint64_t cw = 0;
    uint64_t ch = 0;
    friend bool operator==(const ContentRect&, const ContentRect&) = default;
};

ContentRect content_rect(uint64_t W, uint64_t H);

// ZARV_SS as read from the environment (nothing when absent).
struct SsSetting {
    std::optional<uint64_t> factor;  // fixed factor 1..3, when the value parses
    bool set = false;                // present with valid text: the fall-back is off
};
SsSetting read_ss_setting(const std::optional<std::string>& value);

// The factor before the fall-back's cap.
uint64_t requested_factor(const SsSetting& ss, uint64_t content_height);

struct LayoutState {
    uint64_t W = 0, H = 0;
    ContentRect rect;
    uint64_t k = 1;
    uint64_t hiW = 0, hiH = 0;
    LayoutRect layout;
    bool ss_set = false;  // this pass's ZARV_SS reading

    std::optional<ContentRect> last_rect;
    std::optional<uint64_t> cap;
    uint32_t slow_count = 0;
    double frame_ms_avg = 0.0;
    std::chrono::nanoseconds frame_start{0};
    uint64_t fps = 30;
    std::string last_title;
};

// Layout of a drawn pass for a W x H client; also sets this thread's SS_SCALE to k.
void layout_pass(LayoutState& st, uint64_t W, uint64_t H, const std::optional<std::string>& zarv_ss);

// "{title line} | {W}x{H} SS{k}x {ms}ms", the time in 5 ms steps.
std::string window_title(const std::string& title_line, uint64_t W, uint64_t H, uint64_t k,
                         double frame_ms_avg);
// Sets the title only when its text changed; returns whether it did.
bool title_pass(LayoutState& st, WindowShell& window, const std::string& title_line);

struct FrameRateInputs {
    bool left_button_down = false;
    bool widget_hovered = false;
    bool animating = false;
    bool overlay_open = false;
    bool showing_live = false;
    bool preview = true;
};
uint64_t choose_fps(const FrameRateInputs& in);
// Changes the shell's period only when the choice changed.
void frame_rate_pass(LayoutState& st, WindowShell& window, const FrameRateInputs& in);

// After the resolve: the frame-time average and the slow-frame fall-back.
void frame_time_pass(LayoutState& st, double t_ms);

}  // namespace zarv
