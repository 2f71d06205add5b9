#pragma once
// The heading instrument as a knob for the simulator's heading bug: wheel steps and a double
// click become commands for the active link, and a latch keeps the shown bug on the commanded
// value until the simulator's echo has arrived.
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "main/frame_control.h"
#include "main/source_select.h"
#include "panel/instrument_values.h"

namespace zarv {

using KnobTime = std::chrono::steady_clock::time_point;

struct HeadingBugLatch {
    std::optional<double> latched;   // the bug to show once anything was commanded or taken over
    std::optional<double> last_sim;  // the simulator's last value that counted as a change
    std::optional<double> hold;      // what is shown while nothing is latched (1-degree dead band)
    double command_value = 0.0;
    std::optional<KnobTime> command_time;
    // Every value commanded in the last 2 s: a turn of several notches sends several values, and
    // the simulator echoes each of them in turn, later than the next notch may come.
    std::vector<std::pair<double, KnobTime>> recent_commands;
};

// Kept by the main loop between frames.
struct HeadingBugUi {
    HeadingBugLatch latch;
    std::optional<double> shown_bug;  // the value slot 7 was last computed from
    std::optional<KnobTime> last_click;
    std::uint64_t msfs_dropped_seen = 0;  // the MSFS link's count of dropped commands, as last seen
};

// A knob command: the value is shown from now on, and its echo is expected.
void latch_command(HeadingBugLatch& latch, double value, KnobTime now);

// The bug to display for a simulator reading. Readings that are not finite are shown as they
// come but never remembered: one of them would otherwise stop the bug from following the
// simulator for good.
double heading_bug_latch(HeadingBugLatch& latch, double sim_bug, KnobTime now);

// A command that never reached the simulator: the latch shows the simulator's bug again.
void latch_follow_simulator(HeadingBugLatch& latch);

// Knob steps for a wheel delta (one notch = 12): rounded half away from zero, at least one,
// ten times with Shift. Huge deltas saturate; a delta that is not a number turns nothing.
int32_t knob_wheel_steps(double wheel, bool shift);

// Whether a window-pixel point lies on the knob: the heading dial, 15 % larger, of the content
// rectangle.
bool knob_hit(const ContentRect& rect, double x, double y);

// Two presses less than 400 ms apart; a clock reading earlier than the first counts as 0 ms.
bool knob_double_click(KnobTime first, KnobTime second);

struct KnobInput {
    bool showing_live = false;
    LinkId current = LinkId::None;
    double x = 0.0, y = 0.0;  // pointer, window pixels
    bool press_edge = false;  // the left button went down in this frame
    double wheel = 0.0;
    bool shift = false;
    bool panel_open = false;
    ContentRect rect;
    KnobTime now{};
    std::uint64_t msfs_dropped = 0;  // the MSFS link's count of dropped commands (read while live)
};

struct PointerState;
// The knob's inputs from the pointer of this pass and the frame's state.
KnobInput knob_input(const PointerState& pointer, bool shift, bool showing_live, LinkId current, bool panel_open,
                     const ContentRect& rect, KnobTime now);

struct KnobCommand {
    LinkId to = LinkId::None;  // X-Plane, or the MSFS link for anything else
    double heading = 0.0;
    int32_t steps = 0;  // 0 for a double-click sync
};

// The knob's step of one frame: writes slots 6 and 7 of the frame copy while live data is shown
// and returns the command to hand to a link, if any. Touches no link itself.
std::optional<KnobCommand> heading_knob_pass(HeadingBugUi& ui, InstrumentValues& frame,
                                             const KnobInput& in);

struct XPlaneShared;
struct SimConnectShared;
// Hands a command to the link it is meant for.
void queue_knob_command(const KnobCommand& cmd, XPlaneShared& xplane, SimConnectShared& msfs);

}  // namespace zarv
