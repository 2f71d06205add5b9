#pragma once
// Geometry shared by the settings overlay's drawing and the pointer's hit tests, so that what is
// drawn and what is hit agree to the pixel; and the per-frame view the overlay draws.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarv {

// Widget ids: one byte shared by the pointer handling and the drawing.
enum WidgetId : uint8_t {
    WIDGET_NONE = 0,
    WIDGET_OVERLAY_UPDATE = 3,
    WIDGET_SUBMIT = 4,
    WIDGET_FULLSCREEN = 5,
    WIDGET_TOPMOST = 6,
    WIDGET_ENGINE_AUTO = 7,
    WIDGET_ENGINE_SINGLE = 8,
    WIDGET_ENGINE_TWIN = 9,
    WIDGET_CLOSE = 10,
    WIDGET_GEAR_ICON = 16,
    WIDGET_FULLSCREEN_ICON = 17,
    WIDGET_UPDATE_BUTTON = 18,
    WIDGET_NAV_HSI = 19,
    WIDGET_NAV_CLASSIC = 20,
    WIDGET_PREVIEW = 21,
};
inline constexpr int WIDGET_COUNT = 22;  // ids 0 to 21, each with its animation pair

// A rectangle in window pixels.
struct UiRect {
    uint64_t x = 0;
    uint64_t y = 0;
    uint64_t w = 0;
    uint64_t h = 0;
    bool operator==(const UiRect&) const = default;
};

struct SettingsLayout {
    UiRect panel;
    UiRect close;
    UiRect feedback_text;
    UiRect email;
    UiRect submit;
    UiRect update_button;
    UiRect fullscreen;
    UiRect topmost;
    std::array<UiRect, 3> engine;  // auto, single, twin
    std::array<UiRect, 2> nav;     // HSI, classic
    UiRect preview;
    // False when the panel is too narrow for its rows (content width below the segments'
    // offset): the rows are then empty and only the panel's frame is drawn.
    bool content_fits = true;
};

// The overlay's scale, clamp(H / 1080, 0.55, 2.0).
double overlay_scale(uint64_t window_h);
// The corner icons' and the bottom-right update button's scale, clamp(H / 1080, 0.55, 2.2).
double corner_scale(uint64_t window_h);

// The overlay's rectangles for a W x H client area. Every difference saturates at 0, so any
// size down to 1 x 1 gives rectangles inside the window.
SettingsLayout settings_layout(uint64_t W, uint64_t H);

// The bottom-right update button and the two corner icons, in window pixels.
UiRect update_button_rect(uint64_t W, uint64_t H);
UiRect gear_icon_rect(uint64_t W, uint64_t H);
UiRect fullscreen_icon_rect(uint64_t W, uint64_t H);

// x <= px < x + w and y <= py < y + h, compared in f32.
bool rect_contains(const UiRect& r, float px, float py);

// The overlay's width estimate: a space 0.35 size, a character above U+007F 1.0 size, any
// other 0.55 size.
double estimated_char_width(char32_t c, double size);
double estimated_text_width(std::string_view utf8, double size);

// How wide a character is at a size: estimated_char_width, or the advance the text drawer
// really draws (ui_char_advance), which typed text is laid out by.
using CharWidth = double (*)(char32_t c, double size);

// Breaks at line feeds and wherever the next character would pass max_width; a paragraph gives
// at least one line.
std::vector<std::string> wrap_text_lines(std::string_view utf8, double max_width, double size, CharWidth width);

// The end of a text that fits max_width: leading characters are dropped while it is wider and
// holds at least two, so the end typed last stays in view and one character always shows.
std::string_view text_tail_fitting(std::string_view utf8, double max_width, double size, CharWidth width);

// The typed texts as their fields show them, laid out with the advances the text drawer draws
// them by, so that the drawing and the IME's windows agree on where the text ends: the feedback
// text in lines that fit its field (the field shows the last three), the end of the e-mail
// address that fits its field, and the advance of either. Field widths and the result are in
// the caller's pixels (the frame's or the window's), u of them to a design unit.
inline constexpr double FIELD_TEXT_SIZE = 22.0;   // design units
inline constexpr double FIELD_TEXT_INSET = 14.0;  // from the field's left edge to the text
std::vector<std::string> feedback_field_lines(std::string_view text, double field_w, double u);
// How many lines the feedback field of height field_h shows, its last ones: of the places of its
// first three lines (their middles 24, 54 and 84 units below its top) those that hold a line
// whole, descenders included, inside the field. At least one.
size_t feedback_field_rows(double field_h, double u);
std::string_view email_field_shown(std::string_view text, double field_w, double u);
double field_text_advance(std::string_view text, double u);

// An animation pair: 0 at rest to 1 fully hovered or pressed.
struct WidgetFx {
    double hover = 0.0;
    double press = 0.0;
    bool operator==(const WidgetFx&) const = default;
};

struct FeedbackStatus {
    std::string text;
    bool is_error = false;
    bool operator==(const FeedbackStatus&) const = default;
};

// What the overlay draws in one frame; filled by the main loop.
struct OverlayView {
    std::string update_line;
    std::string update_label;
    bool update_highlight = false;
    bool update_pulse = false;
    std::optional<std::string> progress_caption;
    double progress = -1.0;
    std::string feedback_text;
    std::string email_text;
    std::optional<FeedbackStatus> feedback_status;
    bool busy = false;
    uint8_t focus = 0;  // 1 feedback text, 2 e-mail, else neither
    bool caret_on = false;
    bool fullscreen = false;
    bool topmost = false;
    bool preview = true;
    uint8_t engine_mode = 0;
    bool nav_hsi = true;
    uint8_t flash_widget = 0;
    double flash_value = -1.0;
    WidgetFx close_fx, submit_fx, update_fx, fullscreen_fx, topmost_fx;
    std::array<WidgetFx, 3> engine_fx;
    std::array<WidgetFx, 2> nav_fx;
    WidgetFx preview_fx;
    bool operator==(const OverlayView&) const = default;
};

}  // namespace zarv
