/*
 * Drives whole connections of the SimConnect link against a fake library that records calls and
 * plays back messages. A test sets values or queues records on the fake, lets a PassRunner run one
 * or more link passes, waits for the shared state to change, then compares that state with the
 * call log. The fake numbers its connections h1, h2 and so on, which tells a first connection's
 * calls from a second's. A queued QUIT record ends a connection, and tests that leave the fake
 * streaming queue one so that the runner can finish. Time-outs are shortened per test, and waits
 * on conditions are preferred to fixed sleeps except where something must be shown not to happen.
 */
#include <gtest/gtest.h>

#include "fake_library.h"
#include "main/source_select.h"
#include "simconnect/msfs_values.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

using namespace zarv::testing;
using std::chrono::milliseconds;

std::string status_of(SimConnectShared& s) { return read(s, &SimConnectShared::status); }
bool live_of(SimConnectShared& s) { return read(s, &SimConnectShared::live); }
std::optional<InstrumentValues> snapshot_of(SimConnectShared& s) { return read(s, &SimConnectShared::snapshot); }

// Compares the complete line, unlike calls_starting, which accepts any call with the given
// beginning.
bool logged(const std::string& line) {
    for (const std::string& c : fake().calls()) {
        if (c == line) return true;
    }
    return false;
}

// The SimVar rows' definitions (ids 100 to 170), without the heading-bug variables' (200 and up).
std::vector<std::string> simvar_definitions(const std::string& handle) {
    // The trailing 1 is the first digit of the definition id, which separates ids 100 to 170 from
    // those that start with 2.
    return fake().calls_starting("AddToDataDefinition|" + handle + "|1");
}

// Gives row indexes in ascending order, since the state's missing list is compared element by
// element. With nothing present it is the full list, as expected right after a connection is set
// up.
std::vector<std::uint64_t> all_rows_but(std::initializer_list<std::uint64_t> present) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < MSFS_SIMVAR_COUNT; ++i) {
        if (std::find(present.begin(), present.end(), i) == present.end()) out.push_back(i);
    }
    return out;
}

// Values for the rows the panel needs before anything is published.
void set_key_values(double ias) {
    // These six fill rows 0, 1, 2, 3, 6 and 7. Leaving out one of them is how other tests keep a
    // snapshot from being published.
    fake().set_value("AIRSPEED INDICATED", ias);
    fake().set_value("PLANE PITCH DEGREES", 5.0);
    fake().set_value("PLANE BANK DEGREES", -10.0);
    fake().set_value("INDICATED ALTITUDE", 3500.0);
    fake().set_value("HEADING INDICATOR", 90.0);
    fake().set_value("VERTICAL SPEED", 500.0);
}

// The reset before each test restarts the handle numbering, so expectations can name h1. TearDown
// also runs after a failed ASSERT, so the variable does not leak into the next test.
class Link : public ::testing::Test {
protected:
    void SetUp() override { fake().reset(); }
    void TearDown() override { unset_env("ZARV_SIMCONNECT_DLL"); }
};

