/*
 * Checks how raw simulator values become instrument values. Each case fills a few numbered input
 * rows, runs the conversion and compares one output slot, time or flag, so the tables record the
 * rules for units, signs, fallbacks and unusable input. Most conversions depend on the rows alone.
 * The heading bug also depends on a choice object that carries over between calls, so its test
 * feeds ordered sequences through one such object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "simconnect/msfs_values.h"

namespace zarv {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Rows not listed stay zero and are marked as not received. A new choice object per call keeps
// heading bug history out of these cases.
InstrumentValues convert(const std::vector<std::pair<int, double>>& rows) {
    MsfsValues v{};
    MsfsReceived r{};
    for (const auto& [row, value] : rows) {
        v[static_cast<std::size_t>(row)] = value;
        r[static_cast<std::size_t>(row)] = true;
    }
    HeadingBugChoice choice;
    return convert_msfs_values(v, r, choice);
}

TEST(MsfsConversion, SlotRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> rows;
        // Output slots have their own numbering, which differs from the input rows: row 6 feeds
        // slot 5, for instance.
        int slot;
        double expected;
    };
    // Several rules choose by magnitude. A ball value of -64 is taken as steps and divided by 127,
    // while 1.2 is taken as a fraction and clamped to 1. A squawk is read as hexadecimal digits:
    // 4608 is 0x1200, so 1200; 0x0138 has a digit above 7, so its plain value 312 passes through.
    // Where the first source is zero a second one steps in: 60 pounds per hour gives 60 / 6 = 10
    // gallons, a total of 80 gives 40 per tank, and Vne comes from Vc / 0.79 unless Vc is too low.
    const Case cases[] = {
        {"pitch up is negative in the simulator", {{1, -7.5}}, 1, 7.5},
        {"bank", {{2, 20.0}}, 2, -20.0},
        {"heading kept as received", {{6, 370.0}}, 5, 370.0},
        {"ball in position steps", {{5, -64.0}}, 12, -64.0 / 127.0},
        {"ball fraction clamped, not divided", {{5, 1.2}}, 12, 1.0},
        {"ball beyond full scale", {{5, -300.0}}, 12, -1.0},
        {"CDI full scale", {{16, 127.0}}, 19, 1.0},
        {"CDI fraction", {{16, -0.4}}, 19, -0.4},
        {"glide slope without a glide slope", {{19, -119.0}, {25, 0.0}}, 21, 0.0},
        {"glide slope present", {{19, -59.5}, {25, 1.0}}, 21, -0.5},
        {"NAV2 glide slope needs no flag", {{24, 119.0}}, 25, 1.0},
        {"TO", {{18, 1.0}, {17, 1.0}}, 26, 0.0},
        {"FROM", {{18, 1.0}, {17, 2.0}}, 26, 1.0},
        {"neither", {{18, 1.0}, {17, 0.0}}, 26, 2.0},
        {"no station", {{18, 0.0}, {17, 1.0}}, 26, 2.0},
        {"NAV2 drum", {{23, 1.0}, {22, 2.0}}, 27, 1.0},
        {"frequencies in row order", {{26, 118.1}, {33, 110.5}}, 28, 118.1},
        {"last frequency", {{26, 118.1}, {33, 110.5}}, 35, 110.5},
        {"squawk 1200", {{34, 4608.0}}, 39, 1200.0},
        {"squawk 7777", {{34, 0x7777}}, 39, 7777.0},
        {"digit 8 is not a squawk", {{34, 0x0138}}, 39, 312.0},
        {"squawk rounded", {{34, 4607.6}}, 39, 1200.0},
        {"squawk not a number", {{34, NaN}}, 39, 0.0},
        {"squawk huge", {{34, 1e300}}, 39, 9223372036854775807.0},
        {"ADF in Hz", {{35, 350000.0}}, 36, 350.0},
        {"ADF in kHz", {{35, 350.0}}, 36, 350.0},
        {"magnetic heading", {{54, 370.0}, {6, 90.0}}, 8, 10.0},
        {"magnetic heading missing", {{54, 0.0}, {6, -90.0}}, 8, 270.0},
        {"magnetic heading not finite", {{54, INF}, {6, 45.0}}, 8, 45.0},
        {"fuel flow in gph", {{13, 8.5}, {14, 60.0}}, 16, 8.5},
        {"fuel flow from pph", {{13, 0.0}, {14, 60.0}}, 16, 10.0},
        {"engine 2 fuel flow from pph", {{58, 0.0}, {59, 30.0}}, 50, 5.0},
        {"bus 1 from main bus", {{69, 0.0}, {48, 28.0}}, 45, 28.0},
        {"bus 1", {{69, 14.0}, {48, 28.0}}, 45, 14.0},
        {"bus 2 from main bus", {{62, 1.0}, {48, 13.8}}, 53, 13.8},
        {"tank capacity", {{65, 26.0}, {68, 80.0}}, 56, 26.0},
        {"tank capacity from total", {{65, 0.0}, {68, 80.0}}, 56, 40.0},
        {"right tank capacity from total", {{66, 0.0}, {68, 80.0}}, 57, 40.0},
        {"radio altitude", {{70, 1200.0}}, 58, 1200.0},
        {"radio altitude below ground", {{70, -4.0}}, 58, 0.0},
        {"radio altitude not a number", {{70, NaN}}, 58, 0.0},
        {"radio altimeter off above 2500", {{70, 2500.5}}, 59, 1.0},
        {"radio altimeter at 2500", {{70, 2500.0}}, 59, 0.0},
        {"radio altimeter off when not finite", {{70, NaN}}, 59, 1.0},
        {"decision height", {}, 60, 200.0},
        {"Vne", {{41, 163.0}, {40, 129.0}}, 67, 163.0},
        {"Vne from Vc", {{41, 0.0}, {40, 120.0}}, 67, 120.0 / 0.79},
        {"no Vne from a slow Vc", {{41, 0.0}, {40, 50.0}}, 67, 0.0},
        {"Vfe", {{42, 85.0}, {41, 163.0}}, 65, 85.0},
        {"Vfe without Vne", {{42, 40.0}, {41, 0.0}, {40, 50.0}}, 65, 0.0},
        {"Vfe above Vne", {{42, 170.0}, {41, 163.0}}, 65, 0.0},
        {"Vfe too slow", {{42, 30.0}, {41, 163.0}}, 65, 0.0},
        {"engine count", {{67, 2.0}}, 46, 2.0},
        {"engine 2 oil", {{56, 60.0}, {57, 90.0}}, 48, 90.0},
        {"hour meter", {{9, 2400.0}}, 9, 0.0},
    };
    for (const Case& c : cases) {
        const InstrumentValues v = convert(c.rows);
        EXPECT_NEAR(instrument_slot(v, c.slot), c.expected, 1e-9) << c.what;
    }
}

TEST(MsfsConversion, LocalTime) {
    struct Case {
        const char* what;
        double local, zulu, offset, expected;
    };
    // The time derived from zulu is zulu minus offset, wrapped into a day: 1000 - 3600 + 86400 =
    // 83800. Local time is kept when it lies near that: 43200 against 43000 stays, against 10000
    // it loses. The distance wraps as well, so 86399 and 1 are two seconds apart. Very large
    // values are read as milliseconds, 50000000 becoming 50000, but 90000 and 100000 are discarded
    // as beyond a day. A zulu of zero does not override a usable local time.
    const Case cases[] = {
        {"local far from zulu-derived", 43200.0, 10000.0, 0.0, 10000.0},
        {"local close to zulu-derived", 43200.0, 43000.0, 0.0, 43200.0},
        {"across midnight", 86399.0, 1.0, 0.0, 86399.0},
        {"local in milliseconds", 43200000.0, 0.0, 0.0, 43200.0},
        {"zulu in milliseconds", 0.0, 50000000.0, 3600.0, 46400.0},
        {"zulu only, offset wraps", 0.0, 1000.0, 3600.0, 83800.0},
        {"zulu beyond a day", 43200.0, 100000.0, 0.0, 43200.0},
        {"local not finite", NaN, 7200.0, -3600.0, 10800.0},
        {"nothing usable", 0.0, -5.0, 0.0, 0.0},
        {"local beyond a day", 90000.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const InstrumentValues v = convert({{45, c.local}, {49, c.zulu}, {50, c.offset}});
        EXPECT_NEAR(v.local_time_s, c.expected, 1e-9) << c.what;
    }
}

TEST(MsfsConversion, Flags) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> rows;
        // A pointer to member lets the table name the flag that each row checks.
        bool InstrumentValues::*flag;
        bool expected;
    };
    // The 24 volt flag looks at the main bus and both bus rows, and a NaN or zero in one does not
    // hide 27.5 in another. A receive value of 0.5 does not count as on.
    const Case cases[] = {
        {"NAV1 receiving", {{18, 1.0}}, &InstrumentValues::nav1_receiving, true},
        {"NAV2 not receiving", {{23, 0.5}}, &InstrumentValues::nav2_receiving, false},
        {"COM1", {{36, 1.0}}, &InstrumentValues::com1_receive, true},
        {"COM2", {{37, 1.0}}, &InstrumentValues::com2_receive, true},
        {"28 V main bus", {{48, 28.0}, {69, 0.0}}, &InstrumentValues::volts_24, true},
        {"14 V", {{48, 14.0}, {69, 13.8}, {62, 14.1}}, &InstrumentValues::volts_24, false},
        {"not a number passed over", {{48, NaN}, {69, 0.0}, {62, 27.5}}, &InstrumentValues::volts_24, true},
        {"radio altitude valid", {{70, 20.0}}, &InstrumentValues::radio_alt_valid, true},
        {"radio altitude infinite", {{70, INF}}, &InstrumentValues::radio_alt_valid, false},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.rows).*c.flag, c.expected) << c.what;
}

// The bug follows the autopilot heading row that holds a value until the user turns one; the one
// turned wins for the rest of the connection.
TEST(MsfsConversion, HeadingBugFollowsTheRowThatMoves) {
    struct Step {
        double dir1, dir2;
        bool received;
        double expected;
    };
    // Before a turn, a row at zero gives way to the other: 0 and 270 yield 270. Moving the first
    // row from 0 to 1 selects it, and moving the second from 270 to 280 selects that one in turn.
    // After a turn, zero is a real heading and no longer causes a switch. A step from 0 to 0.3 is
    // too small to count, and a change from NaN to 5 is no turn because there was no number to
    // turn from.
    const std::vector<std::pair<const char*, std::vector<Step>>> sequences = {
        {"turned slot wins",
         {{0, 0, false, 0},
          {0, 270, true, 270},
          {0, 270, true, 270},
          {1, 270, true, 1},
          {1, 280, true, 280},
          {1, 0, true, 0}}},
        {"both move at once: the selection stays and locks",
         {{10, 20, true, 10}, {30, 40, true, 30}, {0, 40, true, 0}}},
        {"a small wobble is no turn", {{0, 90, true, 90}, {0.3, 90, true, 90}, {0.3, 90.4, true, 90.4}}},
        {"turn across north", {{359.8, 90, true, 359.8}, {0.4, 90, true, 0.4}, {0.4, 95, true, 95}}},
        {"a row that is not a number",
         {{NaN, 90, true, 90}, {NaN, 90, true, 90}, {5, 90, true, 90}, {6, 90, true, 6}}},
        {"negative heading normalised", {{-90, 0, true, 270}}},
    };
    for (const auto& [what, steps] : sequences) {
        // One choice object serves the whole sequence, as it would during a connection. Creating
        // it inside the step loop would lose the previous headings and the selection.
        HeadingBugChoice choice;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            MsfsValues v{};
            MsfsReceived r{};
            v[52] = s.dir1;
            v[53] = s.dir2;
            // Both rows arrive together. With neither received, as in the first step of the first
            // sequence, the bug is expected at 0.
            r[52] = r[53] = s.received;
            EXPECT_NEAR(convert_msfs_values(v, r, choice).heading_bug_deg, s.expected, 1e-9) << what << ", step " << i;
        }
    }
}

}  // namespace
}  // namespace zarv
