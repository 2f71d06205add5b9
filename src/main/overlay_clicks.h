#pragma once
// The clicks of a pass on the corner icons and the settings overlay; every setting changed here
// is saved at once.
#include "main/main_loop.h"

namespace zarv {

// What a click of this pass asks of the update display.
struct ClickResult {
    // The overlay's own update button was clicked.
    bool overlay_update_clicked = false;
    // A press on the shown bottom-right update button, whether or not the overlay was open (a
    // click there with the overlay open also closes the overlay).
    bool update_button_clicked = false;
};

// Acts on app.pointer's press edge; run after pointer_pass and the heading-bug knob.
ClickResult click_pass(AppState& app, WindowShell& window, const LoopEnvironment& env,
                       bool update_button_shown);

}  // namespace zarv
