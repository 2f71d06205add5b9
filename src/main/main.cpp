// Entry point: prepares the process, creates the window, applies the settings and runs the
// main loop until the window is closed, Esc is pressed at the top level or an update restarts.
#include <memory>
#include <string>
#include <variant>

#include "main/main_loop.h"
#include "main/settings.h"
#include "platform/window.h"

int main(int argc, char** argv) {
    using namespace zarv;

    // 1. Real pixels on high-density monitors, before any window exists.
    enable_dpi_awareness();

    // 2. Command line.
    AppState app;
    app.diag_mode = has_diag_flag(argc, argv);

    // 3. Panel artwork (backgrounds decoded, airspeed faces kept encoded, NAV_ARTWORK set)
    //    goes here.
    // 4. Threads: update checker, then the MSFS link (its package installer first, on this
    //    thread), then the X-Plane link go here.

    // 5. Window.
    auto created = create_window_shell("ZARV Gauges", DEFAULT_CLIENT_WIDTH, DEFAULT_CLIENT_HEIGHT);
    if (auto* error = std::get_if<std::string>(&created)) {
        fatal_stop("窗口创建失败: " + *error);
    }
    std::unique_ptr<WindowShell> window = std::move(std::get<std::unique_ptr<WindowShell>>(created));

    // 6. The typed-character subclass is installed on the window here.

    // 7. Fill colour.
    window->set_fill_colour(0x000000);

    // 8. Settings: topmost first, then fullscreen; nothing is saved.
    app.settings = load_settings();
    apply_settings_at_start(*window, app.settings, app.placement);

    // 9-10. Loop state starts as AppState defines it; the loop runs while the window is open.
    const LoopEnvironment env = default_loop_environment();
    run_main_loop(app, *window, env);

    // Exit: buffers, settings and the window go with app and window; no thread is joined.
    return 0;
}
