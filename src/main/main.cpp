// Entry point: prepares the process, creates the window, applies the settings and runs the
// main loop until the window is closed, Esc is pressed at the top level or an update restarts.
#include <memory>
#include <string>
#include <variant>

#include "main/background.h"
#include "main/main_loop.h"
#include "main/settings.h"
#include "platform/window.h"
#include "render/sprite.h"
#include "simconnect/simconnect.h"
#include "update/update_check.h"
#include "xplane/xplane.h"

int main(int argc, char** argv) {
    using namespace zarv;

    // 1. Real pixels on high-density monitors, before any window exists.
    enable_dpi_awareness();

    // 2. Command line.
    AppState app;
    app.diag_mode = has_diag_flag(argc, argv);

    // 3. Panel artwork: backgrounds decoded, airspeed faces kept encoded, the navigation
    //    pictures handed to their store. The program cannot show its panel without them.
    auto artwork = load_panel_artwork();
    if (auto* error = std::get_if<std::string>(&artwork)) fatal_stop(*error);
    app.artwork = std::move(std::get<PanelArtwork>(artwork));
    nav_artwork_set(embedded_nav_artwork());

    // 4. Threads: the update checker first (not started under ZARV_NO_UPDATE or without a
    //    manifest address; its records exist either way), then the MSFS link (its package
    //    installer first, on this thread) and the X-Plane link; all run for the life of the process.
    UpdateChecker checker = start_update_checker();
    app.update_shared = std::move(checker.shared);
    app.check_requested = std::move(checker.check_requested);
    app.update_ui.service = checker.service;
    app.msfs = start_simconnect_link();
    app.xplane = start_xplane_link();

    // 5. Window.
    auto created = create_window_shell("ZARV Gauges", DEFAULT_CLIENT_WIDTH, DEFAULT_CLIENT_HEIGHT);
    if (auto* error = std::get_if<std::string>(&created)) {
        fatal_stop("窗口创建失败: " + *error);
    }
    std::unique_ptr<WindowShell> window = std::move(std::get<std::unique_ptr<WindowShell>>(created));

    // 6. Typed characters and IME compositions reach the loop from now on.
    window->install_text_input();

    // 7. Fill colour.
    window->set_fill_colour(0x000000);

    // 8. Settings: topmost first, then fullscreen; nothing is saved.
    app.settings = load_settings();
    apply_settings_at_start(*window, app.settings, app.placement);

    // 9-10. Loop state starts as AppState defines it; the loop runs while the window is open.
    const LoopEnvironment env = default_loop_environment();
    app.dynamics.last_step_at = loop_time(env);
    run_main_loop(app, *window, env);

    // Exit: buffers, artwork, the links' records and the window go with app and window; no
    // thread is signalled or joined.
    return 0;
}
