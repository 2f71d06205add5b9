#pragma once
// The static background of the panel and the composition of each drawn pass.
//
// The main loop calls, once per drawn pass and in this order:
//   background_build_if_needed  (rebuilds the static picture and the dirty list when its key changes)
//   unchanged_frame_tests       (skip_all: nothing visible can have changed)
//   compose_frame               (unless skip_all)
//   ... diagnostics screen, caption badge (unless skip_all) ...
//   resolve_frame               (nothing when skip_all)
// and then presents `buffers.window` whatever happened.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "panel/instrument_values.h"
#include "panel/panel_layout.h"
#include "render/image_decoder.h"
#include "render/resolve.h"
#include "render/sprite.h"

namespace zarv {

// The artwork the background is made of, prepared once at start-up.
struct PanelArtwork {
    RgbaImage default_background;
    std::optional<RgbaImage> twin_background;          // without it the default serves both layouts
    std::array<std::span<const uint8_t>, 3> airspeed;  // encoded faces for 160, 200 and 300 kt
};

// Decodes the embedded panel backgrounds and picks up the airspeed faces. The error text
// (a fatal stop for the caller) says which picture is broken.
std::variant<PanelArtwork, std::string> load_panel_artwork();
// The three embedded navigation pictures for nav_artwork_set; a missing one is empty.
NavArtwork embedded_nav_artwork();

// The values of this pass's layout, in window pixels, and the supersample factor k.
struct FrameLayout {
    uint64_t W = 0, H = 0;
    uint64_t offx = 0, offy = 0, cw = 0, ch = 0;  // the 16:9 content rectangle
    uint64_t k = 1;

    uint64_t hiW() const { return k * W; }
    uint64_t hiH() const { return k * H; }
    LayoutRect layout_rect() const { return {k * offx, k * offy, k * cw, k * ch}; }
};

struct MainBuffers {
    std::vector<uint32_t> base;    // hiW x hiH: the static background, black outside the content
    std::vector<uint32_t> frame;   // hiW x hiH: the composed frame, kept from pass to pass
    std::vector<uint32_t> window;  // W x H: what is presented, kept from pass to pass
    std::optional<std::vector<uint32_t>> backdrop;  // the dimmed picture behind the open overlay
    std::vector<DirtyRect> dirty;  // where something is drawn in every pass
};

struct BackgroundKey {
    uint64_t W, H, offx, offy, cw, ch, k;
    int32_t full_scale;
    bool twin;
    bool hsi;  // which fixed faces the top-right slot's instrument has
    // What the twin strip's printed scales show: the fuel scale's maximum and a 24-V bus.
    double fuel_scale;
    bool volts_24;
    friend bool operator==(const BackgroundKey&, const BackgroundKey&) = default;
};

struct BackgroundState {
    std::optional<BackgroundKey> key;
    uint64_t generation = 0;  // counts builds; part of the unchanged-frame keys
};

// The airspeed dial's full scale for this pass's values (the same rule as the needle's).
int32_t background_full_scale(const InstrumentValues& values);

// Step 16: builds the background when its key changed; true when it did. Sets this thread's
// SS_SCALE to k and its RENDER_BAND to the whole frame while building. A face that does not
// decode stops the program.
bool background_build_if_needed(MainBuffers& buffers, BackgroundState& state, const PanelArtwork& art,
                                const FrameLayout& layout, const InstrumentValues& values, bool twin_layout);

// The rectangles, in frame pixels, in which something moves, with their margin of 6 k + 2.
std::vector<DirtyRect> background_dirty_rects(const FrameLayout& layout, const PanelLayout& panel);

// What an idle or overlay pass must compare with the pass before it.
struct UpdateButtonView {
    bool shown = false;
    std::string label;
    int32_t style = 0;  // 1: highlighted (an update can be acted on), 0: plain
    friend bool operator==(const UpdateButtonView&, const UpdateButtonView&) = default;
};

struct PassInputs {
    bool preview = false;
    bool overlay_open = false;
    bool overlay_open_before = false;  // at the end of the previous pass
    bool showing_live = false;
    bool diag_mode = false;
    bool animating = false;
    bool fullscreen = false;
    bool nav_hsi = true;  // the panel behind the overlay changes with it
    uint8_t hovered_widget = 0;
    UpdateButtonView update_button;
    // Every value the settings overlay's drawing reads, written out by the overlay's code (its
    // state, the settings, the feedback texts, the blink phase and the widgets' quantised hover
    // and press values); compared only while the overlay is open.
    std::string overlay_values;
    // Frame areas drawn in this pass beyond the background's dirty list (the caption badge of
    // this pass and of the pass before): restored and resolved like the listed ones.
    std::vector<DirtyRect> extra_dirty;
};

struct UnchangedFrameState {
    std::optional<std::string> frame_key;  // of the last idle pass
    std::optional<std::string> panel_key;  // of the last pass with the overlay open
};

struct PassSkip {
    bool unchanged_overlay = false;
    bool unchanged_idle = false;
    bool skip_all() const { return unchanged_overlay || unchanged_idle; }
};

// Step 17.
PassSkip unchanged_frame_tests(UnchangedFrameState& state, const BackgroundState& background,
                               const MainBuffers& buffers, const FrameLayout& layout, const PassInputs& in);

// The parts of the frame drawn by others, each into the whole supersampled frame.
struct FrameDrawers {
    std::function<void(uint32_t* frame, uint64_t len, uint64_t width, uint64_t height)> panel;    // render_panel_parallel
    std::function<void(uint32_t* frame, uint64_t len, uint64_t width, uint64_t height)> widgets;  // update button when shown, corner icons
    std::function<void(uint32_t* frame, uint64_t len, uint64_t width, uint64_t height)> overlay;  // the settings overlay
    // The overlay panel's rectangle (x, y, w, h) in window pixels, from the overlay's layout.
    std::function<std::array<uint64_t, 4>()> overlay_rect;
};

struct BackdropKey {
    uint64_t W, H, k, generation;
    bool fullscreen;
    bool nav_hsi;  // a click on the navigation segments shows at once
    UpdateButtonView update_button;
    friend bool operator==(const BackdropKey&, const BackdropKey&) = default;
};

struct BackdropState {
    std::optional<BackdropKey> key;  // valid while buffers.backdrop exists
};

enum class ComposeCase {
    Skipped,          // an unchanged pass: nothing drawn
    OverlayOnly,      // overlay open over a still-valid backdrop: only its rectangle is redrawn
    Full,             // overlay open, or closed in this pass: the whole frame is redrawn
    Dirty,            // overlay closed: the dirty rectangles are redrawn
};

struct Composition {
    ComposeCase which = ComposeCase::Skipped;
    DirtyRect overlay_area{0, 0, 0, 0};  // frame pixels; OverlayOnly only
};

// Step 18. Does nothing when `skip` says so.
Composition compose_frame(MainBuffers& buffers, BackdropState& backdrop, const BackgroundState& background,
                          const FrameLayout& layout, const PassInputs& in, const PassSkip& skip,
                          const FrameDrawers& draw);

// Step 21.
void resolve_frame(MainBuffers& buffers, const FrameLayout& layout, const PassInputs& in,
                   const Composition& composed);

}  // namespace zarv
