#include "main/overlay_clicks.h"

#include "ui/feedback_form.h"

namespace zarv {
namespace {

void toggle_fullscreen(AppState& app, WindowShell& window, const LoopEnvironment& env) {
    app.settings.fullscreen = !app.settings.fullscreen;
    set_fullscreen(window, app.settings.fullscreen, app.placement);
    save_app_settings(app, env);
}

// A click inside the open overlay's panel.
void panel_click(AppState& app, WindowShell& window, const LoopEnvironment& env, const SettingsLayout& L,
                 PointerPos p, ClickResult& out) {
    const auto on = [&](const UiRect& r) { return rect_contains(r, p.x, p.y); };
    UiState& ui = app.ui;
    Settings& s = app.settings;
    if (on(L.feedback_text)) {
        ui.focus = 1;
    } else if (on(L.email)) {
        ui.focus = 2;
    } else if (on(L.submit)) {
        if (!ui.busy) feedback_submit(ui, env.start_feedback);
    } else if (on(L.update_button)) {
        out.overlay_update_clicked = true;
    } else if (on(L.fullscreen)) {
        toggle_fullscreen(app, window, env);
    } else if (on(L.preview)) {
        s.preview = !s.preview;
        save_app_settings(app, env);
    } else if (on(L.topmost)) {
        s.topmost = !s.topmost;
        apply_topmost(window, s.topmost);
        save_app_settings(app, env);
    } else if (on(L.nav[0]) || on(L.nav[1])) {
        // A segment click saves even when the value stays.
        s.nav_hsi = on(L.nav[0]);
        save_app_settings(app, env);
    } else if (const auto i = rect_hit_index(L.engine, p)) {
        s.engine_mode = static_cast<uint8_t>(*i);
        save_app_settings(app, env);
    }
}

}  // namespace

ClickResult click_pass(AppState& app, WindowShell& window, const LoopEnvironment& env,
                       bool update_button_shown) {
    ClickResult out;
    const PointerState& ptr = app.pointer;
    // The diagnostics screen covers the icons, the update button and the overlay: a click on it
    // must not act on what it hides. The keys go on working.
    if (app.diag_mode || !ptr.press_edge || !ptr.press_pos) return out;
    const PointerPos p = *ptr.press_pos;
    const uint64_t W = app.layout.W, H = app.layout.H;
    out.update_button_clicked = update_button_shown && rect_contains(update_button_rect(W, H), p.x, p.y);

    if (rect_contains(gear_icon_rect(W, H), p.x, p.y)) {
        app.ui.panel_open = !app.ui.panel_open;
    } else if (!app.ui.panel_open) {
        if (rect_contains(fullscreen_icon_rect(W, H), p.x, p.y)) toggle_fullscreen(app, window, env);
    } else {
        const SettingsLayout L = settings_layout(W, H);
        if (rect_contains(L.close, p.x, p.y) || !rect_contains(L.panel, p.x, p.y)) {
            app.ui.panel_open = false;
        } else {
            panel_click(app, window, env, L, p, out);
        }
    }
    return out;
}

}  // namespace zarv
