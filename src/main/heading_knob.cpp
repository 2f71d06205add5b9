#include "main/heading_knob.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/angles.h"
#include "simconnect/simconnect.h"
#include "ui/pointer.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

constexpr double NOTCH = 12.0;
// A hundred turns of the bug: more than any wheel can deliver in one frame, and ten times
// that still fits the step count.
constexpr double MAX_NOTCH_STEPS = 36000.0;
constexpr std::chrono::milliseconds DOUBLE_CLICK(400);
constexpr std::chrono::seconds ECHO_WINDOW(2);
constexpr double ECHO_TOLERANCE = 1.5;
constexpr double DEAD_BAND = 1.0;

// Centre and radius of the knob as fractions of the content rectangle.
constexpr double KNOB_CX = 0.4967;
constexpr double KNOB_CY = 0.5615;
constexpr double KNOB_R = 0.1515 * 1.15;

std::chrono::nanoseconds since(KnobTime then, KnobTime now) {
    return now < then ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(now - then);
}

// A turn goes on from the shown value once anything is latched, else from the aircraft's
// heading. The shown value is not fed back to the latch as a reading: the simulator's last
// value would then look like a fresh change in the next frame and undo the turn.
double wheel_base(const HeadingBugUi& ui, const InstrumentValues& frame) {
    return ui.latch.latched ? *ui.latch.latched : norm360(frame.heading_mag_deg);
}

bool echo_of_recent_command(const HeadingBugLatch& latch, double s, KnobTime now) {
    for (const auto& [value, at] : latch.recent_commands) {
        if (since(at, now) < ECHO_WINDOW && std::fabs(wrap180(s - value)) <= ECHO_TOLERANCE) return true;
    }
    return false;
}

// Slot 7 moves only in jumps of at least a degree, so a bug that the simulator reports with
// small jitter stands still on the card.
void relative_bug(HeadingBugUi& ui, InstrumentValues& frame) {
    const double v = norm360(frame.heading_bug_deg);
    if (std::isfinite(v) && !(ui.shown_bug && std::fabs(wrap180(v - *ui.shown_bug)) < DEAD_BAND)) {
        ui.shown_bug = v;
    }
    frame.heading_bug_rel_deg = wrap180(ui.shown_bug.value_or(v) - frame.heading_deg);
}

}  // namespace

void latch_command(HeadingBugLatch& latch, double value, KnobTime now) {
    latch.latched = value;
    latch.command_value = value;
    latch.command_time = now;
    std::erase_if(latch.recent_commands, [&](const auto& c) { return since(c.second, now) >= ECHO_WINDOW; });
    latch.recent_commands.emplace_back(value, now);
}

double heading_bug_latch(HeadingBugLatch& latch, double sim_bug, KnobTime now) {
    const double s = norm360(sim_bug);
    if (!std::isfinite(s)) return latch.latched ? *latch.latched : latch.hold ? *latch.hold : s;
    if (latch.last_sim) {
        if (std::fabs(wrap180(s - *latch.last_sim)) >= DEAD_BAND) {
            const bool fresh_command = latch.command_time && since(*latch.command_time, now) < ECHO_WINDOW;
            if (!fresh_command || (std::fabs(wrap180(s - latch.command_value)) > ECHO_TOLERANCE &&
                                   !echo_of_recent_command(latch, s, now))) {
                latch.latched = s;
            }
            latch.last_sim = s;
        }
    } else {
        latch.last_sim = s;
    }
    if (latch.latched) return *latch.latched;
    if (latch.hold && std::fabs(wrap180(s - *latch.hold)) < DEAD_BAND) return *latch.hold;
    latch.hold = s;
    return s;
}

void latch_follow_simulator(HeadingBugLatch& latch) {
    latch.latched.reset();
    latch.hold.reset();
    latch.command_time.reset();
    latch.recent_commands.clear();
}

int32_t knob_wheel_steps(double wheel, bool shift) {
    if (std::isnan(wheel) || wheel == 0.0) return 0;
    double steps = std::clamp(std::round(wheel / NOTCH), -MAX_NOTCH_STEPS, MAX_NOTCH_STEPS);
    if (steps == 0.0) steps = wheel > 0.0 ? 1.0 : -1.0;
    return static_cast<int32_t>(steps) * (shift ? 10 : 1);
}

bool knob_hit(const ContentRect& rect, double x, double y) {
    const double cw = static_cast<double>(rect.cw);
    const double ch = static_cast<double>(rect.ch);
    const double dx = x - (static_cast<double>(rect.offx) + KNOB_CX * cw);
    const double dy = y - (static_cast<double>(rect.offy) + KNOB_CY * ch);
    const double r = KNOB_R * ch;
    return dx * dx + dy * dy <= r * r;
}

bool knob_double_click(KnobTime first, KnobTime second) { return since(first, second) < DOUBLE_CLICK; }

KnobInput knob_input(const PointerState& pointer, bool shift, bool showing_live, LinkId current, bool panel_open,
                     const ContentRect& rect, KnobTime now) {
    KnobInput in;
    in.showing_live = showing_live;
    in.current = current;
    // Outside the window the pointer is over nothing.
    constexpr double NOWHERE = std::numeric_limits<double>::quiet_NaN();
    in.x = pointer.pos ? pointer.pos->x : NOWHERE;
    in.y = pointer.pos ? pointer.pos->y : NOWHERE;
    in.press_edge = pointer.press_edge;
    in.wheel = pointer.wheel;
    in.shift = shift;
    in.panel_open = panel_open;
    in.rect = rect;
    in.now = now;
    return in;
}

std::optional<KnobCommand> heading_knob_pass(HeadingBugUi& ui, InstrumentValues& frame,
                                             const KnobInput& in) {
    if (!in.showing_live) return std::nullopt;
    if (in.msfs_dropped != ui.msfs_dropped_seen) {
        ui.msfs_dropped_seen = in.msfs_dropped;
        latch_follow_simulator(ui.latch);
    }
    frame.heading_bug_deg = heading_bug_latch(ui.latch, frame.heading_bug_deg, in.now);

    std::optional<KnobCommand> cmd;
    if (!in.panel_open && knob_hit(in.rect, in.x, in.y)) {
        const int32_t steps = knob_wheel_steps(in.wheel, in.shift);
        if (steps != 0) {
            const double value = norm360(wheel_base(ui, frame) + steps);
            // Without a heading to start from there is nothing sensible to command.
            if (std::isfinite(value)) cmd = KnobCommand{LinkId::None, value, steps};
        }
        if (in.press_edge) {
            if (ui.last_click && knob_double_click(*ui.last_click, in.now)) {
                ui.last_click.reset();
                const double value = norm360(frame.heading_mag_deg);
                if (std::isfinite(value)) cmd = KnobCommand{LinkId::None, value, 0};
            } else {
                ui.last_click = in.now;
            }
        }
        if (cmd) {
            latch_command(ui.latch, cmd->heading, in.now);
            frame.heading_bug_deg = cmd->heading;
            cmd->to = in.current == LinkId::XPlane ? LinkId::XPlane : LinkId::Msfs;
        }
    }
    relative_bug(ui, frame);
    return cmd;
}

void queue_knob_command(const KnobCommand& cmd, XPlaneShared& xplane, SimConnectShared& msfs) {
    if (cmd.to == LinkId::XPlane) {
        xplane_queue_heading_bug(xplane, cmd.heading);
    } else {
        simconnect_queue_heading_command(msfs, cmd.heading, static_cast<double>(cmd.steps));
    }
}

}  // namespace zarv
