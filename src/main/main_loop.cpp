#include "main/main_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "ime/ime.h"
#include "main/overlay_clicks.h"
#include "panel/panel.h"
#include "panel/panel_layout.h"
#include "platform/paths.h"
#include "render/raster.h"
#include "simconnect/simconnect.h"
#include "ui/settings_overlay.h"
#include "update/install.h"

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

void start_install_thread(Manifest manifest, std::shared_ptr<UpdateShared> shared,
                          std::shared_ptr<std::atomic<bool>> running) {
    try {
        std::thread([manifest = std::move(manifest), shared = std::move(shared), running]() mutable {
            install_worker(std::move(manifest), std::move(shared));
            running->store(false);
        }).detach();
    } catch (const std::system_error& e) {
        fatal_stop(std::string("更新线程创建失败: ") + e.what());
    }
}

// Step 13's action on a request: a check, or one install worker at a time.
void update_request_pass(AppState& app, const LoopEnvironment& env, const UpdateState& copy,
                         const UpdateRequestInput& in) {
    if (!update_requested(in) || !app.update_ui.service) return;
    switch (update_action(copy, app.update_ui.install_running->load())) {
        case UpdateAction::Check:
            app.check_requested->store(true);
            break;
        case UpdateAction::Install:
            app.update_ui.install_running->store(true);
            env.start_install(std::get<update::Available>(copy).manifest, app.update_shared,
                              app.update_ui.install_running);
            break;
        case UpdateAction::None:
            break;
    }
}

// Where this pass's caption badge goes: there is one unless the overlay is open.
std::optional<DirtyRect> shown_badge_area(const AppState& app, const FrameLayout& frame) {
    if (!app.caption || app.ui.panel_open) return std::nullopt;
    return caption_badge_area(*app.caption, frame.hiW(), frame.hiH(), frame.k);
}

