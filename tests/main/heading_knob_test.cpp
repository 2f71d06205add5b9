/*
 * Checks the path from a wheel turn or click on the heading knob to the command queued for a
 * simulator link, and the latch that picks the bug value shown meanwhile. Time comes in as a
 * parameter through at_s, so nothing here sleeps and limits can be hit exactly. run_latch drives
 * the latch alone from tables, while KnobFixture runs whole passes, rebuilding the frame but
 * keeping the UI state. Steps within a scenario or fixture therefore build on the earlier ones,
 * and their order matters.
 */
#include "main/heading_knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "fake_clock.h"
#include "simconnect/simconnect.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

using testing::at_s;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A simulator reading at t (shown value expected), or a knob command at t.
struct LatchStep {
    double t;
    bool command;
    double value;
    double want = 0.0;  // for readings
};

// One latch lives through all the steps, so a reading's result depends on those before it.
// Commands are not checked themselves; their effect shows in later readings.
void run_latch(const char* scenario, const std::vector<LatchStep>& steps) {
    HeadingBugLatch latch;
    for (const LatchStep& s : steps) {
        if (s.command) {
            latch_command(latch, s.value, at_s(s.t));
            continue;
        }
        const double shown = heading_bug_latch(latch, s.value, at_s(s.t));
        // NaN equals nothing, itself included, so the comparison below would fail even on the
        // right answer.
        if (std::isnan(s.want)) {
            EXPECT_TRUE(std::isnan(shown)) << scenario << " at " << s.t;
        } else {
            EXPECT_DOUBLE_EQ(shown, s.want) << scenario << " reading " << s.value << " at " << s.t;
        }
    }
}

TEST(HeadingBugLatch, Scenarios) {
    // 120.9 is still under a degree from the shown 120, while 121 is exactly one away and is
    // taken. Readings are brought into 0 to 360: -10 shows as 350, and 710.2 is 350.2, too near
    // 350 to move it.
    run_latch("nothing commanded: follows in steps of a degree or more",
              {{0, false, 120, 120}, {1, false, 120.5, 120}, {2, false, 120.9, 120}, {3, false, 121, 121},
               {4, false, -10, 350}, {5, false, 710.2, 350}});
    // 129 is a full degree from 130, enough to be followed with no command pending, so the limit
    // is wider while a command is fresh.
    run_latch("command held until the echo, an old value 1 degree off ignored, 2 degrees taken",
              {{0, false, 120, 120}, {10, true, 130}, {10.1, false, 120, 130}, {10.2, false, 129, 130},
               {10.3, false, 130, 130}, {10.4, false, 128, 128}});
    // The window is open at its end: 11.9 is 1.9 s after the command and still holds, 12 is
    // exactly 2 s and does not.
    run_latch("after 2 s any change of a degree is the simulator's own",
              {{0, false, 120, 120}, {10, true, 130}, {11.9, false, 130.5, 130}, {12, false, 131.5, 131.5},
               {13, false, 131.7, 131.5}});
    run_latch("a clock earlier than the command counts as inside the 2 s",
              {{0, false, 120, 120}, {10, true, 130}, {5, false, 129, 130}, {5.1, false, 135, 135}});
    // 359.6 to 0.3 is 0.7 degrees through north, where plain subtraction would give 359.3; 0.7 is
    // 1.1 away and is taken.
    run_latch("a wrap through north is a small change",
              {{0, false, 359.6, 359.6}, {1, false, 0.3, 359.6}, {2, false, 0.7, 0.7}, {3, true, 5},
               {3.1, false, 4.2, 5}});
    // The late echoes 121 and 122 must not pull the bug back from 123. At 2.5 the last command is
    // only 1.44 s old, yet 125 matches no command and is taken.
    run_latch("a quick turn of several notches: each echo in turn, late, keeps the last command",
              {{0, false, 120, 120}, {1, true, 121}, {1.03, false, 120, 121}, {1.03, true, 122},
               {1.06, false, 120, 122}, {1.06, true, 123}, {1.1, false, 121, 123}, {1.13, false, 122, 123},
               {1.16, false, 123, 123}, {2.5, false, 125, 125}});
    // At 3.2 the command for 130 is 2.2 s old, so 130 counts as the simulator's own change
    // although the command for 140 is still fresh.
    run_latch("an echo of a command older than 2 s no longer counts",
              {{0, false, 120, 120}, {1, true, 130}, {2.5, true, 140}, {3.2, false, 130, 130}});
    run_latch("a first reading that is not a number is not remembered",
              {{0, false, NaN, NaN}, {1, false, 120, 120}, {2, false, 125, 125}});
    run_latch("later readings that are not numbers keep what is shown",
              {{0, false, 120, 120}, {1, false, NaN, 120}, {2, false, INF, 120}, {3, false, 122, 122}, {4, true, 130},
               {4.5, false, NaN, 130}, {7, false, 140, 140}});
}

