#pragma once
// Puts this thread's drawing settings back when a test that changed them ends.
#include "render/raster.h"

namespace zarv {

struct ThreadSettings {
    RenderBand band = RENDER_BAND;
    double scale = SS_SCALE;
    ~ThreadSettings() {
        RENDER_BAND = band;
        SS_SCALE = scale;
    }
};

}  // namespace zarv