// Follows one connection through its whole life: open, handshake, set-up, data, an exception
// record and quit.
TEST_F(Link, OpensSetsUpStreamsAndEndsOnQuit) {
    // Stops the fake from answering by itself, so the test decides when the OPEN record arrives
    // and can look at the state before it.
    fake().set_auto_open(0);
    set_env("ZARV_SIMCONNECT_DLL", fake_path());
    SimConnectLinkConfig config;  // the real candidate list, led by the variable
    config.timings = quick_timings();
    SimConnectShared state;
    PassRunner runner(state, config);

    ASSERT_TRUE(wait_until([] { return !fake().calls_starting("Open|").empty(); }));
    EXPECT_EQ(fake().calls_starting("Open|"), std::vector<std::string>{"Open|ZARV Gauges|0|0|0|0|h1"});
    // The simulator is slow to answer: nothing is reported meanwhile, other messages are dropped.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(status_of(state), SIMCONNECT_STATUS_SEARCHING);
    EXPECT_TRUE(fake().calls_starting("MapClientEventToSimEvent|").empty());
    // The order matters: the unknown record and the data for row 0 are queued ahead of OPEN, so
    // the link meets them during the handshake. The data count of 0 checked below shows that the
    // early value was discarded.
    fake().queue(record(99, 16));
    fake().queue(data_record(100, 1.0));
    fake().queue(record(sc::RECV_ID_OPEN, 284));

    ASSERT_TRUE(wait_until([&] { return status_of(state) == SIMCONNECT_STATUS_WAITING_DATA; }));
    EXPECT_TRUE(live_of(state));
    EXPECT_EQ(read(state, &SimConnectShared::dll_path), fake_path());
    EXPECT_EQ(read(state, &SimConnectShared::missing), all_rows_but({}));
    EXPECT_EQ(read(state, &SimConnectShared::data_count), 0u) << "data before OPEN is not taken";
    EXPECT_EQ(fake().calls_starting("MapClientEventToSimEvent|"),
              (std::vector<std::string>{"MapClientEventToSimEvent|h1|9001|HEADING_BUG_SET",
                                        "MapClientEventToSimEvent|h1|9002|HEADING_BUG_INC",
                                        "MapClientEventToSimEvent|h1|9003|HEADING_BUG_DEC"}));
    const auto defs = simvar_definitions("h1");
    const auto reqs = fake().calls_starting("RequestDataOnSimObject|");
    ASSERT_EQ(defs.size(), MSFS_SIMVAR_COUNT);
    ASSERT_EQ(reqs.size(), MSFS_SIMVAR_COUNT);
    for (std::size_t i = 0; i < MSFS_SIMVAR_COUNT; ++i) {
        // Row i uses 100 + i as both definition id and request id, so an incoming record's id
        // leads back to its row: 134 is row 34.
        const std::string id = std::to_string(100 + i);
        EXPECT_EQ(defs[i], "AddToDataDefinition|h1|" + id + "|" + MSFS_SIMVARS[i].name + "|" + MSFS_SIMVARS[i].unit +
                               "|4|0|4294967295");
        EXPECT_EQ(reqs[i], "RequestDataOnSimObject|h1|" + id + "|" + id + "|0|3|0|0|0|0");
    }
    // Pins the last row, index 70 and id 170. Tests in this file use fixed ids such as 106 and
    // 124, which would point at other variables if rows were moved.
    EXPECT_EQ(MSFS_SIMVARS[70].name, std::string("PLANE ALT ABOVE GROUND"));

    set_key_values(120.0);
    // The code is binary-coded decimal, one digit per four bits: 4608 is 0x1200, which must come
    // out as 1200.
    fake().set_value("TRANSPONDER CODE:1", 4608.0);
    fake().set_streaming(1);
    ASSERT_TRUE(wait_until([&] { return snapshot_of(state).has_value(); }));
    const InstrumentValues v = *snapshot_of(state);
    EXPECT_DOUBLE_EQ(v.ias_kt, 120.0);
    // Pitch and bank change sign on the way to the display: 5 becomes -5, and -10 becomes 10.
    EXPECT_DOUBLE_EQ(v.pitch_deg, -5.0);
    EXPECT_DOUBLE_EQ(v.bank_deg, 10.0);
    EXPECT_DOUBLE_EQ(v.altitude_ft, 3500.0);
    EXPECT_DOUBLE_EQ(v.heading_deg, 90.0);
    EXPECT_DOUBLE_EQ(v.heading_mag_deg, 90.0);
    EXPECT_DOUBLE_EQ(v.vertical_speed_fpm, 500.0);
    EXPECT_DOUBLE_EQ(v.xpdr_code, 1200.0);
    EXPECT_EQ(status_of(state), SIMCONNECT_STATUS_CONNECTED);
    EXPECT_TRUE(live_of(state));
    const auto raw = read(state, &SimConnectShared::raw_values);
    ASSERT_EQ(raw.size(), MSFS_SIMVAR_COUNT);
    EXPECT_DOUBLE_EQ(raw[0], 120.0);
    // Raw values are kept as received, before conversion, so this is still 4608 while the snapshot
    // has 1200.
    EXPECT_DOUBLE_EQ(raw[34], 4608.0);
    EXPECT_EQ(read(state, &SimConnectShared::missing), all_rows_but({0, 1, 2, 3, 6, 7, 34}));
    // A lower bound, because streaming may deliver the seven values more than once before this is
    // read.
    EXPECT_GE(read(state, &SimConnectShared::data_count), 7u);

    fake().queue(exception_record(7, 42, 3));
    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::exception_count) == 1; }));
    const auto ex = read(state, &SimConnectShared::last_exception);
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->exception, 7u);
    EXPECT_EQ(ex->send_id, 42u);
    EXPECT_EQ(ex->index, 3u);

    fake().queue(record(sc::RECV_ID_QUIT, 12));
    // Returns once the pass is over, so the checks after it see the final state and a call log
    // that no longer grows.
    runner.join();
    EXPECT_EQ(status_of(state), SIMCONNECT_STATUS_EXITED);
    EXPECT_FALSE(live_of(state));
    ASSERT_TRUE(snapshot_of(state).has_value()) << "a lost link keeps its last values";
    EXPECT_DOUBLE_EQ(snapshot_of(state)->ias_kt, 120.0);
    EXPECT_EQ(fake().calls().back(), "Close|h1");
}