TEST(HeadingKnob, WheelSteps) {
    struct Case {
        double wheel;
        bool shift;
        int32_t want;
    };
    // Twelve units make one step and halves round away from zero: 30 is 2.5, giving 3. A small
    // turn still gives one step. Shift multiplies after rounding, so -30 becomes -30 steps, not
    // -25. Huge input is capped at 36000 steps before Shift, as converting an out-of-range double
    // to an integer is undefined.
    const Case cases[] = {
        {12, false, 1},   {3, false, 1},    {30, false, 3},   {18, false, 2},   {-12, false, -1},
        {-3, false, -1},  {-30, false, -3}, {0, false, 0},    {12, true, 10},   {3, true, 10},
        {-30, true, -30}, {NaN, false, 0},  {NaN, true, 0},   {1e30, false, 36000},
        {-INF, false, -36000}, {INF, true, 360000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(knob_wheel_steps(c.wheel, c.shift), c.want) << c.wheel << (c.shift ? " with Shift" : "");
    }
}

TEST(HeadingKnob, DoubleClickTiming) {
    struct Case {
        double first, second;
        bool want;
    };
    // The 400 ms limit is itself too late. A second click stamped before the first has a negative
    // gap, which counts as quick.
    const Case cases[] = {{0, 0.2, true}, {0, 0.399, true}, {0, 0.4, false}, {0, 0.8, false}, {1, 0.5, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(knob_double_click(at_s(c.first), at_s(c.second)), c.want) << c.first << " then " << c.second;
    }
}

TEST(HeadingKnob, HitCircleEdge) {
    const ContentRect full{0, 0, 1600, 900};
    // The centre scales with width and height, the radius with height alone, enlarged by 15%:
    // about 156.8 pixels here. Cases sit just beside the edge, where rounding cannot decide them.
    const double cx = 0.4967 * 1600, cy = 0.5615 * 900, r = 0.1515 * 900 * 1.15;
    const ContentRect boxed{100, 50, 1600, 900};  // letterboxed: the same circle shifted
    struct Case {
        const ContentRect& rect;
        double x, y;
        bool want;
    };
    // The diagonal pair tells a circle from a square: 0.7 r each way is 0.99 r from the centre,
    // 0.71 r is 1.004 r. The last point would hit in the full rectangle but misses once the circle
    // moves by 100 and 50.
    const Case cases[] = {
        {full, cx, cy, true},
        {full, cx + r - 1e-6, cy, true},
        {full, cx + r + 1e-3, cy, false},
        {full, cx, cy - r + 1e-6, true},
        {full, cx, cy - r - 1e-3, false},
        {full, cx + r * 0.7, cy + r * 0.7, true},
        {full, cx + r * 0.71, cy + r * 0.71, false},
        {boxed, cx + 100 + r - 1e-6, cy + 50, true},
        {boxed, cx - r + 1, cy, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(knob_hit(c.rect, c.x, c.y), c.want) << c.x << "," << c.y;
    }
}

// One frame of live data: heading 90 on the card, magnetic heading 95, bug 120 from the simulator.
struct KnobFixture {
    HeadingBugUi ui;
    InstrumentValues frame;
    KnobInput in;

    KnobFixture() {
        in.showing_live = true;
        in.current = LinkId::XPlane;
        in.rect = {0, 0, 1600, 900};
        in.x = 0.4967 * 1600;
        in.y = 0.5615 * 900;
    }
    // A fresh frame copy from the link, then the knob's step.
    std::optional<KnobCommand> pass(double t, double wheel = 0, bool press = false, double sim_bug = 120,
                                    double heading_mag = 95) {
        frame = InstrumentValues{};
        frame.heading_deg = 90;
        frame.heading_mag_deg = heading_mag;
        frame.heading_bug_deg = sim_bug;
        // A marker no live pass here should produce, so a test can tell whether the slot was
        // written.
        frame.heading_bug_rel_deg = 99;
        // Only these three inputs are renewed by each pass; shift, link, pointer and the other
        // fields keep what the test last set.
        in.now = at_s(t);
        in.wheel = wheel;
        in.press_edge = press;
        return heading_knob_pass(ui, frame, in);
    }
};

TEST(HeadingKnob, WheelCommandsFromHeadingThenFromTheLatch) {
    KnobFixture k;
    EXPECT_FALSE(k.pass(0));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 120);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, 30);

    // Nothing latched: the first notch starts from the aircraft's heading.
    auto cmd = k.pass(1, 12);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->to, LinkId::XPlane);
    // 95 + 1, from the magnetic heading and not from the shown bug, which would give 121.
    EXPECT_DOUBLE_EQ(cmd->heading, 96);
    EXPECT_EQ(cmd->steps, 1);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 96);  // shown at once
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, 6);

    // The simulator has not echoed yet: the next notches go on from the commanded value.
    k.in.shift = true;
    cmd = k.pass(1.1, -24);
    ASSERT_TRUE(cmd);
    // Two notches times ten, taken from the latched 96: 96 - 20 = 76.
    EXPECT_DOUBLE_EQ(cmd->heading, 76);
    EXPECT_EQ(cmd->steps, -20);
    k.in.shift = false;
    // The simulator still reports its old value, then echoes the first command late.
    EXPECT_FALSE(k.pass(1.15, 0, false, 120));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 76);
    EXPECT_FALSE(k.pass(1.2, 0, false, 96));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 76);
    EXPECT_FALSE(k.pass(1.25, 0, false, 76));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 76);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, -14);
}

