#include "main/main_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "main/overlay_clicks.h"
#include "panel/panel.h"
#include "panel/panel_layout.h"
#include "platform/paths.h"
#include "ui/settings_overlay.h"

namespace zarv {
namespace {

constexpr double ANIM_STEP = 0.05;
constexpr std::chrono::milliseconds MINIMISED_SLEEP(50);

double elapsed_ms(std::chrono::nanoseconds start, std::chrono::nanoseconds now) {
    if (now < start) return 0.0;
    return std::chrono::duration<double, std::milli>(now - start).count();
}

FrameLayout frame_layout(const LayoutState& st) {
    return {st.W, st.H, st.rect.offx, st.rect.offy, st.rect.cw, st.rect.ch, st.k};
}

}  // namespace

void save_app_settings(const AppState& app, const LoopEnvironment& env) {
    // A failed write only means the change is not remembered; the program goes on.
    save_settings_to(env.settings_file, app.settings);
}

std::chrono::steady_clock::time_point loop_time(const LoopEnvironment& env) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(env.clock->now()));
}

LoopEnvironment default_loop_environment() {
    LoopEnvironment env;
    env.env = [](const char* name) { return get_env(name); };
    env.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    env.clock = &steady_monotonic_clock();
    env.settings_file = settings_path();
    env.start_feedback = start_feedback_worker;
    return env;
}

FrameDrawers frame_drawers(const AppState& app, const FrameLayout& frame, const InstrumentValues& values,
                           const OverlayView& overlay) {
    FrameDrawers d;
    d.panel = [&frame, &values](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
        render_panel_parallel(px, len, w, h, frame.layout_rect(), values);
    };
    d.widgets = [&app, &frame](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
        const UpdateButtonView& b = app.update.button;
        const WidgetFx& fx = app.pointer.fx[WIDGET_UPDATE_BUTTON];
        if (b.shown) draw_update_button(px, len, w, h, frame.k, b.label, b.style != 0, fx.hover, fx.press);
        draw_corner_icons(px, len, w, h, frame.k, app.settings.fullscreen, app.pointer.fx[WIDGET_GEAR_ICON],
                          app.pointer.fx[WIDGET_FULLSCREEN_ICON]);
    };
    d.overlay = [&frame, &overlay](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
        draw_settings_overlay(px, len, w, h, frame.k, overlay);
    };
    d.overlay_rect = [&frame] {
        const UiRect r = settings_layout(frame.W, frame.H).panel;
        return std::array<uint64_t, 4>{r.x, r.y, r.w, r.h};
    };
    return d;
}

OverlayView overlay_view(const AppState& app) {
    OverlayView v;
    const UpdateDrawState& up = app.update;
    v.update_line = up.line;
    v.update_label = up.label;
    v.update_highlight = up.highlight;
    v.update_pulse = up.pulse;
    v.progress_caption = up.progress_caption;
    v.progress = up.progress;
    v.feedback_text = app.ui.feedback_text;
    v.email_text = app.ui.email_text;
    v.feedback_status = app.ui.feedback_status;
    v.busy = app.ui.busy;
    v.focus = app.ui.focus;
    // The blink follows the pass clock: the caret shows in the first half of each clock unit.
    v.caret_on = static_cast<int64_t>(std::trunc(app.anim_clock * 2)) % 2 == 0;
    v.fullscreen = app.settings.fullscreen;
    v.topmost = app.settings.topmost;
    v.preview = app.settings.preview;
    v.engine_mode = app.settings.engine_mode;
    v.nav_hsi = app.settings.nav_hsi;
    apply_pointer_view(v, app.pointer);
    return v;
}

bool has_diag_flag(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "--diag") == 0) return true;
    }
    return false;
}

void apply_settings_at_start(WindowShell& window, const Settings& s, SavedPlacement& placement) {
    if (s.topmost) apply_topmost(window, true);
    if (s.fullscreen) set_fullscreen(window, true, placement);
}

PassOutcome hot_keys_pass(AppState& app, WindowShell& window, const LoopEnvironment& env,
                          bool ime_composing) {
    const bool skip = ime_composing || app.composing_before;
    app.composing_before = ime_composing;
    if (skip) return PassOutcome::Continue;
    const KeyState& keys = window.keys();
    if (keys.is_pressed(Key::Escape)) {
        if (app.ui.panel_open) {
            app.ui.panel_open = false;
        } else if (app.settings.fullscreen) {
            app.settings.fullscreen = false;
            set_fullscreen(window, false, app.placement);
            save_app_settings(app, env);
        } else {
            return PassOutcome::Quit;
        }
    }
    if (keys.is_pressed(Key::F11)) {
        app.settings.fullscreen = !app.settings.fullscreen;
        set_fullscreen(window, app.settings.fullscreen, app.placement);
        save_app_settings(app, env);
    }
    if (keys.is_pressed(Key::F2)) app.ui.panel_open = !app.ui.panel_open;
    return PassOutcome::Continue;
}

