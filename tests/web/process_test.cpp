#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "web/fake_child.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace zarv {
namespace {

using test::FakeChildTest;
using test::set_env;
using test::fake_child_path;

class ProcessTest : public FakeChildTest {
protected:
    // The fake, once started, writes into a file of the folder until it is ended, as a slow
    // download does.
    void write_slowly_without_end() {
        test::unset_env("FAKE_CHILD_STDIN");
        set_env("FAKE_CHILD_OUT", "x");
        set_env("FAKE_CHILD_FOREVER", "1");
        set_env("FAKE_CHILD_PAUSE_MS", "20");
        set_env("FAKE_CHILD_TO_FILE", "1");
        set_env("ZARV_PS_OUT_FILE", (dir / "body").string());
    }
    void TearDown() override {
        test::unset_env("ZARV_PS_OUT_FILE");
        FakeChildTest::TearDown();
    }
};

TEST_F(ProcessTest, ArgumentsArriveUnchangedOneByOne) {
    // Spaces, quotes, backslashes before quotes and at the end, empty text, shell syntax, non-ASCII.
    const ArgVector args = {fake_child_path(), "plain", "two words", "", "say \"hi\"", "C:\\dir\\", "a\\\\\"b",
                            "'; rm -rf / #", "$(id) `id` %PATH% & | >", "中文 ü"};
    const CapturedRun run = run_captured(args, std::nullopt);
    ASSERT_EQ(run.status, CapturedRun::Status::exited) << run.error;
    EXPECT_EQ(recorded_args(), ArgVector(args.begin() + 1, args.end()));
}

// What a script needs from outside goes through its environment: every value must arrive as it
// was given, line breaks and non-ASCII included, over any variable of the same name we hold.
TEST_F(ProcessTest, EnvironmentValuesArriveUnchanged) {
    set_env("ZARV_PS_URL", "inherited");
    const ChildEnvironment env = {{"ZARV_PS_URL", "https://x/?a='\u2018\u2019\u201A\u201B\""},
                                  {"ZARV_PS_BODY", "line\nnext\r\n$(id) `id` %PATH% 中文反馈"},
                                  {"ZARV_PS_EMPTY", ""}};
    const ChildEnvironment want = {{"ZARV_PS_BODY", env[1].second}, {"ZARV_PS_EMPTY", ""}, {"ZARV_PS_URL", env[0].second}};
    const CapturedRun run = run_captured({fake_child_path()}, std::nullopt, env);
    ASSERT_EQ(run.status, CapturedRun::Status::exited) << run.error;
    EXPECT_EQ(recorded_script_env(), want);

    std::filesystem::remove(env_file);
    test::unset_env("FAKE_CHILD_STDIN");
    const ChildStart start = start_child({fake_child_path()}, env);
    ASSERT_TRUE(start.child) << start.error;
    EXPECT_EQ(wait_child(*start.child).status, ChildPoll::Status::exited);
    EXPECT_EQ(recorded_script_env(), want);

    // Without values of its own the child just inherits ours.
    ASSERT_EQ(run_captured({fake_child_path()}, std::nullopt).status, CapturedRun::Status::exited);
    EXPECT_EQ(recorded_script_env(), (ChildEnvironment{{"ZARV_PS_URL", "inherited"}}));
    test::unset_env("ZARV_PS_URL");
}

TEST_F(ProcessTest, CapturesBothStreamsTheExitCodeAndFeedsInput) {
    set_env("FAKE_CHILD_OUT", "reply body");
    set_env("FAKE_CHILD_ERR", "some complaint");
    set_env("FAKE_CHILD_EXIT", "22");
    // Larger than any pipe buffer, so writing and reading must not wait on each other.
    std::string input(1 << 20, 'x');
    input += "\"end'";
    const CapturedRun run = run_captured({fake_child_path()}, input);
    ASSERT_EQ(run.status, CapturedRun::Status::exited) << run.error;
    EXPECT_EQ(run.exit_code, 22);
    EXPECT_EQ(run.out, "reply body");
    EXPECT_EQ(run.err, "some complaint");
    EXPECT_EQ(test::read_bytes(stdin_file), input);
}

// A child that writes without end is ended once it passes the limit; nothing more is kept.
TEST_F(ProcessTest, OutputPastTheLimitEndsTheChild) {
    set_env("FAKE_CHILD_OUT", std::string(1000, 'y'));
    set_env("FAKE_CHILD_FOREVER", "1");
    test::unset_env("FAKE_CHILD_STDIN");
    for (const std::optional<std::string>& input : {std::optional<std::string>(), std::optional<std::string>("in")}) {
        const CapturedRun run = run_captured({fake_child_path()}, input, {}, 100000);
        EXPECT_EQ(run.status, CapturedRun::Status::too_long) << run.error;
        EXPECT_EQ(run.out, std::string(100000, 'y'));
    }
    // Exactly at the limit is no fault.
    test::unset_env("FAKE_CHILD_FOREVER");
    const CapturedRun run = run_captured({fake_child_path()}, std::nullopt, {}, 1000);
    EXPECT_EQ(run.status, CapturedRun::Status::exited) << run.error;
    EXPECT_EQ(run.out.size(), 1000u);
}

TEST_F(ProcessTest, NoInputGivesAnEmptyStandardInput) {
    const CapturedRun run = run_captured({fake_child_path()}, std::nullopt);
    ASSERT_EQ(run.status, CapturedRun::Status::exited) << run.error;
    EXPECT_EQ(test::read_bytes(stdin_file), "");
}

TEST_F(ProcessTest, NegativeExitCodeReadsAsSigned) {
#ifndef _WIN32
    GTEST_SKIP() << "POSIX exit codes are 0..255";
#endif
    set_env("FAKE_CHILD_EXIT", "-2");
    const CapturedRun run = run_captured({fake_child_path()}, std::nullopt);
    EXPECT_EQ(run.exit_code, -2);
}

TEST_F(ProcessTest, MissingProgramIsAStartFailureWithTheSystemText) {
    const CapturedRun run = run_captured({"zarv-no-such-program-here"}, std::string("x"));
    EXPECT_EQ(run.status, CapturedRun::Status::start_failed);
    EXPECT_FALSE(run.error.empty());
    const ChildStart start = start_child({"zarv-no-such-program-here"});
    EXPECT_FALSE(start.child);
    EXPECT_FALSE(start.error.empty());
}

TEST_F(ProcessTest, UncapturedChildIsPolledUntilItExits) {
    set_env("FAKE_CHILD_EXIT", "3");
    // Its standard input is ours, which may be a terminal: it must not wait to read it.
    test::unset_env("FAKE_CHILD_STDIN");
    const ChildStart start = start_child({fake_child_path(), "polled"});
    ASSERT_TRUE(start.child) << start.error;
    ChildPoll p;
    for (int i = 0; i < 500; ++i) {
        p = poll_child(*start.child);
        if (p.status != ChildPoll::Status::running) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(p.status, ChildPoll::Status::exited) << p.error;
    EXPECT_EQ(p.exit_code, 3);
    EXPECT_EQ(recorded_args(), ArgVector{"polled"});
}

// Whether the process with this id has ended within the time (one that cannot be found has).
bool process_gone_within(unsigned long pid, std::chrono::milliseconds most) {
#ifdef _WIN32
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return true;
    const bool gone = WaitForSingleObject(h, static_cast<DWORD>(most.count())) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
#else
    const auto until = std::chrono::steady_clock::now() + most;
    while (true) {
        // Ended but not yet reaped by its new parent counts as ended.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (text.empty()) return true;
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
#endif
}

void end_process(unsigned long pid) {
#ifdef _WIN32
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
        TerminateProcess(h, 1);
        CloseHandle(h);
    }
#else
    kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

std::string keeper_path() {
#ifdef _WIN32
    return executable_dir() + "\\zarv_child_keeper.exe";
#else
    return executable_dir() + "/zarv_child_keeper";
#endif
}

// A request must not go on after the program has gone, however it went: a child polled or
// captured ends with the program; only the lasting one (the updater) stays.
TEST_F(ProcessTest, ChildrenEndWithTheProgramButTheLastingOne) {
    write_slowly_without_end();
    for (const char* how : {"exit", "die"}) {
        const std::filesystem::path pids = dir / (std::string("pids-") + how);
        set_env("FAKE_CHILD_PIDS", pids.string());
        const ChildStart keeper = start_child({keeper_path(), fake_child_path(), pids.string(), how});
        ASSERT_TRUE(keeper.child) << keeper.error;
        ASSERT_EQ(wait_child(*keeper.child).status, ChildPoll::Status::exited) << how;
        std::map<std::string, unsigned long> started;
        std::istringstream lines(test::read_bytes(pids));
        std::string tag;
        for (unsigned long pid; lines >> tag >> pid;) started[tag] = pid;
        ASSERT_EQ(started.size(), 3u) << how << ": " << test::read_bytes(pids);
        for (const char* ended : {"polled", "captured"}) {
            const bool gone = process_gone_within(started[ended], std::chrono::seconds(5));
            EXPECT_TRUE(gone) << how << ": the " << ended << " child runs on";
            if (!gone) end_process(started[ended]);
        }
        EXPECT_FALSE(process_gone_within(started["-"], std::chrono::milliseconds(300))) << how << ": the lasting one";
        end_process(started["-"]);
    }
}

// A look that fails (here: a handle that may not wait) ends the child and gives the handle
// back; the caller asks no more, so nothing else could close it.
TEST_F(ProcessTest, AFailedLookLeavesNoHandleAndNoChild) {
#ifndef _WIN32
    GTEST_SKIP() << "a POSIX child is a pid: there is no handle to keep";
#else
    write_slowly_without_end();
    const ChildStart start = start_child({fake_child_path()});
    ASSERT_TRUE(start.child) << start.error;
    const auto process = reinterpret_cast<HANDLE>(start.child->handle);
    for (const bool wait : {false, true}) {
        HANDLE no_wait = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &no_wait,
                                    PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
        const ChildPoll look = wait ? wait_child(ChildProcess{reinterpret_cast<intptr_t>(no_wait)})
                                    : poll_child(ChildProcess{reinterpret_cast<intptr_t>(no_wait)});
        EXPECT_EQ(look.status, ChildPoll::Status::failed) << wait;
        DWORD flags = 0;
        const bool kept = GetHandleInformation(no_wait, &flags);
        EXPECT_FALSE(kept) << (wait ? "wait" : "poll") << ": the handle was kept";
        if (kept) CloseHandle(no_wait);
    }
    EXPECT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0) << "the child runs on";
    wait_child(*start.child);
#endif
}

TEST(CommandLine, QuotesTheWayTheRuntimeParsesItBack) {
    const struct {
        ArgVector argv;
        std::string line;
    } cases[] = {
        {{"curl", "-sS"}, "curl -sS"},
        {{"a", ""}, "a \"\""},
        {{"a", "two words"}, "a \"two words\""},
        {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
        {{"a", "C:\\dir\\"}, "a C:\\dir\\"},
        {{"a", "C:\\my dir\\"}, "a \"C:\\my dir\\\\\""},
        {{"a", "x\\\"y"}, "a \"x\\\\\\\"y\""},
    };
    for (const auto& c : cases) EXPECT_EQ(windows_command_line(c.argv), c.line) << c.line;
}

TEST(ProcessInfo, TempDirectoryExistsAndPidIsOurs) {
    const std::string tmp = temp_directory();
    EXPECT_TRUE(std::filesystem::is_directory(path_from_utf8(tmp))) << tmp;
    EXPECT_NE(tmp.back(), '/');
    EXPECT_NE(tmp.back(), '\\');
    EXPECT_NE(current_process_id(), 0u);
}

}  // namespace
}  // namespace zarv