// A command that the MSFS link dropped never reached the simulator, whose bug has not moved: the
// link's count of dropped commands gives the card back to the simulator at once.
TEST(HeadingKnob, ACommandTheLinkDroppedGivesTheBugBackToTheSimulator) {
    KnobFixture k;
    k.in.current = LinkId::Msfs;
    EXPECT_FALSE(k.pass(0, 0, false, 270));
    const auto cmd = k.pass(1, -12 * 19, false, 270);
    ASSERT_TRUE(cmd);
    EXPECT_DOUBLE_EQ(cmd->heading, 76);
    // Eight seconds on, time alone has not released the latch: 270 is what the simulator reported
    // before the command, so it is no change of its own.
    EXPECT_FALSE(k.pass(9, 0, false, 270));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 76) << "the latch holds a command the simulator has not answered";

    // The count stays at 1 for the remaining passes, so it is the rise that releases the latch;
    // otherwise the command at 10 could not hold at 10.1.
    k.in.msfs_dropped = 1;
    EXPECT_FALSE(k.pass(9.1, 0, false, 270));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 270);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, 180);
    EXPECT_FALSE(k.pass(9.2, 0, false, 270.4));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 270) << "the dead band as before any command";
    // The next turn is a command like the first, latched until the echo.
    const auto next = k.pass(10, 12, false, 270);
    ASSERT_TRUE(next);
    // 95 + 1 again: after the drop nothing is latched, so the turn starts from the heading, not
    // from 76 or 270.
    EXPECT_DOUBLE_EQ(next->heading, 96);
    EXPECT_FALSE(k.pass(10.1, 0, false, 270));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 96);
}

TEST(HeadingKnob, WrapsThroughNorthAndGoesToTheShownLink) {
    struct Case {
        LinkId current;
        double heading_mag;
        double wheel;
        bool shift;
        LinkId want_to;
        double want_heading;
        int32_t want_steps;
    };
    // Sums wrap into 0 to 360: 359 + 1 gives 0, 359.5 + 10 gives 9.5, and -90 counts as 270 before
    // the 3 steps. With no current link the command goes to MSFS.
    const Case cases[] = {
        {LinkId::XPlane, 359, 12, false, LinkId::XPlane, 0, 1},
        {LinkId::Msfs, 359.5, 12, true, LinkId::Msfs, 9.5, 10},
        {LinkId::None, 0, -12, false, LinkId::Msfs, 359, -1},
        {LinkId::Msfs, -90, 30, false, LinkId::Msfs, 273, 3},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case, since a latched command would become the next case's starting
        // point.
        KnobFixture k;
        k.in.current = c.current;
        k.in.shift = c.shift;
        const auto cmd = k.pass(0, c.wheel, false, 120, c.heading_mag);
        ASSERT_TRUE(cmd) << c.heading_mag;
        EXPECT_EQ(cmd->to, c.want_to) << c.heading_mag;
        EXPECT_DOUBLE_EQ(cmd->heading, c.want_heading) << c.heading_mag;
        EXPECT_EQ(cmd->steps, c.want_steps) << c.heading_mag;
    }
}

TEST(HeadingKnob, DoubleClickSyncsToTheHeading) {
    KnobFixture k;
    k.in.current = LinkId::Msfs;
    EXPECT_FALSE(k.pass(0, 0, true));
    auto cmd = k.pass(0.2, 0, true);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->to, LinkId::Msfs);
    EXPECT_DOUBLE_EQ(cmd->heading, 95);
    EXPECT_EQ(cmd->steps, 0);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 95);
    // A third click right after is a first click again.
    EXPECT_FALSE(k.pass(0.3, 0, true));
    // Clicks 800 ms apart are two single clicks.
    EXPECT_FALSE(k.pass(1.1, 0, true));
    // A double click in the same frame as a wheel turn wins.
    cmd = k.pass(1.3, 36, true);
    ASSERT_TRUE(cmd);
    // The three notches would have given 98 from the latched 95.
    EXPECT_DOUBLE_EQ(cmd->heading, 95);
    EXPECT_EQ(cmd->steps, 0);
}

