// The updater's PowerShell children as they are really started, with a stand-in program on PATH.
#include <gtest/gtest.h>

#ifdef _WIN32
TEST(UpdateInvocations, NeedPowerShellStandIn) {
    GTEST_SKIP() << "the PowerShell stand-in is put on PATH through a symlink, which this build cannot do";
}
#else
#include <chrono>
#include <stdexcept>
#include <thread>

#include "update/install.h"
#include "update/update_io.h"
#include "web/fake_child.h"

namespace zarv {
namespace {

using Invocation = test::FakeChildTest;

// Paths and addresses come from the user's folders and the manifest: they reach PowerShell in its
// environment, the script text stays fixed.
// Brackets would be a wildcard pattern to PowerShell's -Path and -OutFile.
const std::string HOSTILE_DIR = "/tmp/it's [1] \u2018$(calc)\u2019`n*?";
const std::string HOSTILE_URL = "https://h/p.zip?t=1&x=\u201A;calc;\u201B\n";

TEST_F(Invocation, UnpackGetsPathsThroughItsEnvironment) {
    put_on_path({"powershell"});
    test::set_env("FAKE_CHILD_EXIT", "3");
    test::unset_env("FAKE_CHILD_STDIN");
    const CapturedRun run = default_update_io().unpack(HOSTILE_DIR + "/update.zip", HOSTILE_DIR + "/pkg");
    EXPECT_EQ(run.status, CapturedRun::Status::exited) << run.error;
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(recorded_args(), (ArgVector{"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                                          "Expand-Archive -Force -LiteralPath $env:ZARV_PS_ZIP -DestinationPath "
                                          "$env:ZARV_PS_DEST"}));
    EXPECT_EQ(recorded_script_env(),
              (ChildEnvironment{{"ZARV_PS_DEST", HOSTILE_DIR + "/pkg"}, {"ZARV_PS_ZIP", HOSTILE_DIR + "/update.zip"}}));
}

TEST_F(Invocation, PowerShellFetchGetsTheAddressThroughItsEnvironment) {
    put_on_path({"powershell"});
    // The reply's bytes as sent, whatever they are: UTF-8 Chinese and a byte no code page maps.
    const std::string reply = "{\"notes\":\"\xE4\xB8\xAD\xE6\x96\x87 \xFF\"}";
    test::set_env("FAKE_CHILD_OUT", reply);
    test::unset_env("FAKE_CHILD_STDIN");
    const CapturedRun run = default_update_io().fetch_powershell(HOSTILE_URL);
    EXPECT_EQ(run.status, CapturedRun::Status::exited) << run.error;
    EXPECT_EQ(run.out, reply);
    const ArgVector args = recorded_args();
    ASSERT_EQ(args.size(), 5u);
    // The script hands over the body's raw bytes, never .Content through the console's code page.
    EXPECT_TRUE(args[4].ends_with("-Uri $env:ZARV_PS_URL; $b=$r.RawContentStream.ToArray(); "
                                  "$o=[Console]::OpenStandardOutput(); $o.Write($b,0,$b.Length); $o.Flush()"))
        << args[4];
    EXPECT_EQ(recorded_script_env(), (ChildEnvironment{{"ZARV_PS_URL", HOSTILE_URL}}));
}

TEST_F(Invocation, PowerShellDownloadIsPolledToItsEnd) {
    put_on_path({"powershell"});
    test::set_env("FAKE_CHILD_EXIT", "5");
    test::unset_env("FAKE_CHILD_STDIN");
    ChildLaunch launch = default_update_io().download_powershell(HOSTILE_URL, HOSTILE_DIR + "/update.zip");
    ASSERT_FALSE(launch.start_error) << *launch.start_error;
    ChildPoll end;
    for (int i = 0; i < 500; ++i) {
        end = launch.poll();
        if (end.status != ChildPoll::Status::running) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(end.status, ChildPoll::Status::exited);
    EXPECT_EQ(end.exit_code, 5);
    const ArgVector args = recorded_args();
    ASSERT_EQ(args.size(), 5u);
    EXPECT_TRUE(args[4].ends_with("$f=[IO.File]::Create($env:ZARV_PS_OUT_FILE); try { "
                                  "$r.GetResponseStream().CopyTo($f) } finally { $f.Close(); $r.Close() }"))
        << args[4];
    EXPECT_EQ(recorded_script_env(),
              (ChildEnvironment{{"ZARV_PS_OUT_FILE", HOSTILE_DIR + "/update.zip"}, {"ZARV_PS_URL", HOSTILE_URL}}));
}

// Without curl the PowerShell download is held to the same bound, on the file it writes: the
// child is ended once the file passes the manifest's size, and the file goes with it.
TEST_F(Invocation, PowerShellDownloadIsHeldToTheLimit) {
    put_on_path({"powershell"}, false);
    test::unset_env("FAKE_CHILD_STDIN");
    test::set_env("FAKE_CHILD_OUT", std::string(4096, 'p'));
    test::set_env("FAKE_CHILD_FOREVER", "1");
    test::set_env("FAKE_CHILD_PAUSE_MS", "1");
    test::set_env("FAKE_CHILD_TO_FILE", "1");
    test::set_env("FAKE_CHILD_PIDS", (dir / "pids").string());
    std::vector<std::string> log;
    UpdateIo io = default_update_io();
    io.work_dir = dir / "work";
    io.log = [&log](const std::string& line) { log.push_back(line); };
    int looks = 0;
    io.sleep = [&looks](std::chrono::milliseconds ms) {
        if (++looks > 50) throw std::runtime_error("the download was never stopped");
        std::this_thread::sleep_for(ms);
    };
    auto shared = std::make_shared<UpdateShared>();
    install_worker(Manifest{"0.9.14", "http://127.0.0.1:9/p.zip", "", std::string(64, '0'), 1000}, shared, io);
    const UpdateState end = update_state_copy(*shared);
    const auto* failed = std::get_if<update::Failed>(&end);
    ASSERT_NE(failed, nullptr) << update_state_text(end);
    EXPECT_TRUE(failed->error.starts_with("更新包过大: ")) << failed->error;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("curl 下载失败(curl 启动失败: ")) << log[0];
    EXPECT_FALSE(std::filesystem::exists(io.work_dir / "update.zip"));
    // Ended and reaped: nothing of it runs on.
    const std::string pid = test::read_bytes(dir / "pids").substr(2);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(std::stoul(pid))));
}

TEST_F(Invocation, UpdaterIsStartedAndLeftRunning) {
    put_on_path({"powershell"});
    test::unset_env("FAKE_CHILD_STDIN");
    EXPECT_EQ(default_update_io().start_updater("/w/zarv-update.ps1", "/w/pkg/ZarvGauges.exe", "/app/Zarv's.exe", 77),
              std::nullopt);
    for (int i = 0; i < 500 && recorded_args().size() < 13; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Values go in as parameters of the script file, never pasted into script text.
    EXPECT_EQ(recorded_args(), (ArgVector{"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-File",
                                          "/w/zarv-update.ps1", "-New", "/w/pkg/ZarvGauges.exe", "-Target",
                                          "/app/Zarv's.exe", "-ProcId", "77"}));
}

TEST_F(Invocation, MissingPowerShellIsAStartFailure) {
    put_on_path({}, false);
    UpdateIo io = default_update_io();
    EXPECT_EQ(io.unpack("a.zip", "pkg").status, CapturedRun::Status::start_failed);
    EXPECT_TRUE(io.start_updater("s", "n", "t", 1).has_value());
    EXPECT_TRUE(io.download_curl("https://h/p", "z", 1).start_error.has_value());
}

}  // namespace
}  // namespace zarv
#endif
