/*
 * Turns each pass's raw mouse state into a hovered widget, a click edge, eased hover and press
 * amounts and a hover shine, all kept in PointerState. pointer_pass works in order: position and
 * button edge, then the hit tests, then the animation, which needs both the hovered and the
 * pressed widget. Edges and time steps are measured against the previous call. apply_pointer_view
 * then hands the results to the overlay's drawing.
 */
#include "ui/pointer.h"

#include <algorithm>
#include <cmath>

namespace zarv {

std::optional<size_t> rect_hit_index(std::span<const UiRect> rects, std::optional<PointerPos> point) {
    if (!point) return std::nullopt;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rect_contains(rects[i], point->x, point->y)) return i;
    }
    return std::nullopt;
}

uint8_t hovered_widget(const PointerScene& scene, std::optional<PointerPos> point) {
    if (!point || scene.covered) return WIDGET_NONE;
    const auto over = [&](const UiRect& r) { return rect_contains(r, point->x, point->y); };
    // Tested before the panel, so the gear can be hit whether the panel is open or not and wins
    // where the two overlap.
    if (over(gear_icon_rect(scene.W, scene.H))) return WIDGET_GEAR_ICON;
    if (scene.panel_open) {
        const SettingsLayout L = settings_layout(scene.W, scene.H);
        // The first rectangle that holds the point wins. In a panel too narrow for its rows these
        // have zero size, which rect_contains never matches, so they need no check here.
        const std::pair<const UiRect*, uint8_t> order[] = {
            {&L.update_button, WIDGET_OVERLAY_UPDATE}, {&L.submit, WIDGET_SUBMIT},
            {&L.fullscreen, WIDGET_FULLSCREEN},       {&L.topmost, WIDGET_TOPMOST},
            {&L.preview, WIDGET_PREVIEW},             {&L.engine[0], WIDGET_ENGINE_AUTO},
            {&L.engine[1], WIDGET_ENGINE_SINGLE},     {&L.engine[2], WIDGET_ENGINE_TWIN},
            {&L.nav[0], WIDGET_NAV_HSI},              {&L.nav[1], WIDGET_NAV_CLASSIC},
            {&L.close, WIDGET_CLOSE},
        };
        for (const auto& [rect, id] : order) {
            if (over(*rect)) return id;
        }
        return WIDGET_NONE;
    }
    if (over(fullscreen_icon_rect(scene.W, scene.H))) return WIDGET_FULLSCREEN_ICON;
    if (scene.update_button_shown && over(update_button_rect(scene.W, scene.H))) return WIDGET_UPDATE_BUTTON;
    return WIDGET_NONE;
}

bool animate_widgets(std::array<WidgetFx, WIDGET_COUNT>& fx, uint8_t hovered, uint8_t pressed,
                     bool left_down, double dt) {
    const double dt_c = std::min(std::max(dt, 0.0), ANIM_MAX_STEP_S);
    bool moving = false;
    for (size_t n = 0; n < fx.size(); ++n) {
        WidgetFx& f = fx[n];
        const bool here = n != WIDGET_NONE && hovered == n;
        const double hover_target = here ? 1.0 : 0.0;
        // Moves a fraction of the remaining gap: at dt 0.016 that is 12 * 0.016 = 0.192 of it. At
        // the 0.1 s limit it would be 1.2, and the cap at 1 lands on the target instead of
        // overshooting.
        f.hover += (hover_target - f.hover) * std::min(HOVER_RATE * dt_c, 1.0);
        // The pointer must still be on the pressed widget: sliding off lets the amount fall, and
        // sliding back with the button held raises it again.
        const double press_target = here && left_down && pressed == n ? 1.0 : 0.0;
        const double rate = f.press < press_target ? PRESS_RISE_RATE : PRESS_FALL_RATE;
        f.press += (press_target - f.press) * std::min(rate * dt_c, 1.0);
        if (std::abs(hover_target - f.hover) > 0.01 || std::abs(press_target - f.press) > 0.01) {
            moving = true;
        }
    }
    return moving;
}

void pointer_pass(PointerState& st, const MouseState& mouse, const PointerScene& scene,
                  std::chrono::nanoseconds now) {
    st.pos = mouse.outside ? std::nullopt : std::optional<PointerPos>(PointerPos{mouse.x, mouse.y});
    st.wheel = mouse.wheel;
    // A press latched by the shell counts even when the button is already up again.
    st.left = mouse.left_down || mouse.left_pressed;
    // left_before also takes in a latched press, so a button still held in the next pass gives no
    // second edge.
    st.press_edge = mouse.left_pressed || (mouse.left_down && !st.left_before);
    st.left_before = st.left;
    st.press_pos.reset();
    if (mouse.left_pressed) st.press_pos = PointerPos{mouse.press_x, mouse.press_y};
    else if (st.press_edge) st.press_pos = st.pos;

    st.hovered = hovered_widget(scene, st.pos);
    // Set on the first pass and restarted whenever the widget changes, so the dereference further
    // down always has a value.
    if (!st.hover_since || st.hovered != st.hovered_before) st.hover_since = now;
    st.hovered_before = st.hovered;
    // Kept after the release until the next press edge; animate_widgets checks the button itself.
    if (st.press_edge) st.pressed = hovered_widget(scene, st.press_pos);

    double dt = 0.0;
    // On the first pass, or when the clock has not advanced, dt stays 0 and no amount moves.
    if (st.last_anim_at && now > *st.last_anim_at) {
        dt = std::chrono::duration<double>(now - *st.last_anim_at).count();
    }
    st.last_anim_at = now;
    st.animating = animate_widgets(st.fx, st.hovered, st.pressed, st.left, dt);

    const bool corner = st.hovered >= 11 && st.hovered <= 18;
    st.flash_widget = scene.panel_open && !corner ? st.hovered : uint8_t{WIDGET_NONE};
    const double since = now > *st.hover_since ? std::chrono::duration<double>(now - *st.hover_since).count() : 0.0;
    // Runs once per hover: 0.15 s after entering a widget gives 0.25, and from 0.6 s on it stays
    // at 1.
    st.flash_value = std::min(1.0, since / FLASH_SECONDS);
}

void apply_pointer_view(OverlayView& view, const PointerState& st) {
    view.flash_widget = st.flash_widget;
    view.flash_value = st.flash_value;
    view.close_fx = st.fx[WIDGET_CLOSE];
    view.submit_fx = st.fx[WIDGET_SUBMIT];
    view.update_fx = st.fx[WIDGET_OVERLAY_UPDATE];
    view.fullscreen_fx = st.fx[WIDGET_FULLSCREEN];
    view.topmost_fx = st.fx[WIDGET_TOPMOST];
    view.engine_fx = {st.fx[WIDGET_ENGINE_AUTO], st.fx[WIDGET_ENGINE_SINGLE], st.fx[WIDGET_ENGINE_TWIN]};
    view.nav_fx = {st.fx[WIDGET_NAV_HSI], st.fx[WIDGET_NAV_CLASSIC]};
    view.preview_fx = st.fx[WIDGET_PREVIEW];
}

}  // namespace zarv