TEST_F(Link, HandshakeThatNeverCompletesIsClosed) {
    struct Case {
        const char* what;
        bool quit;
    };
    for (const Case c : {Case{"no OPEN in time", false}, Case{"QUIT before OPEN", true}}) {
        fake().reset();
        fake().set_auto_open(0);
        // Both ways of failing must end alike: status exited, handle closed and no events mapped,
        // since set-up starts only after OPEN.
        SimConnectTimings t = quick_timings();
        t.open_timeout = milliseconds(300);
        SimConnectShared state;
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner block ends the runner's life before the checks, which rely on the pass
            // being finished by then.
            PassRunner runner(state, fake_config(t));
            if (c.quit) {
                ASSERT_TRUE(wait_until([] { return !fake().calls_starting("Open|").empty(); }));
                fake().queue(record(sc::RECV_ID_QUIT, 12));
            }
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(status_of(state), SIMCONNECT_STATUS_EXITED) << c.what;
        EXPECT_FALSE(live_of(state)) << c.what;
        EXPECT_EQ(fake().calls().back(), "Close|h1") << c.what;
        EXPECT_TRUE(fake().calls_starting("MapClientEventToSimEvent|").empty()) << c.what;
        if (!c.quit) {
            // Checked only for the silent case; a QUIT is allowed to end the handshake before the
            // time-out.
            EXPECT_GE(took, milliseconds(300)) << c.what;
        }
    }
}

// The connection ends when the data stops; the last snapshot stays for the display's grace, and
// the next connection starts from nothing.
TEST_F(Link, ReconnectsWithAFreshConnectionAndNoneOfTheOldData) {
    SimConnectTimings t = quick_timings();
    t.data_timeout = milliseconds(300);
    // The wait between connections leaves time to observe the exited state and repair the fake
    // before the second pass opens.
    t.reconnect_wait = milliseconds(300);
    SimConnectShared state;
    PassRunner runner(state, fake_config(t), 2);

    set_key_values(100.0);
    // The altimeter setting is not needed for publishing, which makes it a good probe for values
    // carried over from the old connection.
    fake().set_value("KOHLSMAN SETTING HG", 29.92);
    fake().set_streaming(1);
    ASSERT_TRUE(wait_until([&] { return snapshot_of(state).has_value(); }));
    EXPECT_DOUBLE_EQ(snapshot_of(state)->baro_inhg, 29.92);
    // Gives the exception count and last exception something to hold, so that finding them cleared
    // on the next connection proves a reset.
    fake().queue(exception_record(1, 2, 3));
    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::exception_count) == 1; }));

    // Dispatch fails from now on: no data, so the link gives up on this connection.
    fake().set_streaming(0);
    fake().set_dispatch_failing(1);
    ASSERT_TRUE(wait_until([&] { return status_of(state) == SIMCONNECT_STATUS_EXITED; }));
    EXPECT_FALSE(live_of(state));
    EXPECT_TRUE(logged("Close|h1"));
    ASSERT_TRUE(snapshot_of(state).has_value());
    EXPECT_DOUBLE_EQ(snapshot_of(state)->ias_kt, 100.0);
    // Must be undone before the next connection, whose OPEN also arrives through dispatch.
    // Streaming stays off, so that connection rests in the waiting state long enough to be
    // examined.
    fake().set_dispatch_failing(0);

    ASSERT_TRUE(wait_until([&] { return status_of(state) == SIMCONNECT_STATUS_WAITING_DATA; }));
    EXPECT_TRUE(logged("Open|ZARV Gauges|0|0|0|0|h2"));
    EXPECT_EQ(read(state, &SimConnectShared::exception_count), 0u);
    EXPECT_FALSE(read(state, &SimConnectShared::last_exception).has_value());
    EXPECT_EQ(read(state, &SimConnectShared::data_count), 0u);
    EXPECT_EQ(read(state, &SimConnectShared::missing), all_rows_but({}));
    EXPECT_FALSE(snapshot_of(state).has_value()) << "the old flight is not the new connection's";
    EXPECT_TRUE(read(state, &SimConnectShared::raw_values).empty());
    EXPECT_EQ(simvar_definitions("h2").size(), MSFS_SIMVAR_COUNT);

    // The new connection no longer sends the altimeter setting: it must not linger from the old one.
    fake().clear_values();
    set_key_values(150.0);
    fake().set_streaming(1);
    // The new airspeed differs from the old 100, so reaching 150 proves the snapshot comes from
    // the second connection.
    ASSERT_TRUE(wait_until([&] { return snapshot_of(state) && snapshot_of(state)->ias_kt == 150.0; }));
    EXPECT_DOUBLE_EQ(snapshot_of(state)->baro_inhg, 0.0);
    EXPECT_EQ(read(state, &SimConnectShared::missing), all_rows_but({0, 1, 2, 3, 6, 7}));
    EXPECT_EQ(status_of(state), SIMCONNECT_STATUS_CONNECTED);
    // Data is still streaming, so the data time-out would not end this pass; the QUIT does.
    fake().queue(record(sc::RECV_ID_QUIT, 12));
}

