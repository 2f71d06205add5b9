#pragma once
// Which simulator link the panel follows, and what one frame shows from it: the link's own
// snapshot, the preview while a link has no data yet, or the preview with no simulator.
#include <chrono>
#include <optional>
#include <string>

#include "main/diagnostics.h"
#include "panel/instrument_values.h"

namespace zarv {

struct XPlaneShared;
struct SimConnectShared;

enum class LinkId { None, Msfs, XPlane };

// "MSFS", "X-Plane", or "MSFS/X-Plane" for no link: the name the title and caption show.
const char* display_name(LinkId link);

// Kept between frames by the main loop.
struct SourceSelector {
    LinkId current = LinkId::None;
    // When the active link was first seen not live; none while it is live.
    std::optional<std::chrono::steady_clock::time_point> lost_since;
};

// Keeps a live active link; 5 s after it stops being live (or with none) takes MSFS if live,
// else X-Plane if live, else none. Returns source_fresh: false only inside that grace period.
bool choose_source(SourceSelector& sel, bool msfs_live, bool xplane_live,
                   std::chrono::steady_clock::time_point now);

// What the frame copies from the active link (or from the MSFS link when there is none).
struct LinkSnapshot {
    bool live = false;
    std::optional<InstrumentValues> values;
    std::string status;
};

// In diagnostics mode: the lines of the copied link, built while its lock is held.
struct DiagRequest {
    DiagSize size;
    DiagLines lines;
};

enum class DisplayCase { Live, Waiting, Stale, NoSim };

struct FrameSource {
    DisplayCase display_case = DisplayCase::NoSim;
    InstrumentValues values;    // the frame copy, smoothed later by the display dynamics
    bool showing_live = false;  // values are the link's own snapshot, not the preview
    std::string title;          // window-title line, before the update text and the suffix
    std::optional<std::string> caption;  // the caption badge
    std::string status;         // the copied link status
    bool link_live = false;     // the copied live flag
    DiagLines diag_lines;       // the source's diagnostic lines (diagnostics mode only)
};

// Decides the display case for the copied link data. The preview runs at anim_clock when the
// preview setting is on, and stands still at its first picture when it is off.
FrameSource display_case(const LinkSnapshot& copy, LinkId current, bool source_fresh,
                         bool preview_setting, double anim_clock);

// Appends the installer's message to the title until the MobiFlight module has answered.
void add_installer_message(FrameSource& frame, const std::string& installer_message,
                           bool mobiflight_alive);

// Under the links' locks, one at a time and each only while fields are copied.
bool msfs_live_flag(SimConnectShared& msfs);
bool xplane_connected_flag(XPlaneShared& xplane);
LinkSnapshot copy_msfs_snapshot(SimConnectShared& msfs, DiagRequest* diag = nullptr);
LinkSnapshot copy_xplane_snapshot(XPlaneShared& xplane, DiagRequest* diag = nullptr);
// The copy of the chosen link: X-Plane when it is current, else MSFS.
LinkSnapshot copy_link_snapshot(LinkId current, XPlaneShared& xplane, SimConnectShared& msfs,
                                DiagRequest* diag = nullptr);
void add_installer_message(FrameSource& frame, SimConnectShared& msfs);

// The frame's whole source stretch: choice, snapshot copy, display case, installer message;
// with diag also the source's diagnostic lines.
FrameSource choose_frame_source(SourceSelector& sel, XPlaneShared& xplane, SimConnectShared& msfs,
                                bool preview_setting, double anim_clock,
                                std::chrono::steady_clock::time_point now,
                                const DiagSize* diag = nullptr);

}  // namespace zarv
