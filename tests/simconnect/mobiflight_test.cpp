/*
 * Checks the MobiFlight side of the SimConnect link at three levels: plain functions get tables of
 * values, a running link is compared with the call log of a fake library, and the installer step
 * goes through start_simconnect_link. The fake is shared by the tests, and its log lines are
 * compared as whole text, so a changed order or number of calls fails as surely as a changed
 * argument. The link works on its own while a test watches it, so tests first wait for a state
 * field or a log line. Settings on the fake must be in place before the link starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "fake_library.h"
#include "simconnect/mobiflight.h"

namespace zarv {
namespace {

using namespace zarv::testing;
using std::chrono::milliseconds;

// ---- the texts and numbers sent ----

TEST(MobiflightBlock, TextThenZerosWithRoomForTheTerminator) {
    struct Case {
        std::string text;
        std::size_t kept;
    };
    // The limit is 1,023 bytes of text: a text of exactly that length is kept whole, and one of
    // 1,500 loses its last 477 bytes, so that a zero still follows the text.
    for (const Case& c : {Case{"MF.Ping", 7}, Case{"", 0}, Case{std::string(1023, 'a'), 1023},
                          Case{std::string(1500, 'b'), 1023}}) {
        const MobiflightBlock block = mobiflight_command_block(c.text);
        EXPECT_EQ(std::string(block.begin(), block.begin() + c.kept), c.text.substr(0, c.kept)) << c.text.size();
        // Everything behind the text must be zero, not just the first byte, or leftovers of a
        // longer command could reach the receiver. For the empty text this covers the whole block.
        EXPECT_TRUE(std::all_of(block.begin() + c.kept, block.end(), [](unsigned char b) { return b == 0; }))
            << c.text.size();
    }
}

TEST(HeadingBugValues, CalculatorCodeStepsAndEventData) {
    EXPECT_EQ(heading_bug_set_command(123.0), "MF.SimVars.Set.123.0 (>K:HEADING_BUG_SET)");
    // The command text is rounded to one decimal and not wrapped afterwards, so 359.96 becomes
    // 360.0 and not 0.0. The next value, 7.25, is exact in binary and lies midway between two
    // results; it goes to the even digit, 7.2.
    EXPECT_EQ(heading_bug_set_command(359.96), "MF.SimVars.Set.360.0 (>K:HEADING_BUG_SET)");
    EXPECT_EQ(heading_bug_set_command(7.25), "MF.SimVars.Set.7.2 (>K:HEADING_BUG_SET)");

    struct Steps {
        double delta;
        int steps;
    };
    // Halves round away from zero, so 2.5 gives 3 and -0.5 gives -1, while 0.49 gives no step at
    // all. The result is held within -40 to 40, also for infinite input, and a NaN counts as no
    // movement.
    for (const Steps c : {Steps{55, 40}, Steps{-55, -40}, Steps{-3, -3}, Steps{0, 0}, Steps{0.49, 0}, Steps{-0.49, 0},
                          Steps{0.5, 1}, Steps{-0.5, -1}, Steps{2.5, 3}, Steps{std::nan(""), 0}, Steps{1e300, 40},
                          Steps{-INFINITY, -40}}) {
        EXPECT_EQ(knob_event_steps(c.delta), c.steps) << c.delta;
    }

    struct Data {
        double heading;
        sc::DWORD data;
    };
    // The event takes whole degrees from 0 to 359, so wrapping comes after rounding: 359.6 rounds
    // to 360 and becomes 0. A negative heading gives 0 and is not wrapped to 357. 725 loses two
    // full turns and leaves 5. 1e12 is first held at the largest DWORD, whose remainder by 360 is
    // 255; converting it directly would be undefined in C++.
    for (const Data c : {Data{359.6, 0}, Data{359.4, 359}, Data{359.96, 0}, Data{123.4, 123}, Data{180.5, 181},
                         Data{0.0, 0}, Data{-3.0, 0}, Data{725.0, 5}, Data{1e12, 4294967295u % 360}}) {
        EXPECT_EQ(heading_bug_event_data(c.heading), c.data) << c.heading;
    }
}

TEST(MobiflightPong, FoundOnlyInTheAreaBytes) {
    const std::string pong = "MF.Pong";
    struct Case {
        const char* what;
        std::vector<unsigned char> record;
        bool pong;
    };
    // The marker is searched as raw bytes, so invalid UTF-8 or zeros in front of it must not end
    // the search. The last two cases fix the far edge: with 1,017 spaces the seven marker bytes
    // fill the area exactly, with 1,018 the final "g" falls outside and the marker no longer
    // counts.
    const Case cases[] = {
        {"bare", client_data_record(pong), true},
        {"among other text", client_data_record("ok MF.Pong, client ZARVG"), true},
        {"after bytes that are not UTF-8", client_data_record("\xC3\xFF\x80" + pong), true},
        {"after zeros", client_data_record(std::string(100, '\0') + pong), true},
        {"only the header and the area's place", client_data_record(""), false},
        {"cut inside the marker", client_data_record("MF.Pon"), false},
        {"other answer", client_data_record("MF.Pang"), false},
        {"ending the area's 1,024 bytes", client_data_record(std::string(1024 - 7, ' ') + pong), true},
        {"beyond the area's 1,024 bytes", client_data_record(std::string(1024 - 6, ' ') + pong), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client_data_has_pong(c.record.data(), c.record.size()), c.pong) << c.what;
    }
    // The record's size is what counts, not what lies behind it in memory.
    const auto r = client_data_record(pong);
    // The area's bytes begin at offset 40. A size of 46 leaves six of the seven marker bytes, and
    // a size of 40 leaves none, although the full marker is present in the vector both times.
    EXPECT_FALSE(client_data_has_pong(r.data(), 40 + 6));
    EXPECT_FALSE(client_data_has_pong(r.data(), 40));
}

// ---- against our own SimConnect library ----

std::vector<std::string> client_data_calls(std::size_t from = 0) {
    // Keeps the log order, so a comparison with the result also checks the sequence across the
    // different functions. Other calls in between are dropped.
    std::vector<std::string> out;
    const auto all = fake().calls();
    for (std::size_t i = from; i < all.size(); ++i) {
        for (const char* p : {"MapClientDataNameToID|", "CreateClientData|", "AddToClientDataDefinition|",
                              "RequestClientData|", "SetClientData|"}) {
            // rfind with position 0 tests only the start of the line. The bar that ends each
            // prefix keeps a function with a longer name from matching.
            if (all[i].rfind(p, 0) == 0) out.push_back(all[i]);
        }
    }
    return out;
}

std::string sent(int area, const std::string& text) {
    // Fixed to the first connection's handle h1 and to definition 10 with its full 1,024 bytes.
    // The closing "zeros" is part of the compared line, so a send with leftovers behind the text
    // would not match.
    return "SetClientData|h1|" + std::to_string(area) + "|10|0|0|1024|" + text + "|zeros";
}

// Indices of the log lines equal to `line`, from `from` on.
std::vector<std::size_t> lines_equal(const std::string& line, std::size_t from = 0) {
    std::vector<std::size_t> out;
    const auto all = fake().calls();
    for (std::size_t i = from; i < all.size(); ++i) {
        // The index counts from the start of the whole log, not from `from`, so it can be used
        // directly with call_ms and with a full copy of the log.
        if (all[i] == line) out.push_back(i);
    }
    return out;
}

// Long enough that no data time-out ends a test's connection.
SimConnectTimings mobiflight_timings() {
    // The other timings stay quick; tests that depend on a certain interval overwrite it on the
    // returned copy.
    SimConnectTimings t = quick_timings();
    t.first_data_timeout = milliseconds(60000);
    return t;
}

// Gives each test a fresh fake and, through connect(), a link whose set-up is finished. Tests that
// need several links or another number of passes make their own state and runner and leave runner_
// empty.
class Mobiflight : public ::testing::Test {
protected:
    void SetUp() override { fake().reset(); }
    void TearDown() override {
        // The quit record, a bare 12-byte header, is queued before the runner is destroyed, so the
        // pass has something to end on instead of waiting for the long data time-out.
        fake().queue(record(sc::RECV_ID_QUIT, 12));
        runner_.reset();
    }
    // Starts one pass and waits until the connection is set up.
    SimConnectShared& connect(SimConnectTimings t = mobiflight_timings()) {
        runner_ = std::make_unique<PassRunner>(state_, fake_config(t));
        // EXPECT and not ASSERT, because a googletest ASSERT can't be used in a function that
        // returns a value; after a failed wait the test therefore goes on. Callers rely on the
        // status coming last: once it is seen, the set-up calls are in the log.
        EXPECT_TRUE(wait_until([&] { return read(state_, &SimConnectShared::status) == SIMCONNECT_STATUS_WAITING_DATA; }));
        return state_;
    }
    // Declared before runner_, so it is destroyed after the runner that was given it.
    SimConnectShared state_;
    std::unique_ptr<PassRunner> runner_;
};

// What the registration sends depends on which of the program's own areas map.
TEST_F(Mobiflight, RegistersOnTheOwnChannelWhenItMaps) {
    // Common to all three cases: the client is added over the shared command area 1 before the
    // first of its own names is mapped. The dummy command goes out ahead of the add command.
    const std::vector<std::string> shared_setup = {
        "MapClientDataNameToID|h1|MobiFlight.Command|1",
        "MapClientDataNameToID|h1|MobiFlight.Response|2",
        "CreateClientData|h1|1|1024|0",
        "CreateClientData|h1|2|1024|0",
        "AddToClientDataDefinition|h1|10|0|1024|0|4294967295",
        sent(1, "MF.DummyCmd"),
        sent(1, "MF.Clients.Add.ZARVG"),
        "MapClientDataNameToID|h1|ZARVG.Command|3",
    };
    // Both response areas are requested in every case, with request 10 for area 4 and request 11
    // for area 2, even when one of the program's own names was refused.
    const std::vector<std::string> requests = {
        "RequestClientData|h1|4|10|10|5|0|0|0|0",
        "RequestClientData|h1|2|11|10|5|0|0|0|0",
    };
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // A null `refused` lets all names map. `sent` counts the SetClientData calls alone: two in the
    // shared set-up, plus three with the own channel or two without it.
    struct Case {
        const char* refused;
        std::vector<std::string> calls;
        const char* label;
        std::uint64_t sent;
    };
    // The own channel needs its names as a whole. All are mapped before any of its areas is
    // created, and the first refusal stops the rest: without ZARVG.Response the LVars name isn't
    // even tried, and without ZARVG.LVars none of the three areas is created. The dummy and the
    // ping then go to area 1 alone, and the label shrinks to DEF.
    const Case cases[] = {
        {nullptr,
         join({shared_setup,
               {"MapClientDataNameToID|h1|ZARVG.Response|4", "MapClientDataNameToID|h1|ZARVG.LVars|5",
                "CreateClientData|h1|3|1024|0", "CreateClientData|h1|4|1024|0", "CreateClientData|h1|5|4096|0"},
               requests,
               {sent(3, "MF.DummyCmd"), sent(3, "MF.Ping"), sent(1, "MF.Ping")}}),
         "ZARVG+DEF", 5},
        {"ZARVG.Response",
         join({shared_setup, {"MapClientDataNameToID|h1|ZARVG.Response|4"}, requests,
               {sent(1, "MF.DummyCmd"), sent(1, "MF.Ping")}}),
         "DEF", 4},
        {"ZARVG.LVars",
         join({shared_setup, {"MapClientDataNameToID|h1|ZARVG.Response|4", "MapClientDataNameToID|h1|ZARVG.LVars|5"},
               requests, {sent(1, "MF.DummyCmd"), sent(1, "MF.Ping")}}),
         "DEF", 4},
    };
    for (const Case& c : cases) {
        fake().reset();
        // Set after the reset and before the runner starts, since the names are mapped while the
        // connection is being set up.
        if (c.refused) fake().refuse_client_data_name(c.refused);
        SimConnectShared state;
        {
            PassRunner runner(state, fake_config(mobiflight_timings()));
            ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::status) == SIMCONNECT_STATUS_WAITING_DATA; }));
            EXPECT_EQ(client_data_calls(), c.calls) << (c.refused ? c.refused : "all map");
            EXPECT_EQ(read(state, &SimConnectShared::channel_label), c.label);
            EXPECT_EQ(read(state, &SimConnectShared::sent_count), c.sent);
            // The whole sequence counts as one registration, whichever channel it ends on. Sending
            // a ping doesn't make the module alive; that takes an answer.
            EXPECT_EQ(read(state, &SimConnectShared::register_count), 1u);
            EXPECT_EQ(read(state, &SimConnectShared::last_command), "MF.Ping");
            EXPECT_FALSE(read(state, &SimConnectShared::mobiflight_alive));
            fake().queue(record(sc::RECV_ID_QUIT, 12));
        }
    }
}

// The heading-bug variables are defined first, then the module is registered, then the SimVars.
TEST_F(Mobiflight, HeadingBugVariablesAreDefinedBeforeRegistrationAndSimVars) {
    connect();
    const auto all = fake().calls();
    std::vector<std::string> defs;
    // The two "first" indices start past the end of the log so that std::min keeps the earliest
    // match, while the "last" one is simply overwritten by each later match.
    std::size_t last_bug_def = 0, first_client_data = all.size(), first_simvar = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The prefix stops after the first digit of the definition number: 2 picks the heading-bug
        // variables, numbered from 200, and 1 picks the SimVars.
        if (all[i].rfind("AddToDataDefinition|h1|2", 0) == 0) {
            defs.push_back(all[i]);
            last_bug_def = i;
        }
        if (all[i].rfind("MapClientDataNameToID|", 0) == 0) first_client_data = std::min(first_client_data, i);
        if (all[i].rfind("AddToDataDefinition|h1|1", 0) == 0) first_simvar = std::min(first_simvar, i);
    }
    // Must stop the test on a mismatch, because the loop below indexes defs up to this count.
    ASSERT_EQ(defs.size(), HEADING_BUG_VAR_COUNT);
    for (std::size_t i = 0; i < HEADING_BUG_VAR_COUNT; ++i) {
        EXPECT_EQ(defs[i], "AddToDataDefinition|h1|" + std::to_string(200 + i) + "|" + HEADING_BUG_VARS[i].name + "|" +
                               HEADING_BUG_VARS[i].unit + "|4|0|4294967295");
    }
    // Pins the table position as well as the name: index 8 is definition 208, one of the numbers
    // the knob test writes out.
    EXPECT_EQ(HEADING_BUG_VARS[8].name, std::string("L:heading_bug"));
    EXPECT_LT(last_bug_def, first_client_data);
    EXPECT_LT(first_client_data, first_simvar);
}

TEST_F(Mobiflight, SendResultIsKeptForDiagnostics) {
    // Has to precede connect(), since the sends being refused are those of the registration
    // itself, five when all names map.
    fake().set_client_data_result(sc::E_FAIL);
    SimConnectShared& state = connect();
    EXPECT_EQ(read(state, &SimConnectShared::last_hresult), sc::E_FAIL);
    EXPECT_EQ(read(state, &SimConnectShared::sent_count), 5u) << "a refused send is still counted, not retried";
}

// Without answers the link registers again, never more often than the interval allows; a pong makes
// MobiFlight alive and turns re-registration into pings until the pongs stop.
TEST_F(Mobiflight, KeepAliveRegistersAgainUntilAPongThenPings) {
    SimConnectTimings t = mobiflight_timings();
    t.reregister_interval = milliseconds(150);
    t.ping_interval = milliseconds(100);
    t.pong_timeout = milliseconds(1500);
    SimConnectShared& state = connect(t);
    const std::string add = sent(1, "MF.Clients.Add.ZARVG");

    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::register_count) >= 3; }));
    const auto adds = lines_equal(add);
    ASSERT_GE(adds.size(), 3u);
    for (std::size_t i = 1; i < adds.size(); ++i) {
        // Compares neighbouring registrations, including the first one made at set-up. One
        // millisecond is allowed for the rounding of the time stamps.
        EXPECT_GT(fake().call_ms(adds[i]) - fake().call_ms(adds[i - 1]), 150.0 - 1.0) << i;
    }
    // Each re-registration: dummy and add on the shared channel, then a ping on both.
    const auto all = fake().calls();
    // adds[1] is the first repeat, as adds[0] belongs to the set-up. The check keeps the two
    // indices behind it inside the log.
    ASSERT_LT(adds[1] + 2, all.size());
    EXPECT_EQ(all[adds[1] - 1], sent(1, "MF.DummyCmd"));
    EXPECT_EQ(all[adds[1] + 1], sent(3, "MF.Ping"));
    EXPECT_EQ(all[adds[1] + 2], sent(1, "MF.Ping"));
    EXPECT_FALSE(read(state, &SimConnectShared::mobiflight_alive));
    EXPECT_EQ(read(state, &SimConnectShared::last_command), "MF.Ping");

    // A record of just 40 bytes has no area bytes at all. It is queued ahead of the real answer,
    // and the count of one below shows that it wasn't taken for a pong.
    fake().queue(record(sc::RECV_ID_CLIENT_DATA, 40));
    fake().queue(client_data_record("ZARVG: MF.Pong"));
    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::mobiflight_alive); }));
    EXPECT_EQ(read(state, &SimConnectShared::pong_count), 1u);
    const std::uint64_t registrations = read(state, &SimConnectShared::register_count);
    // Marks the log position from which the pinging phase is judged; the registrations before it
    // would otherwise spoil the checks for empty results.
    const std::size_t after_pong = fake().calls().size();

    // Pings on the program's own channel only, no registration while the pong is fresh.
    ASSERT_TRUE(wait_until([&] { return lines_equal(sent(3, "MF.Ping"), after_pong).size() >= 3; }));
    EXPECT_TRUE(lines_equal(add, after_pong).empty());
    EXPECT_TRUE(lines_equal(sent(1, "MF.Ping"), after_pong).empty());
    EXPECT_EQ(read(state, &SimConnectShared::register_count), registrations);
    EXPECT_TRUE(read(state, &SimConnectShared::mobiflight_alive));

    // The pongs stop: after the time-out the link registers again and MobiFlight counts as gone.
    ASSERT_TRUE(wait_until([&] { return !lines_equal(add, after_pong).empty(); }));
    // The call just before the mark stands in for the pong's arrival. It may have been logged
    // slightly after the pong, which shortens the measured gap, hence the 50 ms of tolerance.
    EXPECT_GT(fake().call_ms(lines_equal(add, after_pong)[0]) - fake().call_ms(after_pong - 1), 1500.0 - 50.0);
    // Waited for separately, because the log line and the state field need not change at the same
    // moment. The time-out clears the alive flag but leaves the pong count as it was.
    ASSERT_TRUE(wait_until([&] { return !read(state, &SimConnectShared::mobiflight_alive); }));
    EXPECT_EQ(read(state, &SimConnectShared::pong_count), 1u);
}

// A pong on the shared response area counts as well, and the count restarts with a new connection.
TEST_F(Mobiflight, PongCountIsPerConnection) {
    SimConnectTimings t = mobiflight_timings();
    // Short on purpose: no simulator data is ever queued, so the first connection ends by this
    // time-out and the second of the two passes opens h2. The pongs don't count as that data.
    t.first_data_timeout = milliseconds(400);
    SimConnectShared state;
    PassRunner runner(state, fake_config(t), 2);
    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::status) == SIMCONNECT_STATUS_WAITING_DATA; }));
    fake().queue(client_data_record("MF.Pong"));
    fake().queue(client_data_record("MF.Pong"));
    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::pong_count) == 2; }));
    EXPECT_TRUE(read(state, &SimConnectShared::mobiflight_alive));
    // The new Open line must be seen before the status is read again, since the first connection
    // already had the same status and the next wait could end too early.
    ASSERT_TRUE(wait_until([] { return !fake().calls_starting("Open|ZARV Gauges|0|0|0|0|h2").empty(); }));
    ASSERT_TRUE(wait_until([&] { return read(state, &SimConnectShared::status) == SIMCONNECT_STATUS_WAITING_DATA; }));
    EXPECT_EQ(read(state, &SimConnectShared::pong_count), 0u);
    EXPECT_FALSE(read(state, &SimConnectShared::mobiflight_alive));
    // Written out because sent() is tied to h1. A prefix is enough here, so the closing part of
    // the line is left off.
    EXPECT_EQ(fake().calls_starting("SetClientData|h2|1|10|0|0|1024|MF.Clients.Add.ZARVG").size(), 1u);
}

// One knob command: the relative steps, then an absolute set at once and seven more, spaced.
TEST_F(Mobiflight, KnobCommandStepsThenSetsTheBugEightTimes) {
    SimConnectTimings t = mobiflight_timings();
    t.bug_repeat_interval = milliseconds(60);
    // One variable is refused so that the test also shows that a set skips it and still writes the
    // others.
    fake().refuse_definition("L:HSI_hdg_bug");
    SimConnectShared& state = connect(t);

    struct Case {
        double heading;
        double delta;
        const char* code;
        sc::DWORD event;
        std::size_t events;
        sc::DWORD data;
    };
    // The 55 is cut to 40 step events, and -3 gives three of event 9003. A delta of 0.4 rounds to
    // no step, yet the absolute set still goes out, so that case's event number is unused. Its
    // heading of -0.04 wraps to 359.96, which reads 360.0 in the command and 0 in the event.
    for (const Case c : {Case{123.0, 55.0, "123.0", 9002, 40, 123}, Case{270.0, -3.0, "270.0", 9003, 3, 270},
                         Case{-0.04, 0.4, "360.0", 0, 0, 0}, Case{90.0, -0.5, "90.0", 9003, 1, 90}}) {
        const std::string what = std::to_string(c.heading) + " " + std::to_string(c.delta);
        const std::string command = std::string("MF.SimVars.Set.") + c.code + " (>K:HEADING_BUG_SET)";
        // Taken before the command is queued, so that lines of the earlier cases on the same
        // connection aren't counted.
        const std::size_t from = fake().calls().size();
        simconnect_queue_heading_command(state, c.heading, c.delta);
        ASSERT_TRUE(wait_until([&] { return lines_equal(sent(3, command), from).size() == 8; })) << what;
        // Five repeat intervals of 60 ms, long enough for a ninth set to appear if the repeats
        // didn't stop.
        std::this_thread::sleep_for(milliseconds(300));
        const auto sets = lines_equal(sent(3, command), from);
        EXPECT_EQ(sets.size(), 8u) << what << ": no more than seven repeats";
        for (std::size_t i = 1; i < sets.size(); ++i) {
            EXPECT_GE(fake().call_ms(sets[i]) - fake().call_ms(sets[i - 1]), 60.0 - 1.0) << what << " repeat " << i;
        }

        const auto all = fake().calls();
        std::vector<std::string> steps;
        // Stops at the first absolute set, so the steps must all come before it. The set's own
        // event 9001 lies behind that point and can't mix in.
        for (std::size_t i = from; i < sets[0]; ++i) {
            if (all[i].rfind("TransmitClientEvent|", 0) == 0) steps.push_back(all[i]);
        }
        const std::string step = "TransmitClientEvent|h1|0|" + std::to_string(c.event) + "|1|1|0";
        EXPECT_EQ(steps, std::vector<std::string>(c.events, step)) << what;

        // Every set: the code and a dummy on both channels, the accepted variables, the event.
        std::vector<std::string> one_set(all.begin() + sets[0], all.begin() + sets[0] + 4);
        EXPECT_EQ(one_set, (std::vector<std::string>{sent(3, command), sent(3, "MF.DummyCmd"), sent(1, command),
                                                     sent(1, "MF.DummyCmd")}))
            << what;
        // The variables get the wrapped but unrounded heading: -0.04 + 360 gives 359.96, and %g
        // prints it with up to six significant digits, like the log.
        const double h = std::fmod(c.heading + 360.0, 360.0);
        char value[32];
        std::snprintf(value, sizeof value, "%g", h);
        std::vector<std::string> expected_vars;
        // 206 is absent because it is the definition refused above.
        for (int def : {200, 201, 202, 203, 204, 205, 207, 208}) {
            expected_vars.push_back("SetDataOnSimObject|h1|" + std::to_string(def) + "|0|0|1|8|" + value);
        }
        EXPECT_EQ(std::vector<std::string>(all.begin() + sets[0] + 4, all.begin() + sets[0] + 12), expected_vars) << what;
        EXPECT_EQ(all[sets[0] + 12], "TransmitClientEvent|h1|0|9001|" + std::to_string(c.data) + "|1|0") << what;
        // Shows that the repeats carry the event too, not just the command texts: once for the
        // first set and once for each of the seven repeats.
        EXPECT_EQ(lines_equal(all[sets[0] + 12], from).size(), 8u) << what;
        EXPECT_EQ(read(state, &SimConnectShared::last_command), "MF.DummyCmd") << what;
    }
}

// A newer command replaces the repeats of the older one and starts the count of seven again.
TEST_F(Mobiflight, NewCommandRestartsTheRepeats) {
    SimConnectTimings t = mobiflight_timings();
    t.bug_repeat_interval = milliseconds(80);
    SimConnectShared& state = connect(t);
    const std::string first = sent(3, "MF.SimVars.Set.10.0 (>K:HEADING_BUG_SET)");
    const std::string second = sent(3, "MF.SimVars.Set.20.0 (>K:HEADING_BUG_SET)");
    simconnect_queue_heading_command(state, 10.0, 1.0);
    // Waits for a second set so that the new command arrives in the middle of the old one's
    // repeats, with up to six still due.
    ASSERT_TRUE(wait_until([&] { return lines_equal(first).size() >= 2; }));
    simconnect_queue_heading_command(state, 20.0, 1.0);
    ASSERT_TRUE(wait_until([&] { return lines_equal(second).size() == 8; }));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(lines_equal(second).size(), 8u);
    EXPECT_LT(lines_equal(first).size(), 8u);
    // Log order settles it: the last set of 10.0 must lie before the first set of 20.0, otherwise
    // the bug would jump back.
    EXPECT_LT(lines_equal(first).back(), lines_equal(second).front()) << "no set of the old heading after the new one";
}

// The installer runs on the calling thread before the link starts, and its message is kept.
TEST(StartLinkInstaller, RunsFirstAndItsMessageIsStored) {
    // The flags are held by shared_ptr because the link's thread outlives this test and keeps the
    // candidates function. Two of them start with the failing value, so an installer that never
    // ran can't pass the checks.
    auto searched = std::make_shared<std::atomic<bool>>(false);
    auto searched_before_install = std::make_shared<std::atomic<bool>>(true);
    SimConnectLinkConfig config;
    // After one failed search the link waits an hour, so it doesn't search again while the test
    // runs.
    config.timings.not_found_retry = std::chrono::hours(1);
    config.candidates = [searched] {
        searched->store(true);
        return std::vector<std::string>{native_path("/nonexistent/SimConnect.dll")};
    };
    const std::thread::id caller = std::this_thread::get_id();
    auto on_caller = std::make_shared<std::atomic<bool>>(false);
    config.installer = [=] {
        searched_before_install->store(searched->load());
        on_caller->store(std::this_thread::get_id() == caller);
        return std::string("MSFS 2020 桥模块已安装，请重启模拟器一次后航向游标滚轮同步座舱");
    };
    const auto state = start_simconnect_link(config);
    EXPECT_TRUE(on_caller->load());
    EXPECT_FALSE(searched_before_install->load());
    // Can be read without waiting, because the installer has finished on this thread by the time
    // the start function returns. The text isn't ASCII, so this also checks that its bytes are
    // kept unchanged.
    EXPECT_EQ(read(*state, &SimConnectShared::installer_message),
              "MSFS 2020 桥模块已安装，请重启模拟器一次后航向游标滚轮同步座舱");
    ASSERT_TRUE(wait_until([&] { return read(*state, &SimConnectShared::status) == SIMCONNECT_STATUS_NOT_FOUND; }));
}

}  // namespace
}  // namespace zarv