// What the display makes of the link across a quit and a reconnect whose data never completes:
// the old flight only for the grace while no connection is up, then the waiting caption, then
// no simulator. Never the old flight under a new connection's "connected".
TEST_F(Link, ANewConnectionWithoutCompleteDataShowsNoneOfTheOldFlight) {
    SimConnectTimings t = quick_timings();
    // Half a second without a connection gives time to look at the stale frame, and the 800 ms
    // limit then ends the second connection, whose data stays incomplete.
    t.reconnect_wait = milliseconds(500);
    t.first_data_timeout = milliseconds(800);
    SimConnectShared state;
    XPlaneShared xplane;
    SourceSelector sel;
    // Uses one selector for all frames and an X-Plane record that nothing fills, so whatever is
    // shown can come only from the SimConnect state.
    auto frame = [&] { return choose_frame_source(sel, xplane, state, false, 0.0, std::chrono::steady_clock::now()); };
    PassRunner runner(state, fake_config(t), 2);

    set_key_values(100.0);
    fake().set_value("INDICATED ALTITUDE", 5500.0);
    fake().set_streaming(1);
    ASSERT_TRUE(wait_until([&] { return frame().display_case == DisplayCase::Live; }));
    EXPECT_DOUBLE_EQ(frame().values.altitude_ft, 5500.0);

    // The next simulator sits in its menus: an altitude, but no airspeed.
    fake().clear_values();
    set_key_values(100.0);
    // Without the airspeed a key row stays empty, so the second connection receives data but
    // publishes no snapshot.
    fake().remove_value("AIRSPEED INDICATED");
    fake().set_value("INDICATED ALTITUDE", 9000.0);
    fake().queue(record(sc::RECV_ID_QUIT, 12));
    ASSERT_TRUE(wait_until([&] { return status_of(state) == SIMCONNECT_STATUS_EXITED; }));
    const FrameSource between = frame();
    EXPECT_EQ(between.display_case, DisplayCase::Stale) << "the grace keeps the last values";
    EXPECT_DOUBLE_EQ(between.values.altitude_ft, 5500.0);

    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::data_count) > 20; }));
    // Two frames 100 ms apart show that the waiting display holds and does not fall back to the
    // old values.
    for (int i = 0; i < 2; ++i) {
        const FrameSource f = frame();
        EXPECT_EQ(f.display_case, DisplayCase::Waiting);
        EXPECT_FALSE(f.showing_live);
        EXPECT_EQ(f.title, std::string("ZARV Gauges - ") + SIMCONNECT_STATUS_WAITING_DATA);
        EXPECT_EQ(f.caption, std::optional<std::string>("MSFS CONNECTED - WAITING DATA"));
        EXPECT_NE(f.values.altitude_ft, 5500.0);
        std::this_thread::sleep_for(milliseconds(100));
    }

    // The first-data time-out ends that connection too: nothing of either flight is shown.
    runner.join();
    const FrameSource after = frame();
    // The second connection never had a snapshot, so its end leads straight to no simulator and
    // not to another stale period.
    EXPECT_EQ(after.display_case, DisplayCase::NoSim);
    EXPECT_EQ(after.caption, std::optional<std::string>("NO SIM"));
    EXPECT_EQ(after.title, std::string("ZARV Gauges - 未连接 MSFS/X-Plane：") + SIMCONNECT_STATUS_EXITED);
}