TEST(HeadingKnob, NothingWithoutLiveDataOverTheOverlayOrOffTheKnob) {
    KnobFixture k;
    k.in.showing_live = false;
    // Wheel and press together, then a second press in time: live data would turn either pass into
    // a command.
    EXPECT_FALSE(k.pass(0, 12, true));
    EXPECT_FALSE(k.pass(0.1, 0, true));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 120);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, 99);  // the preview's slot stays

    KnobFixture open;
    open.in.panel_open = true;
    EXPECT_FALSE(open.pass(0, 12, true));
    EXPECT_FALSE(open.pass(0.1, 12, true));
    EXPECT_DOUBLE_EQ(open.frame.heading_bug_deg, 120);  // still the latch's value
    EXPECT_DOUBLE_EQ(open.frame.heading_bug_rel_deg, 30);
    // The latch goes on following the simulator while the panel is open; only the knob's input is
    // ignored.
    EXPECT_FALSE(open.pass(0.2, 0, false, 125));
    EXPECT_DOUBLE_EQ(open.frame.heading_bug_rel_deg, 35);

    KnobFixture off;
    off.in.x = 100;
    EXPECT_FALSE(off.pass(0, 12, true));
    EXPECT_FALSE(off.pass(0.1, 0, true));
}

TEST(HeadingKnob, NoCommandWithoutAHeading) {
    KnobFixture k;
    EXPECT_FALSE(k.pass(0, 12, false, 120, NaN));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 120);
    EXPECT_FALSE(k.pass(0.1, 0, true, 120, NaN));
    EXPECT_FALSE(k.pass(0.2, 0, true, 120, NaN));
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 120);
    // Once a heading arrives the knob works again.
    const auto cmd = k.pass(0.3, 12);
    ASSERT_TRUE(cmd);
    // 95 + 1: the notch turned without a heading was dropped, not saved up.
    EXPECT_DOUBLE_EQ(cmd->heading, 96);
}

TEST(HeadingKnob, RelativeBugMovesInJumpsOfADegree) {
    KnobFixture k;
    k.pass(0, 0, false, 120);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, 30);
    // The latch follows a full degree; the relative slot then moves with it.
    k.pass(1, 0, false, 121.2);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, 121.2 - 90);
    // A double click half a degree away shows the new bug value but leaves the drawn bug.
    k.pass(2, 0, true, 121.2, 121.7);
    const auto cmd = k.pass(2.1, 0, true, 121.2, 121.7);
    ASSERT_TRUE(cmd);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_deg, 121.7);
    // The drawn bug stays at 121.2 because 121.7 is only half a degree away, so value and drawing
    // may differ by less than a degree.
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, 121.2 - 90);
    // Bug behind the card across north.
    k.pass(3, 0, false, 250);
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, 160);
    k.pass(4, 0, false, 280);
    // 280 - 90 is 190, which wraps to -170; exactly 180 stays positive, as the dropped command
    // test shows.
    EXPECT_DOUBLE_EQ(k.frame.heading_bug_rel_deg, -170);
}

TEST(HeadingKnob, CommandsReachTheirLink) {
    XPlaneShared xplane;
    SimConnectShared msfs;
    queue_knob_command({LinkId::XPlane, 123.5, 4}, xplane, msfs);
    queue_knob_command({LinkId::Msfs, 45, -3}, xplane, msfs);
    queue_knob_command({LinkId::Msfs, 46, 0}, xplane, msfs);  // replaces the one not yet sent
    std::lock_guard<std::mutex> lx(xplane.mutex);
    std::lock_guard<std::mutex> lm(msfs.mutex);
    ASSERT_TRUE(xplane.pending_heading_bug);
    EXPECT_DOUBLE_EQ(*xplane.pending_heading_bug, 123.5);
    // Asserted before indexing, since element 0 of an empty vector is undefined. The delta of 0
    // below shows that the earlier -3 was replaced, not added to.
    ASSERT_EQ(msfs.pending_command.size(), 1u);
    EXPECT_DOUBLE_EQ(msfs.pending_command[0].heading, 46);
    EXPECT_DOUBLE_EQ(msfs.pending_command[0].delta, 0);
}

}  // namespace
}  // namespace zarv
