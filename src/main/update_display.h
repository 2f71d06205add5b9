#pragma once
// The updater's state as the user sees it: the short notice after a check, what a request does
// in each state, the window-title addition, the bottom-right button, the overlay's update block,
// and the caption badge at the top left. Pure rules; the main loop applies them once per drawn
// pass.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/background.h"
#include "render/resolve.h"
#include "ui/settings_layout.h"
#include "update/update_state.h"
#include "web/requests.h"

namespace zarv {

inline constexpr const char* UPDATE_TOAST_UP_TO_DATE = "UP TO DATE";
inline constexpr const char* UPDATE_TOAST_FAIL = "UPDATE FAIL";
inline constexpr std::chrono::seconds UPDATE_TOAST_TIME{4};

// How many characters of outside text each place shows.
inline constexpr size_t TITLE_ERROR_CHARS = 60;
inline constexpr size_t OVERLAY_ERROR_CHARS = 40;
// A manifest may carry any text as its version; this much of it is shown.
inline constexpr size_t SHOWN_VERSION_CHARS = 24;

// UpdateButtonView::style of the highlighted (amber, actionable) form.
inline constexpr int32_t UPDATE_BUTTON_PLAIN = 0;
inline constexpr int32_t UPDATE_BUTTON_HIGHLIGHTED = 1;

struct UpdateToast {
    std::string text;
    std::chrono::steady_clock::time_point at;
};

// The loop's own memory for the update display (UI thread only).
struct UpdateUi {
    UpdateState previous = update::Idle{};
    std::optional<UpdateToast> toast;
    // Set while an install worker started by this loop runs: a check ending meanwhile may put
    // Available back over Downloading, and a second worker must not share the first one's
    // update.zip.
    std::shared_ptr<std::atomic<bool>> install_running = std::make_shared<std::atomic<bool>>(false);
    // The count of finished checks at the last pass: a check that ends in the state the last
    // one left still raises its notice.
    std::uint64_t checks_seen = 0;
    // False when the build has no update service and ZARV_UPDATE_URL names none: nothing is
    // checked, and a request does nothing.
    bool service = true;
};

// Keeps the notice: raised once per change into UpToDate or Failed and once per finished check
// that ends in one of them, cleared 4 whole seconds on.
void update_notice_pass(UpdateUi& ui, const UpdateSnapshot& copy, std::chrono::steady_clock::time_point now);

// Where this pass's update request may come from.
struct UpdateRequestInput {
    bool overlay_open = false;          // after this pass's click handling
    bool overlay_button_click = false;  // a click on the overlay's own update button
    bool u_pressed = false;             // press edge of U
    bool press_edge = false;            // press edge of the left mouse button
    bool pointer_over_button = false;   // over the bottom-right update button's rectangle
    bool button_shown = false;          // update_button_shown of this pass
};
bool update_requested(const UpdateRequestInput& in);

enum class UpdateAction { None, Check, Install };
// What a request does in the state of the pass's copy.
UpdateAction update_action(const UpdateState& copy, bool install_running);

// The rule that decides whether the bottom-right button is drawn, hovered and pressed.
bool update_button_shown(const UpdateState& copy, const std::optional<UpdateToast>& toast);

// The update display's share of the drawing: the bottom-right button and the overlay's update
// section. Until a pass fills it, it shows the idle state: no button, and the overlay's line of
// a program that is up to date.
struct UpdateDrawState {
    UpdateButtonView button;  // not shown; style UPDATE_BUTTON_PLAIN or UPDATE_BUTTON_HIGHLIGHTED
    std::string line = std::string("当前版本 v") + PROGRAM_VERSION + " · 已是最新版";
    std::string label = "检查更新";
    bool highlight = true;
    bool pulse = false;
    std::optional<std::string> progress_caption;
    double progress = -1.0;
};

// Everything the pass shows of the update state.
struct UpdateTexts {
    std::string title_line;
    UpdateDrawState draw;
    bool keep_running = true;
};
// Without an update service (see UpdateUi::service) the overlay says so and its button is plain.
UpdateTexts update_texts(const UpdateState& copy, const std::optional<UpdateToast>& toast,
                         const std::string& base_title, bool service = true);

// Outside text (an error from curl or PowerShell, a manifest's version) made safe to show:
// invalid bytes and control characters replaced, then cut to max_chars characters.
std::string shown_outside_text(std::string_view raw, size_t max_chars);

// done x 100 / total, truncated; 0 when total is 0; not limited to 100.
uint64_t download_percent(uint64_t done, uint64_t total);

// The caption badge in frame pixels: the filled box and the text placed in it.
struct CaptionBadge {
    double size = 0.0;
    double text_width = 0.0;  // the estimate the box is made from
    // The filled box [x0, x1) x [y0, y1), before the row band; empty when nothing is filled.
    uint64_t x0 = 8, y0 = 8, x1 = 8, y1 = 8;
    double text_x = 0.0, text_y = 0.0;
};
CaptionBadge caption_badge(std::string_view caption, uint64_t hiW, uint64_t hiH);

// The frame area the badge may change: its box and its text with the margin the background's
// other moving parts get. It reaches past the background's top-left band in a narrow window,
// so the loop restores and resolves it itself, in this pass and in the next.
std::optional<DirtyRect> caption_badge_area(std::string_view caption, uint64_t hiW, uint64_t hiH, uint64_t k);

// Draws the badge into the frame, within this thread's row band.
void draw_caption_badge(uint32_t* frame, uint64_t len, uint64_t hiW, uint64_t hiH, std::string_view caption);

}  // namespace zarv