PassOutcome run_pass(AppState& app, WindowShell& window, const LoopEnvironment& env) {
    // 1. Hot keys. The typed-character subclass will report IME compositions here; until it
    //    is installed no composition can run.
    const bool ime_composing = false;
    if (hot_keys_pass(app, window, env, ime_composing) == PassOutcome::Quit) {
        return PassOutcome::Quit;
    }

    // 2. Result of a pending feedback submission.
    feedback_result_pass(app.ui);
    // 3. IME association, editing keys and typed characters into the focused field, IME window
    //    positions go here; then the feedback submission from the keyboard.
    feedback_submit_pass(app.ui, env.start_feedback);

    // 4. The animation clock counts passes, drawn or not.
    app.anim_clock += ANIM_STEP;

    // 5. Minimised: messages, the frame-rate wait and a pause; nothing is laid out or drawn.
    const ClientSize size = window.client_size();
    if (size.w == 0 || size.h == 0) {
        window.update_events();
        window.wait_frame();
        env.sleep(MINIMISED_SLEEP);
        return window.is_open() ? PassOutcome::Continue : PassOutcome::Quit;
    }

    // 6. Layout and supersample factor.
    const std::optional<std::string> zarv_ss = env.env("ZARV_SS");
    layout_pass(app.layout, size.w, size.h, zarv_ss);

    // 7. Source choice, snapshot copy, display case with its title line and caption. The
    //    source's diagnostic lines go here.
    const auto now = loop_time(env);
    FrameSource source = choose_frame_source(app.source, *app.xplane, *app.msfs, app.settings.preview,
                                             app.anim_clock, now);
    std::string title_line = source.title;
    const bool showing_live = source.showing_live;
    app.caption = source.caption;
    // 8. Display dynamics and the layout flags; the "TWIN" diagnostic line goes here.
    apply_display_dynamics(app.dynamics, source.values, showing_live, now);
    set_layout_flags(app.settings.engine_mode, app.settings.nav_hsi, source.values, showing_live);
    // 9. Update state copy and the update notice go here; they fill app.update, which
    //    decides whether the bottom-right update button is shown in this pass.
    const bool update_button_shown = app.update.button.shown;
    // 10. Pointer hover and press animation (hovered widget, ANIMATING).
    pointer_pass(app.pointer, window.mouse(),
                 {.W = size.w, .H = size.h, .panel_open = app.ui.panel_open,
                  .update_button_shown = update_button_shown},
                 env.clock->now());
    const bool widget_hovered = app.pointer.hovered != WIDGET_NONE;
    const bool animating = app.pointer.animating;
    // 11. Heading-bug knob goes here.
    // 12. Clicks on overlay controls, each change saved at once.
    const ClickResult clicks = click_pass(app, window, env, update_button_shown);
    (void)clicks;  // the update request of step 13 takes it
    // 13. Update request and update texts (additions to title_line), keep_running go here.

    // 14. Window title with the performance suffix.
    title_pass(app.layout, window, title_line);

    // 15. Frame-rate choice.
    frame_rate_pass(app.layout, window,
                    {.left_button_down = app.pointer.left,
                     .widget_hovered = widget_hovered,
                     .animating = animating,
                     .overlay_open = app.ui.panel_open,
                     .showing_live = showing_live,
                     .preview = app.settings.preview});

    // 16. Frame-time measurement starts; the static background is rebuilt when its key
    //     changes (which also keeps the window buffer at the client size).
    app.layout.frame_start = env.clock->now();
    const FrameLayout frame = frame_layout(app.layout);
    background_build_if_needed(app.buffers, app.background, app.artwork, frame, source.values,
                               TWIN_LAYOUT.load(std::memory_order_relaxed));

    // 17. Unchanged-frame tests.
    const OverlayView overlay = overlay_view(app);
    PassInputs inputs;
    inputs.preview = app.settings.preview;
    inputs.overlay_open = app.ui.panel_open;
    inputs.overlay_open_before = app.panel_open_before;
    inputs.showing_live = showing_live;
    inputs.diag_mode = app.diag_mode;
    inputs.animating = animating;
    inputs.fullscreen = app.settings.fullscreen;
    inputs.nav_hsi = app.settings.nav_hsi;
    inputs.hovered_widget = app.pointer.hovered;
    inputs.update_button = app.update.button;
    if (app.ui.panel_open) inputs.overlay_values = overlay_key_text(overlay);
    const PassSkip skip = unchanged_frame_tests(app.unchanged, app.background, app.buffers, frame, inputs);

    // 18. Composition: background, panel, update button, corner icons, dimming and the
    //     settings overlay.
    const FrameDrawers drawers = frame_drawers(app, frame, source.values, overlay);
    const Composition composed =
        compose_frame(app.buffers, app.backdrop, app.background, frame, inputs, skip, drawers);

    // 19. Diagnostics screen and diag.log (diag_mode) go here, unless skip.skip_all().
    // 20. Caption badge (app.caption) goes here, unless skip.skip_all().

    // 21. Resolve of the supersampled frame into the window buffer.
    resolve_frame(app.buffers, frame, inputs, composed);

    // 22. Frame-time average and slow-frame fall-back.
    frame_time_pass(app.layout, elapsed_ms(app.layout.frame_start, env.clock->now()));

    // 23. Present, then the frame-rate wait.
    window.update_with_buffer(app.buffers.window.data(), app.buffers.window.size(), size.w, size.h);
    window.wait_frame();

    // 24. End of the pass.
    app.panel_open_before = app.ui.panel_open;
    return window.is_open() && app.keep_running ? PassOutcome::Continue : PassOutcome::Quit;
}

void run_main_loop(AppState& app, WindowShell& window, const LoopEnvironment& env) {
    while (window.is_open()) {
        if (run_pass(app, window, env) == PassOutcome::Quit) break;
    }
}

}  // namespace zarv