// A knob turn while no connection is up (the display still shows the last values, inside the
// grace) reaches the simulator through the next connection once that is set up, if it comes
// within the grace; after that it is dropped, and counted so that the display gives the bug
// back to the simulator.
TEST_F(Link, AKnobCommandBetweenConnectionsGoesToTheNextOneWithinTheGrace) {
    struct Case {
        const char* what;
        milliseconds reconnect_wait;
        milliseconds grace;
        bool sent;
    };
    // The command is queued just after the first connection ends. In the first case the next one
    // opens about 100 ms later, well inside 3000 ms; in the second it takes 700 ms, past the 300
    // ms grace.
    const Case cases[] = {
        {"next connection within the grace", milliseconds(100), milliseconds(3000), true},
        {"next connection after the grace", milliseconds(700), milliseconds(300), false},
    };
    for (const Case& c : cases) {
        fake().reset();
        SimConnectTimings t = quick_timings();
        t.reconnect_wait = c.reconnect_wait;
        t.command_grace = c.grace;
        SimConnectShared state;
        PassRunner runner(state, fake_config(t), 2);
        set_key_values(100.0);
        fake().set_value("AUTOPILOT HEADING LOCK DIR:1", 270.0);
        fake().set_streaming(1);
        ASSERT_TRUE(wait_until([&] { return snapshot_of(state).has_value(); })) << c.what;
        fake().queue(record(sc::RECV_ID_QUIT, 12));
        ASSERT_TRUE(wait_until([&] { return status_of(state) == SIMCONNECT_STATUS_EXITED; })) << c.what;

        // The numbers fit together: the simulator's bug stands at 270, and 19 degrees to the left
        // gives 251.
        simconnect_queue_heading_command(state, 251.0, -19.0);
        ASSERT_TRUE(wait_until([&] {
            return !fake().calls_starting("Open|ZARV Gauges|0|0|0|0|h2").empty() &&
                   status_of(state) == SIMCONNECT_STATUS_CONNECTED;
        })) << c.what << ": no data on a second connection";
        // Event 9001 is the one mapped to HEADING_BUG_SET, here carrying 251 on the second handle.
        const std::string set = "TransmitClientEvent|h2|0|9001|251|1|0";
        if (c.sent) {
            ASSERT_TRUE(wait_until([&] { return !fake().calls_starting(set).empty(); })) << c.what;
            const auto calls = fake().calls();
            const auto first_set = std::find(calls.begin(), calls.end(), set);
            // Searches backwards for the request of the last row, id 170. The base() of that
            // reverse iterator points one past the request, so a set event placed later in the log
            // was sent after all rows were requested.
            const auto last_request = std::find(calls.rbegin(), calls.rend(),
                                                "RequestDataOnSimObject|h2|170|170|0|3|0|0|0|0");
            ASSERT_NE(last_request, calls.rend()) << c.what;
            EXPECT_GT(first_set, last_request.base()) << c.what << ": sent before the connection was set up";
            // The delta of -19 is sent as 19 single decrements through event 9003.
            EXPECT_EQ(fake().calls_starting("TransmitClientEvent|h2|0|9003|1|1|0").size(), 19u) << c.what;
            EXPECT_EQ(read(state, &SimConnectShared::dropped_commands), 0u) << c.what;
        } else {
            // An absence cannot be waited for, so this gives a late command time to show up before
            // the log is checked.
            std::this_thread::sleep_for(milliseconds(300));
            EXPECT_TRUE(fake().calls_starting("TransmitClientEvent|").empty()) << c.what;
            EXPECT_TRUE(fake().calls_starting("SetDataOnSimObject|").empty()) << c.what;
            EXPECT_EQ(simconnect_dropped_commands(state), 1u) << c.what;
        }
        // The queue is empty in both cases: a command that is too old is removed as well, not kept
        // for a later connection.
        EXPECT_TRUE(read(state, &SimConnectShared::pending_command).empty()) << c.what;
        // Ends the second pass, which would otherwise go on while data streams. The runner then
        // goes away with this iteration, before the next one resets the fake.
        fake().queue(record(sc::RECV_ID_QUIT, 12));
    }
}

