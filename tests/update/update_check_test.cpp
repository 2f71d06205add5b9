#include "update/update_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "fake_io.h"
#include "web/logs.h"

namespace zarv {
namespace {

using namespace std::chrono_literals;
using test::exited;
using test::not_started;

const char* NEWER = R"({"version":"0.9.14","url":"https://h/p.zip","sha256":"AB","size":7})";
const char* SAME = R"({"version":"v0.9.13","url":"https://h/p.zip","sha256":"ab"})";

struct Checker {
    std::shared_ptr<test::FakeWorld> world = std::make_shared<test::FakeWorld>();
    UpdateIo io = test::fake_io(world);
    UpdateShared shared;
    CheckRequested requested{true};
    CheckTimer timer;

    void tick() { update_check_tick(requested, shared, timer, io); }
    void pass(std::chrono::milliseconds d) { world->now += d; }
    size_t fetches() {
        size_t n = 0;
        for (const auto& c : world->calls) n += c.starts_with("fetch_curl");
        return n;
    }
};

TEST(UpdateCheck, OutcomesArePublishedAndLogged) {
    struct Case {
        std::vector<CapturedRun> curl, powershell;
        UpdateState state;
        std::string log_line;
    };
    const Case cases[] = {
        {{exited(0, NEWER)},
         {},
         update::Available{Manifest{"0.9.14", "https://h/p.zip", "", "ab", 7}},
         "发现新版 0.9.14 (当前 0.9.13)"},
        {{exited(0, SAME)}, {}, update::UpToDate{}, "已是最新（清单 v0.9.13）"},
        {{exited(0, R"({"version":"0.10.0","url":"u","sha256":"a"})")},
         {},
         update::Available{Manifest{"0.10.0", "u", "", "a", 0}},
         "发现新版 0.10.0 (当前 0.9.13)"},
        {{exited(0, R"({"version":"0.9.9","url":"u","sha256":"a"})")},
         {},
         update::UpToDate{},
         "已是最新（清单 0.9.9）"},
        // curl fails, PowerShell fetches.
        {{exited(6, "", " could not resolve\n")}, {exited(0, SAME)}, update::UpToDate{}, "已是最新（清单 v0.9.13）"},
        // Both fail: the two texts joined.
        {{not_started("not found")},
         {exited(1, "", "  boom  ")},
         update::Failed{"curl 启动失败: not found; PowerShell 抓取失败 Some(1): boom"},
         "查更新失败: curl 启动失败: not found; PowerShell 抓取失败 Some(1): boom"},
        {{exited(22, "", "")},
         {not_started("gone")},
         update::Failed{"curl 退出码 Some(22); PowerShell 启动失败: gone"},
         "查更新失败: curl 退出码 Some(22); PowerShell 启动失败: gone"},
        // PowerShell's empty output is a failure even with exit code 0.
        {{exited(22, "", "HTTP 404")},
         {exited(0, "")},
         update::Failed{"curl 退出码 Some(22): HTTP 404; PowerShell 抓取失败 Some(0): "},
         "查更新失败: curl 退出码 Some(22): HTTP 404; PowerShell 抓取失败 Some(0): "},
        // curl's empty body is taken as the body, and it reads as no manifest.
        {{exited(0, "")}, {}, update::Failed{"清单解析失败: "}, "查更新失败: 清单解析失败: "},
        {{exited(0, R"({"version":"1","url":"u"})")},
         {},
         update::Failed{R"(清单解析失败: {"version":"1","url":"u"})"},
         R"(查更新失败: 清单解析失败: {"version":"1","url":"u"})"},
    };
    for (const Case& c : cases) {
        Checker k;
        for (const auto& r : c.curl) k.world->reply("fetch_curl", r);
        for (const auto& r : c.powershell) k.world->reply("fetch_powershell", r);
        k.tick();
        EXPECT_EQ(update_state_copy(k.shared), c.state) << update_state_text(update_state_copy(k.shared));
        ASSERT_FALSE(k.world->log.empty());
        EXPECT_EQ(k.world->log.back(), c.log_line);
        if (!c.powershell.empty()) {
            EXPECT_TRUE(k.world->log.front().starts_with("curl 查清单失败(curl ")) << k.world->log.front();
        }
        EXPECT_FALSE(k.requested.load());
    }
}

// A fetch that throws, out of memory above all (an endless reply), fails this check with its
// text, published and logged as any failure; the check thread goes on.
TEST(UpdateCheck, AThrowingFetchEndsAsItsErrorText) {
    struct Case {
        std::function<CapturedRun(const std::string&)> fetch;
        std::string error;
    };
    const Case cases[] = {
        {[](const std::string&) -> CapturedRun { throw std::bad_alloc(); }, "内存不足"},
        {[](const std::string&) -> CapturedRun { throw std::length_error("basic_string::_M_create"); },
         "内部错误: basic_string::_M_create"},
    };
    for (const Case& c : cases) {
        Checker k;
        k.io.fetch_curl = c.fetch;
        std::thread([&k] { k.tick(); }).join();
        EXPECT_EQ(update_state_copy(k.shared), UpdateState(update::Failed{c.error}));
        ASSERT_FALSE(k.world->log.empty());
        EXPECT_EQ(k.world->log.back(), "查更新失败: " + c.error);
    }
}

TEST(UpdateCheck, PowerShellErrorIsCutTo200Characters) {
    Checker k;
    std::string err;
    for (int i = 0; i < 500; ++i) err += "错";
    k.world->reply("fetch_curl", not_started("x"));
    k.world->reply("fetch_powershell", exited(1, "", err));
    k.tick();
    EXPECT_EQ(update_state_copy(k.shared),
              UpdateState(update::Failed{"curl 启动失败: x; PowerShell 抓取失败 Some(1): " + err.substr(0, 600)}));
}

TEST(UpdateCheck, UrlFromEnvironmentIsUsedVerbatim) {
    Checker k;
    k.world->env["ZARV_UPDATE_URL"] = "http://127.0.0.1:9/m.json?x=1";
    k.world->reply("fetch_curl", exited(7));
    k.tick();
    ASSERT_EQ(k.world->calls.size(), 2u);
    EXPECT_EQ(k.world->calls[0], "fetch_curl http://127.0.0.1:9/m.json?x=1");
    EXPECT_EQ(k.world->calls[1], "fetch_powershell http://127.0.0.1:9/m.json?x=1");

    Checker builtin;
    builtin.tick();
    EXPECT_TRUE(builtin.world->calls[0].ends_with("/zarv-gauges-version.json?t=1700000000")) << builtin.world->calls[0];
}

// Only an http(s) address from the environment reaches curl: "-V" would be read as an option and
// another scheme would fetch a local file. The check fails as a bad package address does.
TEST(UpdateCheck, UrlFromEnvironmentMustBeAWebAddress) {
    for (const char* url : {"-V", "--output=/tmp/x", "file:///etc/passwd", "ftp://127.0.0.1/m.json", "127.0.0.1/m.json",
                            "", " http://127.0.0.1/m.json"}) {
        Checker k;
        k.world->env["ZARV_UPDATE_URL"] = url;
        k.tick();
        EXPECT_TRUE(k.world->calls.empty()) << url << ": " << k.world->calls[0];
        EXPECT_EQ(update_state_copy(k.shared), UpdateState(update::Failed{std::string("更新地址无效: ") + url})) << url;
        EXPECT_EQ(k.world->log, (std::vector<std::string>{std::string("查更新失败: 更新地址无效: ") + url}));
    }
    for (const char* url : {"http://127.0.0.1:9/m.json", "HTTPS://h/m.json"}) {
        Checker k;
        k.world->env["ZARV_UPDATE_URL"] = url;
        k.tick();
        ASSERT_FALSE(k.world->calls.empty()) << url;
        EXPECT_EQ(k.world->calls[0], std::string("fetch_curl ") + url);
    }
}

// An address that is set but is not text (bytes that are no UTF-8, or on Windows unpaired
// surrogates, which reach the program as such bytes) is a bad address: never a check silently
// switched off.
TEST(UpdateCheck, UrlFromEnvironmentThatIsNoTextIsABadAddress) {
    const struct {
        std::string url, shown;
    } cases[] = {
        {"http://127.0.0.1:9/m.json?q=\x93x\x94", "http://127.0.0.1:9/m.json?q=\uFFFDx\uFFFD"},
        {"http://127.0.0.1:9/\xED\xA0\xBD", "http://127.0.0.1:9/\uFFFD\uFFFD\uFFFD"},
        {"\xFF", "\uFFFD"},
    };
    for (const auto& c : cases) {
        // The build names no address of its own, so only the environment makes a service.
        auto quiet = std::make_shared<test::FakeWorld>();
        quiet->env = {{"ZARV_UPDATE_URL", c.url}, {"ZARV_NO_UPDATE", "1"}};
        UpdateIo io = test::fake_io(quiet);
        io.builtin_manifest_url.clear();
        EXPECT_TRUE(start_update_checker(io).service) << c.shown;

        Checker k;
        k.world->env["ZARV_UPDATE_URL"] = c.url;
        k.io.builtin_manifest_url.clear();
        k.tick();
        EXPECT_TRUE(k.world->calls.empty()) << c.shown;
        EXPECT_EQ(update_state_copy(k.shared), UpdateState(update::Failed{"更新地址无效: " + c.shown}));
        EXPECT_EQ(k.world->log, (std::vector<std::string>{"查更新失败: 更新地址无效: " + c.shown}));
    }
}

// A manifest's text of any length gives a log line of bounded length that still carries the
// line's own words around the cut.
TEST(UpdateCheck, LongManifestTextIsCutInTheLog) {
    const std::string huge(60000, 'x');
    const struct {
        std::string version, line;
    } cases[] = {
        {"0.10." + huge, "发现新版 0.10." + std::string(LOG_FIELD_CHARS - 5, 'x') + LOG_CUT_MARK + " (当前 0.9.13)"},
        {"0." + std::string(60000, '0'), "已是最新（清单 0." + std::string(LOG_FIELD_CHARS - 2, '0') + LOG_CUT_MARK + "）"},
    };
    for (const auto& c : cases) {
        Checker k;
        k.world->reply("fetch_curl", exited(0, R"({"version":")" + c.version + R"(","url":"u","sha256":"a"})"));
        k.tick();
        EXPECT_EQ(k.world->log, std::vector<std::string>{c.line});
    }
    Checker k;
    k.world->env["ZARV_UPDATE_URL"] = "x" + huge;
    k.tick();
    EXPECT_EQ(k.world->log, std::vector<std::string>{"查更新失败: " + log_field("更新地址无效: x" + huge)});
    EXPECT_TRUE(k.world->log[0].ends_with(LOG_CUT_MARK));
}

TEST(UpdateCheck, WithoutAnAddressNothingIsChecked) {
    // No ZARV_UPDATE_URL and a build without its own address: no thread, no child, no log line,
    // and the state stays Idle whatever is asked.
    auto world = std::make_shared<test::FakeWorld>();
    UpdateIo io = test::fake_io(world);
    io.builtin_manifest_url.clear();
    io.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(1ms); };
    UpdateChecker none = start_update_checker(io);
    EXPECT_FALSE(none.service);
    std::this_thread::sleep_for(20ms);
    CheckTimer timer;
    for (int i = 0; i < 3; ++i) {
        none.check_requested->store(true);
        update_check_tick(*none.check_requested, *none.shared, timer, io);
    }
    EXPECT_EQ(update_state_copy(*none.shared), UpdateState(update::Idle{}));
    EXPECT_TRUE(world->calls.empty());
    EXPECT_TRUE(world->log_copy().empty());

