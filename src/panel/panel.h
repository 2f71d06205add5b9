#pragma once
// The panel compositor and the band renderer in front of it.
//
// Drawer conventions: every instrument drawer takes the frame as the four values of the
// raster API (pixels, len, width, height) first, then the LayoutRect, then its placement
// (a DialPlacement, or the PanelLayout for drawers that read several rows), then the values
// it shows. A drawer writes only the rows of the calling thread's RENDER_BAND, reads
// SS_SCALE for its minimum sizes and keeps no state, so draw_panel can run on several
// band workers at once without any drawer knowing about threads.
#include <cstdint>
#include <optional>
#include <string>

#include "panel/instrument_values.h"
#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

inline constexpr uint64_t PANEL_BAND_ROWS = 128;
// Frames up to this height are always drawn on the calling thread.
inline constexpr uint64_t PANEL_SINGLE_THREAD_MAX_ROWS = 511;
// Default thread limit when ZARV_THREADS does not say otherwise.
inline constexpr uint64_t PANEL_DEFAULT_MAX_THREADS = 4;

// Draws every instrument, in the fixed order that makes the picture, into the rows of this
// thread's RENDER_BAND. Layout and navigation variant follow TWIN_LAYOUT and NAV_HSI_LAYOUT.
void draw_panel(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                const LayoutRect& rect, const InstrumentValues& values);

// One whole-panel pass as the band renderer runs it per band; draw_panel in the program.
using PanelPass = void (*)(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                           const LayoutRect& rect, const InstrumentValues& values);

// How one frame is split. workers == 0 means the single-thread path (one band, the whole
// frame, drawn on the calling thread).
struct BandPlan {
    uint64_t threads;  // the thread count asked for
    uint64_t bands;    // bands of PANEL_BAND_ROWS rows, the last one possibly shorter
    uint64_t workers;  // render workers that draw bands
    bool operator==(const BandPlan&) const = default;
};

// Thread count from the ZARV_THREADS value (absent when unset): the number it gives, not
// capped; otherwise the processor count capped at PANEL_DEFAULT_MAX_THREADS.
uint64_t panel_thread_count(const std::optional<std::string>& zarv_threads, uint64_t processors);

BandPlan plan_panel_bands(uint64_t threads, uint64_t frame_height);

// Rows of band i: [128 i, min(128 (i + 1), frame_height)).
RenderBand panel_band_rows(uint64_t band, uint64_t frame_height);

// The band renderer with an explicit thread count; returns the plan it followed.
BandPlan render_panel_bands(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                            const LayoutRect& rect, const InstrumentValues& values,
                            uint64_t threads, PanelPass pass = draw_panel);

// What the shell calls once per drawn frame, after the background is in the frame. Reads
// ZARV_THREADS on every call; the plan it followed is returned for tests and diagnostics.
BandPlan render_panel_parallel(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                           const LayoutRect& rect, const InstrumentValues& values);

}  // namespace zarv
