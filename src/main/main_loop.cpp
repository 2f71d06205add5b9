#include "main/main_loop.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "panel/panel.h"
#include "panel/panel_layout.h"
#include "platform/paths.h"
#include "render/raster.h"
#include "update/install.h"

namespace zarv {
namespace {

constexpr double ANIM_STEP = 0.05;
constexpr std::chrono::milliseconds MINIMISED_SLEEP(50);

void save(const AppState& app, const LoopEnvironment& env) {
    // A failed write only means the change is not remembered; the program goes on.
    save_settings_to(env.settings_file, app.settings);
}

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
    if (app.caption && !app.ui.panel_open) {
        if (auto r = caption_badge_area(*app.caption, hiW, hiH, frame.k)) out.push_back(*r);
    }
    return out;
}

}  // namespace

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
    env.start_install = start_install_thread;
    return env;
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
            save(app, env);
        } else {
            return PassOutcome::Quit;
        }
    }
    if (keys.is_pressed(Key::F11)) {
        app.settings.fullscreen = !app.settings.fullscreen;
        set_fullscreen(window, app.settings.fullscreen, app.placement);
        save(app, env);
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

    // 2. Result of a pending feedback submission goes here.
    // 3. IME association, editing keys and typed characters into the focused field, IME window
    //    positions, feedback submission from the keyboard go here.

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
    // 9. Update state copy and the update notice.
    const UpdateState update_copy = update_state_copy(*app.update);
    update_notice_pass(app.update_ui, update_copy, now);
    // 10. Pointer hover and press animation (hovered widget, ANIMATING) go here.
    const bool widget_hovered = false;
    const bool animating = false;
    // 11. Heading-bug knob goes here.
    // 12. Clicks on overlay controls (each change saved at once) go here.
    // 13. Update request, then the texts of the state copy (a request shows from the next pass).
    //     The pointer's press edge and the overlay's own update-button click join here.
    const bool request = update_requested({.overlay_open = app.ui.panel_open,
                                           .overlay_button_click = false,
                                           .u_pressed = window.keys().is_pressed(Key::U),
                                           .press_edge = false,
                                           .pointer_over_button = false,
                                           .button_shown = update_button_shown(update_copy, app.update_ui.toast)});
    if (request) {
        switch (update_action(update_copy, app.update_ui.install_running->load())) {
            case UpdateAction::Check:
                app.check_requested->store(true);
                break;
            case UpdateAction::Install:
                app.update_ui.install_running->store(true);
                env.start_install(std::get<update::Available>(update_copy).manifest, app.update,
                                  app.update_ui.install_running);
                break;
            case UpdateAction::None:
                break;
        }
    }
    const UpdateTexts update_texts_now = update_texts(update_copy, app.update_ui.toast, title_line);
    title_line = update_texts_now.title_line;
    app.keep_running = update_texts_now.keep_running;

    // 14. Window title with the performance suffix.
    title_pass(app.layout, window, title_line);

    // 15. Frame-rate choice.
    frame_rate_pass(app.layout, window,
                    {.left_button_down = window.mouse().left_down,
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

    // 17. Unchanged-frame tests. The update button and the overlay's own values join the
    //     inputs when they are drawn.
    PassInputs inputs;
    inputs.preview = app.settings.preview;
    inputs.overlay_open = app.ui.panel_open;
    inputs.overlay_open_before = app.panel_open_before;
    inputs.showing_live = showing_live;
    inputs.diag_mode = app.diag_mode;
    inputs.animating = animating;
    inputs.fullscreen = app.settings.fullscreen;
    inputs.update_button = update_texts_now.button;
    inputs.extra_dirty = badge_areas(app, frame);
    const PassSkip skip = unchanged_frame_tests(app.unchanged, app.background, app.buffers, frame, inputs);

    // 18. Composition: background, panel; the update button, corner icons and the settings
    //     overlay join the drawers when they exist.
    FrameDrawers drawers;
    const LayoutRect rect = frame.layout_rect();
    drawers.panel = [&](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
        render_panel_parallel(px, len, w, h, rect, source.values);
    };
    const Composition composed =
        compose_frame(app.buffers, app.backdrop, app.background, frame, inputs, skip, drawers);

    // 19. Diagnostics screen and diag.log (diag_mode) go here, unless skip.skip_all().
    // 20. Caption badge, not over the open overlay.
    if (!skip.skip_all()) {
        app.badge_area.reset();
        if (app.caption && !app.ui.panel_open) {
            // The whole frame is this thread's, whatever band the panel's drawing left behind.
            RENDER_BAND = {0, static_cast<int32_t>(std::min<uint64_t>(frame.hiH(), INT32_MAX))};
            draw_caption_badge(app.buffers.frame.data(), app.buffers.frame.size(), frame.hiW(), frame.hiH(),
                               *app.caption);
            app.badge_area = caption_badge_area(*app.caption, frame.hiW(), frame.hiH(), frame.k);
        }
    }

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