    // Either address makes a service, even where ZARV_NO_UPDATE keeps the thread from starting.
    world->env["ZARV_NO_UPDATE"] = "1";
    EXPECT_TRUE(start_update_checker(test::fake_io(world)).service);
    UpdateIo from_env = io;
    world->env["ZARV_UPDATE_URL"] = "http://127.0.0.1:9/m.json";
    EXPECT_TRUE(start_update_checker(from_env).service);
    EXPECT_TRUE(world->calls.empty());
}

TEST(UpdateCheck, EveryFinishedCheckIsCounted) {
    // The same outcome twice in a row is still two checks for the display to show.
    Checker k;
    for (int i = 1; i <= 3; ++i) {
        k.world->reply("fetch_curl", i == 3 ? not_started("x") : exited(0, SAME));
        if (i == 3) k.world->reply("fetch_powershell", not_started("y"));
        k.requested = true;
        k.tick();
        const UpdateSnapshot snap = update_snapshot(k.shared);
        EXPECT_EQ(snap.checks_finished, static_cast<uint64_t>(i));
        EXPECT_EQ(snap.state.index(), (i == 3 ? UpdateState(update::Failed{}) : UpdateState(update::UpToDate{})).index());
        k.pass(1s);
    }
    // A tick that runs no check counts nothing.
    k.tick();
    EXPECT_EQ(update_snapshot(k.shared).checks_finished, 3u);
}

TEST(UpdateCheck, TimingOfChecksAndRequests) {
    Checker k;
    k.tick();  // the first tick checks at once
    EXPECT_EQ(k.fetches(), 1u);
    k.pass(250ms);
    k.tick();
    EXPECT_EQ(k.fetches(), 1u) << "nothing due, nothing asked";

    // Up to date: a request 10 s later runs at once.
    k.pass(10s);
    k.requested = true;
    k.tick();
    EXPECT_EQ(k.fetches(), 2u);

    // Periodic check only once 300 whole seconds have passed since the last one ended.
    k.pass(299s);
    k.tick();
    EXPECT_EQ(k.fetches(), 2u);
    k.pass(1s);
    k.tick();
    EXPECT_EQ(k.fetches(), 3u);
}

TEST(UpdateCheck, RequestsIgnoredWhileAvailableOrInstalling) {
    Checker k;
    k.world->reply("fetch_curl", exited(0, NEWER));
    k.tick();
    ASSERT_TRUE(std::holds_alternative<update::Available>(update_state_copy(k.shared)));
    k.pass(10s);
    k.requested = true;
    k.tick();
    EXPECT_EQ(k.fetches(), 1u) << "a request soon after a finding is ignored";
    EXPECT_FALSE(k.requested.load());

    // A periodic check still runs while an update is on offer and replaces the manifest.
    k.world->reply("fetch_curl", exited(0, R"({"version":"0.9.15","url":"u2","sha256":"c"})"));
    k.pass(290s);
    k.tick();
    EXPECT_EQ(k.fetches(), 2u);
    EXPECT_EQ(update_state_copy(k.shared), UpdateState(update::Available{Manifest{"0.9.15", "u2", "", "c", 0}}));

    for (UpdateState busy : {UpdateState(update::Downloading{"0.9.15", 1, 2}),
                             UpdateState(update::Installing{"0.9.15"}), UpdateState(update::Restarting{})}) {
        update_state_set(k.shared, busy);
        k.pass(301s);
        k.requested = true;
        k.tick();
        EXPECT_EQ(k.fetches(), 2u);
        EXPECT_FALSE(k.requested.load()) << "the request is dropped, not kept";
        EXPECT_EQ(update_state_copy(k.shared), busy);
    }
}

TEST(UpdateCheck, ThreadChecksAtOnceUnlessSwitchedOff) {
    auto world = std::make_shared<test::FakeWorld>();
    UpdateIo io = test::fake_io(world);
    io.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(1ms); };
    world->reply("fetch_curl", exited(0, SAME));
    UpdateChecker on = start_update_checker(io);
    for (int i = 0; i < 2000 && !std::holds_alternative<update::UpToDate>(update_state_copy(*on.shared)); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(update_state_copy(*on.shared), UpdateState(update::UpToDate{}));

    for (std::string value : {"", "1"}) {
        auto quiet = std::make_shared<test::FakeWorld>();
        quiet->env["ZARV_NO_UPDATE"] = value;
        UpdateChecker off = start_update_checker(test::fake_io(quiet));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(update_state_copy(*off.shared), UpdateState(update::Idle{}));
        EXPECT_TRUE(off.check_requested->load());
        EXPECT_TRUE(quiet->calls.empty());
    }
}

}  // namespace
}  // namespace zarv
