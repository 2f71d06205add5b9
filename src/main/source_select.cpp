#include "main/source_select.h"

#include <mutex>

#include "panel/preview.h"
#include "simconnect/simconnect.h"
#include "xplane/xplane.h"

namespace zarv {

namespace {

constexpr std::chrono::seconds LOST_GRACE{5};

LinkId first_live(bool msfs_live, bool xplane_live) {
    if (msfs_live) return LinkId::Msfs;
    if (xplane_live) return LinkId::XPlane;
    return LinkId::None;
}

}  // namespace

const char* display_name(LinkId link) {
    switch (link) {
        case LinkId::Msfs: return "MSFS";
        case LinkId::XPlane: return "X-Plane";
        case LinkId::None: break;
    }
    return "MSFS/X-Plane";
}

bool choose_source(SourceSelector& sel, bool msfs_live, bool xplane_live,
                   std::chrono::steady_clock::time_point now) {
    const bool current_live = (sel.current == LinkId::Msfs && msfs_live) ||
                              (sel.current == LinkId::XPlane && xplane_live);
    if (current_live) {
        sel.lost_since.reset();
    } else if (sel.current != LinkId::None) {
        if (!sel.lost_since) sel.lost_since = now;
        // A clock reading earlier than the loss counts as a short loss: the link is kept.
        if (now - *sel.lost_since >= LOST_GRACE) {
            sel.lost_since.reset();
            sel.current = first_live(msfs_live, xplane_live);
        }
    } else {
        sel.current = first_live(msfs_live, xplane_live);
    }
    return !sel.lost_since.has_value();
}

FrameSource display_case(const LinkSnapshot& copy, LinkId current, bool source_fresh,
                         bool preview_setting, double anim_clock) {
    FrameSource f;
    f.status = copy.status;
    f.link_live = copy.live;
    const std::string name = display_name(current);
    const bool stale = !copy.live && !source_fresh && copy.values;
    if ((copy.live && copy.values) || stale) {
        f.display_case = stale ? DisplayCase::Stale : DisplayCase::Live;
        f.values = *copy.values;
        f.showing_live = true;
        f.title = "ZARV Gauges - " + name + " connected";
        return f;
    }
    f.values = preview_instrument_values(preview_setting ? anim_clock : 0.0);
    f.showing_live = false;
    if (copy.live) {
        f.display_case = DisplayCase::Waiting;
        f.title = "ZARV Gauges - " + copy.status;
        f.caption = name + " CONNECTED - WAITING DATA";
    } else {
        f.display_case = DisplayCase::NoSim;
        f.title = "ZARV Gauges - 未连接 MSFS/X-Plane：" + copy.status;
        f.caption = "NO SIM";
    }
    return f;
}

void add_installer_message(FrameSource& frame, const std::string& installer_message,
                           bool mobiflight_alive) {
    if (installer_message.empty() || mobiflight_alive) return;
    frame.title += " | ";
    frame.title += installer_message;
}

bool msfs_live_flag(SimConnectShared& msfs) {
    std::lock_guard<std::mutex> lock(msfs.mutex);
    return msfs.live;
}

bool xplane_connected_flag(XPlaneShared& xplane) {
    std::lock_guard<std::mutex> lock(xplane.mutex);
    return xplane.connected;
}

LinkSnapshot copy_msfs_snapshot(SimConnectShared& msfs, DiagRequest* diag) {
    std::lock_guard<std::mutex> lock(msfs.mutex);
    if (diag) diag->lines = diag_lines_source(msfs, diag->size);
    return LinkSnapshot{msfs.live, msfs.snapshot, msfs.status};
}

LinkSnapshot copy_xplane_snapshot(XPlaneShared& xplane, DiagRequest* diag) {
    std::lock_guard<std::mutex> lock(xplane.mutex);
    if (diag) diag->lines = diag_lines_source(xplane, diag->size);
    return LinkSnapshot{xplane.connected, xplane.snapshot, xplane.status};
}

LinkSnapshot copy_link_snapshot(LinkId current, XPlaneShared& xplane, SimConnectShared& msfs,
                                DiagRequest* diag) {
    return current == LinkId::XPlane ? copy_xplane_snapshot(xplane, diag) : copy_msfs_snapshot(msfs, diag);
}

void add_installer_message(FrameSource& frame, SimConnectShared& msfs) {
    std::lock_guard<std::mutex> lock(msfs.mutex);
    add_installer_message(frame, msfs.installer_message, msfs.mobiflight_alive);
}

FrameSource choose_frame_source(SourceSelector& sel, XPlaneShared& xplane, SimConnectShared& msfs,
                                bool preview_setting, double anim_clock,
                                std::chrono::steady_clock::time_point now, const DiagSize* diag) {
    const bool msfs_live = msfs_live_flag(msfs);
    const bool xplane_live = xplane_connected_flag(xplane);
    const bool fresh = choose_source(sel, msfs_live, xplane_live, now);
    // The links publish on their own; the flag copied here, not the one above, decides.
    std::optional<DiagRequest> request;
    if (diag) request = DiagRequest{*diag, {}};
    const LinkSnapshot copy = copy_link_snapshot(sel.current, xplane, msfs, request ? &*request : nullptr);
    FrameSource frame = display_case(copy, sel.current, fresh, preview_setting, anim_clock);
    if (request) {
        frame.diag_lines = std::move(request->lines);
        if (frame.display_case == DisplayCase::NoSim) diag_no_sim(frame.diag_lines, frame.status);
    }
    add_installer_message(frame, msfs);
    return frame;
}

}  // namespace zarv
