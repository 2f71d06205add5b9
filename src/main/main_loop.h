#pragma once
// Start-up helpers and the main loop: one pass reads input, lays out, composes, resolves and
// presents; a minimised window gets a reduced pass.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/background.h"
#include "main/display_dynamics.h"
#include "main/frame_control.h"
#include "main/heading_knob.h"
#include "main/settings.h"
#include "main/source_select.h"
#include "main/update_display.h"
#include "platform/window.h"
#include "ui/feedback_form.h"
#include "ui/pointer.h"
#include "ui/settings_layout.h"
#include "ui/ui_state.h"
#include "update/update_state.h"

namespace zarv {

// What the loop takes from the outside world, replaceable in tests.
struct LoopEnvironment {
    std::function<std::optional<std::string>(const char*)> env;
    std::function<void(std::chrono::milliseconds)> sleep;
    MonotonicClock* clock = nullptr;
    std::string settings_file;  // where changed settings are written
    FeedbackStarter start_feedback;  // starts the worker of one feedback submission
    // Runs install_worker on a thread of its own, never joined; clears `running` when it ends.
    std::function<void(Manifest, std::shared_ptr<UpdateShared>, std::shared_ptr<std::atomic<bool>> running)>
        start_install;
};
LoopEnvironment default_loop_environment();

// State owned by the loop, created by main and kept until it returns.
struct AppState {
    bool diag_mode = false;
    double anim_clock = 0.0;
    bool keep_running = true;
    Settings settings;
    SavedPlacement placement;
    UiState ui;                      // the overlay and the feedback form
    PointerState pointer;            // press edge, hovered widget, hover and press amounts
    UpdateDrawState update;          // the update display's share of the drawing
    bool panel_open_before = false;  // its state at the end of the previous pass
    bool composing_before = false;   // an IME composition at the start of the previous pass
    bool ime_associated = false;     // the window's default input context serves the IME
    LayoutState layout;

    // The links' shared records; the link threads hold them too.
    std::shared_ptr<SimConnectShared> msfs;
    std::shared_ptr<XPlaneShared> xplane;
    PanelArtwork artwork;
    // The updater's records, shared with the check thread and any install worker; main
    // replaces them with start_update_checker's.
    std::shared_ptr<UpdateShared> update_shared = std::make_shared<UpdateShared>();
    std::shared_ptr<CheckRequested> check_requested = std::make_shared<CheckRequested>(false);
    UpdateUi update_ui;
    // The frame area where the last drawn pass put the caption badge.
    std::optional<DirtyRect> badge_area;

    SourceSelector source;
    DisplayDynamics dynamics;
    StripScaleMemory strip_scales;
    HeadingBugUi knob;
    std::optional<std::string> caption;  // this pass's caption, for the caption badge

    MainBuffers buffers;  // buffers.window (W x H) is what the window shows
    BackgroundState background;
    UnchangedFrameState unchanged;
    BackdropState backdrop;
};

// The loop's clock as the time points of source choice and display dynamics.
std::chrono::steady_clock::time_point loop_time(const LoopEnvironment& env);

// Writes the settings at once after a change; a failed write leaves the program running.
void save_app_settings(const AppState& app, const LoopEnvironment& env);

// "--diag" as a whole argument, the program path included.
bool has_diag_flag(int argc, const char* const* argv);

// Start-up: topmost first, then fullscreen. Nothing is saved.
void apply_settings_at_start(WindowShell& window, const Settings& s, SavedPlacement& placement);

enum class PassOutcome { Continue, Quit };

// Esc, F11 and F2, skipped while an IME composition runs and in the pass after it ended.
PassOutcome hot_keys_pass(AppState& app, WindowShell& window, const LoopEnvironment& env,
                          bool ime_composing);

// What the settings overlay draws in this pass, from the loop's state.
OverlayView overlay_view(const AppState& app);

// The drawers of one pass's composition: the panel, the update button when shown and the corner
// icons, the settings overlay. They hold references to their arguments.
FrameDrawers frame_drawers(const AppState& app, const FrameLayout& frame, const InstrumentValues& values,
                           const OverlayView& overlay);

// One pass; Quit when the loop must end.
PassOutcome run_pass(AppState& app, WindowShell& window, const LoopEnvironment& env);
// Runs passes while the window is open.
void run_main_loop(AppState& app, WindowShell& window, const LoopEnvironment& env);

}  // namespace zarv