// Records that are not usable SimVar data are passed over; refused definitions are counted and
// their rows stay missing.
TEST_F(Link, OnlyWellFormedDataCountsAndRefusedRowsStayMissing) {
    // Set before the runner starts, because definitions are added as soon as the connection opens.
    // The refused variable is row 24, so no request with id 124 may follow.
    fake().refuse_definition("NAV GSI:2");
    SimConnectShared state;
    PassRunner runner(state, fake_config());
    ASSERT_TRUE(wait_until([&] { return status_of(state) == SIMCONNECT_STATUS_WAITING_DATA; }));
    EXPECT_EQ(read(state, &SimConnectShared::add_fail_count), 1u);
    EXPECT_TRUE(fake().calls_starting("RequestDataOnSimObject|h1|124|").empty());
    EXPECT_EQ(fake().calls_starting("RequestDataOnSimObject|").size(), MSFS_SIMVAR_COUNT - 1);

    // These are the key rows except row 6, the heading indicator, so five records count and
    // nothing is published yet.
    for (const std::uint32_t row : {0u, 1u, 2u, 3u, 7u}) fake().queue(data_record(100 + row, 1.0));
    fake().queue(data_record(106, 45.0, 47));  // one byte short
    // Ids 99 and 171 lie just outside the range 100 to 170 on either side.
    fake().queue(data_record(99, 45.0));
    fake().queue(data_record(171, 45.0));
    fake().queue(record(sc::RECV_ID_CLIENT_DATA, 64));
    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::data_count) == 5; }));
    // The unusable records were queued behind the five good ones; the pause lets the link reach
    // them, so one wrongly accepted would raise the count.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(read(state, &SimConnectShared::data_count), 5u);
    EXPECT_FALSE(snapshot_of(state).has_value()) << "the heading indicator has not arrived";

    // The same id and value as the short record, now at full length, completes the key rows and
    // publishes the snapshot.
    fake().queue(data_record(106, 45.0));
    ASSERT_TRUE(wait_until([&] { return snapshot_of(state).has_value(); }));
    EXPECT_DOUBLE_EQ(snapshot_of(state)->heading_deg, 45.0);
    EXPECT_EQ(read(state, &SimConnectShared::missing), all_rows_but({0, 1, 2, 3, 6, 7}));
    fake().queue(record(sc::RECV_ID_QUIT, 12));
}

// Without the heading indicator nothing is published however much else arrives, and the
// connection is given up after the first-data time-out.
TEST_F(Link, GivesUpWhenTheKeyRowsNeverComplete) {
    SimConnectTimings t = quick_timings();
    t.first_data_timeout = milliseconds(300);
    SimConnectShared state;
    const auto start = std::chrono::steady_clock::now();
    {
        PassRunner runner(state, fake_config(t));
        set_key_values(100.0);
        // Removed before streaming is switched on, so the heading never goes out, not even once.
        fake().remove_value("HEADING INDICATOR");
        fake().set_streaming(1);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
    EXPECT_FALSE(snapshot_of(state).has_value());
    // More than five records arrived, so the connection was given up for lack of a key row and not
    // because the data was silent.
    EXPECT_GT(read(state, &SimConnectShared::data_count), 5u);
    EXPECT_EQ(status_of(state), SIMCONNECT_STATUS_EXITED);
    EXPECT_EQ(fake().calls().back(), "Close|h1");
}

}  // namespace
}  // namespace zarv
