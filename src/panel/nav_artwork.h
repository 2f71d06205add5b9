#pragma once
// The embedded navigation pictures (HSI face, HSI compass card, radio-altimeter face).
#include "render/sprite.h"

namespace zarv {

// Their names below assets/, in the order of the navigation artwork store.
inline constexpr const char* NAV_ARTWORK_ASSETS[3] = {"art/hsi_face.png", "art/hsi_card.png",
                                                      "art/radio_alt_face.png"};

// The three embedded pictures, encoded; a missing one is empty.
NavArtwork embedded_nav_images();

// Hands the embedded pictures to the navigation artwork store; called once at start-up, before
// anything is drawn. A later call changes nothing.
void install_nav_artwork();

}  // namespace zarv