// This pass's area of the caption badge, and the one of the last drawn pass, cut to the frame.
std::vector<DirtyRect> badge_areas(const AppState& app, const FrameLayout& frame) {
    std::vector<DirtyRect> out;
    const uint64_t hiW = frame.hiW(), hiH = frame.hiH();
    if (app.badge_area && app.badge_area->x < hiW && app.badge_area->y < hiH) {
        DirtyRect r = *app.badge_area;
        r.w = std::min(r.w, hiW - r.x);
        r.h = std::min(r.h, hiH - r.y);
        out.push_back(r);
    }
    if (const auto r = shown_badge_area(app, frame)) out.push_back(*r);
    return out;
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
    env.start_install = start_install_thread;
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

void draw_diag_and_badge(AppState& app, const FrameLayout& frame, const DiagLines& diag_lines) {
    // The whole frame is this thread's, whatever band the panel's drawing left behind.
    RENDER_BAND = {0, static_cast<int32_t>(std::min<uint64_t>(frame.hiH(), INT32_MAX))};
    const uint64_t hiW = frame.hiW(), hiH = frame.hiH();
    app.badge_area = shown_badge_area(app, frame);
    if (app.diag_mode) {
        const uint64_t clear_of = app.badge_area ? app.badge_area->y + app.badge_area->h : 0;
        draw_diag_screen(app.buffers.frame.data(), app.buffers.frame.size(), hiW, hiH, diag_lines, clear_of);
    }
    if (app.badge_area) draw_caption_badge(app.buffers.frame.data(), app.buffers.frame.size(), hiW, hiH, *app.caption);
}

PassOutcome run_pass(AppState& app, WindowShell& window, const LoopEnvironment& env) {
    // 1. Hot keys, with the IME's composition state as the window left it (this pass's and,
    //    kept by the hot keys, the previous pass's).
    const bool composing = ime_composing();
    const bool composing_before = app.composing_before;
    if (hot_keys_pass(app, window, env, composing) == PassOutcome::Quit) {
        return PassOutcome::Quit;
    }

    // 2. Result of a pending feedback submission.
    feedback_result_pass(app.ui);

    // 3. IME association (once), editing keys and typed characters into the focused field,
    //    IME window positions. The queue is emptied in every pass, so nothing typed while no
    //    field could take it arrives later. Then the feedback submission from the keyboard
    //    (Enter in the e-mail field).
    const ClientSize size = window.client_size();
    if (!app.ime_associated) {
        window.associate_ime();
        app.ime_associated = true;
    }
    editing_keys_pass(app.ui, window.keys(), composing || composing_before,
                      [&window] { return window.clipboard_text(); });
    typed_chars_pass(app.ui, take_typed_units(), composing);
    if (const std::optional<ImePoint> at = ime_window_position(app.ui, size.w, size.h)) {
        window.place_ime_windows(at->x, at->y);
    }
    feedback_submit_pass(app.ui, env.start_feedback);

    // 4. The animation clock counts passes, drawn or not.
    app.anim_clock += ANIM_STEP;

    // 5. Minimised: messages, the frame-rate wait and a pause; nothing is laid out or drawn.
    if (size.w == 0 || size.h == 0) {
        window.update_events();
        window.wait_frame();
        env.sleep(MINIMISED_SLEEP);
        return window.is_open() ? PassOutcome::Continue : PassOutcome::Quit;
    }

    // 6. Layout and supersample factor.
    const std::optional<std::string> zarv_ss = env.env("ZARV_SS");
    layout_pass(app.layout, size.w, size.h, zarv_ss);

    // 7. Source choice, snapshot copy, display case with its title line and caption; the
    //    source's diagnostic lines.
    const auto now = loop_time(env);
    const DiagSize diag_size{size.w, size.h, app.layout.k};
    FrameSource source = choose_frame_source(app.source, *app.xplane, *app.msfs, app.settings.preview,
                                             app.anim_clock, now, app.diag_mode ? &diag_size : nullptr);
    std::string title_line = source.title;
    const bool showing_live = source.showing_live;
    app.caption = source.caption;
    // 8. Display dynamics and the layout flags; the "TWIN" diagnostic line.
    apply_display_dynamics(app.dynamics, source.values, showing_live, now);
    set_layout_flags(app.settings.engine_mode, app.settings.nav_hsi, source.values, showing_live);
    if (app.diag_mode) {
        diag_line_twin(source.diag_lines, source.values, TWIN_LAYOUT.load(std::memory_order_relaxed),
                       app.settings.engine_mode);
    }
    // 9. Update state copy and the update notice; the button's shown rule of this pass serves
    //    the pointer's hover and clicks.
    const UpdateSnapshot update_snap = update_snapshot(*app.update_shared);
    const UpdateState& update_copy = update_snap.state;
    update_notice_pass(app.update_ui, update_snap, now);
    const bool update_button_shown_now = update_button_shown(update_copy, app.update_ui.toast);
    // 10. Pointer hover and press animation (hovered widget, ANIMATING).
    pointer_pass(app.pointer, window.mouse(),
                 {.W = size.w, .H = size.h, .panel_open = app.ui.panel_open,
                  .update_button_shown = update_button_shown_now, .covered = app.diag_mode},
                 env.clock->now());
    const bool widget_hovered = app.pointer.hovered != WIDGET_NONE;
    const bool animating = app.pointer.animating;
    // 11. Heading-bug knob, while SHOWING_LIVE; the "BUG" diagnostic line.
    KnobInput knob_in = knob_input(app.pointer, window.keys().shift_down(), showing_live, app.source.current,
                                   app.ui.panel_open, app.layout.rect, now);
    if (showing_live) knob_in.msfs_dropped = simconnect_dropped_commands(*app.msfs);
    if (const auto cmd = heading_knob_pass(app.knob, source.values, knob_in)) {
        queue_knob_command(*cmd, *app.xplane, *app.msfs);
    }
    if (app.diag_mode && showing_live) diag_line_bug(source.diag_lines, source.values);
    // 12. Clicks on overlay controls, each change saved at once.
    const ClickResult clicks = click_pass(app, window, env, update_button_shown_now);
    // 13. Update request, then the texts of the state copy (a request shows from the next pass).
    update_request_pass(app, env, update_copy,
                        {.overlay_open = app.ui.panel_open,
                         .overlay_button_click = clicks.overlay_update_clicked,
                         .u_pressed = window.keys().is_pressed(Key::U),
                         .press_edge = app.pointer.press_edge,
                         .pointer_over_button = clicks.update_button_clicked,
                         .button_shown = update_button_shown_now});
    UpdateTexts update_texts_now = update_texts(update_copy, app.update_ui.toast, title_line, app.update_ui.service);
    title_line = std::move(update_texts_now.title_line);
    app.update = std::move(update_texts_now.draw);
    app.keep_running = update_texts_now.keep_running;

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

    // 16. Frame-time measurement starts; the strip's scales follow the shown link's aircraft
    //     (after the diagnostic lines, which show the link's own values); the static
    //     background is rebuilt when its key changes (which also keeps the window buffer at
    //     the client size).
    app.layout.frame_start = env.clock->now();
    hold_strip_scales(app.strip_scales, source.values, app.source.current, showing_live && source.link_live, now);
    const FrameLayout frame = frame_layout(app.layout);
    const bool rebuilt = background_build_if_needed(app.buffers, app.background, app.artwork, frame,
                                                    source.values, TWIN_LAYOUT.load(std::memory_order_relaxed));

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
    inputs.extra_dirty = badge_areas(app, frame);
    if (app.ui.panel_open) inputs.overlay_values = overlay_key_text(overlay);
    const PassSkip skip = unchanged_frame_tests(app.unchanged, app.background, app.buffers, frame, inputs);

    // 18. Composition: background, panel, update button, corner icons, dimming and the
    //     settings overlay.
    const FrameDrawers drawers = frame_drawers(app, frame, source.values, overlay);
    const Composition composed =
        compose_frame(app.buffers, app.backdrop, app.background, frame, inputs, skip, drawers);

    // 19. Diagnostics screen and diag.log; 20. caption badge, not over the open overlay.
    if (!skip.skip_all()) {
        draw_diag_and_badge(app, frame, source.diag_lines);
        if (app.diag_mode) write_diag_log_when_due(source.diag_lines, app.anim_clock);
    }

    // 21. Resolve of the supersampled frame into the window buffer.
    resolve_frame(app.buffers, frame, inputs, composed);

    // 22. Frame-time average and slow-frame fall-back. A pass that rebuilt the background (the
    //     first one, and each after a resize, a change of factor or of what the background's
    //     fixed faces and scales show) also fills the sprite,
    //     glyph and shading caches for the new size: a one-off cost, many times an ordinary
    //     frame's, that says nothing about how fast frames are drawn. Counted, it alone could
    //     hold the average above the limit for the 61 passes of a fall-back.
    if (!rebuilt) frame_time_pass(app.layout, elapsed_ms(app.layout.frame_start, env.clock->now()));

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
