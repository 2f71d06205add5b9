#pragma once
// Start-up's hand-over of the embedded navigation pictures (HSI face, HSI compass card,
// radio-altimeter face) to the navigation artwork store.
#include "render/sprite.h"

namespace zarv {

// Called once at start-up, before anything is drawn; a later call changes nothing.
void install_nav_artwork();

}  // namespace zarv
