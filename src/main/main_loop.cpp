#include "main/main_loop.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/paths.h"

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

}  // namespace

LoopEnvironment default_loop_environment() {
    LoopEnvironment env;
    env.env = [](const char* name) { return get_env(name); };
    env.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    env.clock = &steady_monotonic_clock();
    env.settings_file = settings_path();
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
        if (app.panel_open) {
            app.panel_open = false;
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
    if (keys.is_pressed(Key::F2)) app.panel_open = !app.panel_open;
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

    // 7. Source choice, snapshot copy, display case with its title line and caption go here;
    //    then the source's diagnostic lines. Until then the title line is the program's name
    //    and nothing is live.
    std::string title_line = "ZARV Gauges";
    const bool showing_live = false;
    // 8. Display dynamics and the layout flags TWIN_LAYOUT / NAV_HSI_LAYOUT go here.
    // 9. Update state copy and the update notice go here.
    // 10. Pointer hover and press animation (hovered widget, ANIMATING) go here.
    const bool widget_hovered = false;
    const bool animating = false;
    // 11. Heading-bug knob goes here.
    // 12. Clicks on overlay controls (each change saved at once) go here.
    // 13. Update request and update texts (additions to title_line), keep_running go here.

    // 14. Window title with the performance suffix.
    title_pass(app.layout, window, title_line);

    // 15. Frame-rate choice.
    frame_rate_pass(app.layout, window,
                    {.left_button_down = window.mouse().left_down,
                     .widget_hovered = widget_hovered,
                     .animating = animating,
                     .overlay_open = app.panel_open,
                     .showing_live = showing_live,
                     .preview = app.settings.preview});

    // 16. Frame-time measurement starts; the static background is rebuilt here when its key
    //     changes.
    app.layout.frame_start = env.clock->now();

    // The window buffer always matches the client size; what is not drawn shows the fill
    // colour (black).
    const size_t pixels = static_cast<size_t>(size.w) * size.h;
    if (app.window_buffer.size() != pixels) app.window_buffer.assign(pixels, 0x000000);

    // 17. Unchanged-frame tests go here.
    // 18. Composition (background, panel, update button and corner icons, dimming and the
    //     settings overlay) into the supersampled frame goes here.
    // 19. Diagnostics screen and diag.log (diag_mode) go here.
    // 20. Caption badge goes here.
    // 21. Resolve of the supersampled frame into app.window_buffer goes here.

    // 22. Frame-time average and slow-frame fall-back.
    frame_time_pass(app.layout, elapsed_ms(app.layout.frame_start, env.clock->now()));

    // 23. Present, then the frame-rate wait.
    window.update_with_buffer(app.window_buffer.data(), app.window_buffer.size(), size.w, size.h);
    window.wait_frame();

    // 24. End of the pass.
    app.panel_open_before = app.panel_open;
    return window.is_open() && app.keep_running ? PassOutcome::Continue : PassOutcome::Quit;
}

void run_main_loop(AppState& app, WindowShell& window, const LoopEnvironment& env) {
    while (window.is_open()) {
        if (run_pass(app, window, env) == PassOutcome::Quit) break;
    }
}

}  // namespace zarv
