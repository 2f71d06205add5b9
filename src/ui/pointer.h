#pragma once
// The pointer over the window: the press edge of the left button, the widget under the pointer
// and the hover and press amounts of every widget, with the same rectangles the drawing uses.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/window.h"
#include "ui/settings_layout.h"

namespace zarv {

struct PointerPos {
    float x = 0.0f;  // window pixels
    float y = 0.0f;
};

// The first rectangle that holds the point (compared in f32), none without a point.
std::optional<size_t> rect_hit_index(std::span<const UiRect> rects, std::optional<PointerPos> point);

// What the pointer's widgets depend on besides the pointer.
struct PointerScene {
    uint64_t W = 0, H = 0;             // client size
    bool panel_open = false;           // the settings overlay is shown
    bool update_button_shown = false;  // the bottom-right update button is shown this pass
    bool covered = false;              // a screen over everything (diagnostics) hides every widget
};

// The widget under the point (WIDGET_NONE for none).
uint8_t hovered_widget(const PointerScene& scene, std::optional<PointerPos> point);

struct PointerState {
    // Values of this pass.
    std::optional<PointerPos> pos;  // none while the pointer is outside the window
    bool left = false;              // the button is down, or was pressed since the last pass
    bool press_edge = false;        // a press in this pass: a click
    // Where that press happened: the pointer may have moved on within a slow pass.
    std::optional<PointerPos> press_pos;
    float wheel = 0.0f;             // the wheel's delta of this pass
    uint8_t hovered = WIDGET_NONE;
    bool animating = false;    // some amount is still more than 0.01 from its target
    uint8_t flash_widget = 0;  // whose hover shine runs, 0 none
    double flash_value = -1.0;

    // Kept between passes.
    bool left_before = false;
    uint8_t hovered_before = WIDGET_NONE;
    uint8_t pressed = WIDGET_NONE;  // under the pointer at the last press edge
    std::optional<std::chrono::nanoseconds> hover_since;
    std::optional<std::chrono::nanoseconds> last_anim_at;
    std::array<WidgetFx, WIDGET_COUNT> fx{};
};

inline constexpr double HOVER_RATE = 12.0;          // per second
inline constexpr double PRESS_RISE_RATE = 22.0;
inline constexpr double PRESS_FALL_RATE = 14.0;
inline constexpr double ANIM_MAX_STEP_S = 0.1;      // a long pause moves no further than this
inline constexpr double FLASH_SECONDS = 0.6;        // the hover shine's sweep

// One easing step of every pair over dt seconds; true while any amount is still moving.
bool animate_widgets(std::array<WidgetFx, WIDGET_COUNT>& fx, uint8_t hovered, uint8_t pressed,
                     bool left_down, double dt);

// Press edge, hovered widget, hover and press animation and the hover shine of this pass.
void pointer_pass(PointerState& st, const MouseState& mouse, const PointerScene& scene,
                  std::chrono::nanoseconds now);

// The amounts and the shine handed to the overlay's drawing.
void apply_pointer_view(OverlayView& view, const PointerState& st);

}  // namespace zarv
