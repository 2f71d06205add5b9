// The updater's real curl invocations against a local HTTP server.
#include <gtest/gtest.h>

#ifdef _WIN32
// Under wine there is no curl, and the local server is POSIX-only.
TEST(UpdateLoopback, NeedsCurl) { GTEST_SKIP() << "curl and the loopback HTTP server are not available on this build"; }
#else

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "fake_io.h"
#include "sha256/sha256.h"
#include "update/install.h"
#include "update/update_check.h"
#include "web/requests.h"
#include "web/fake_child.h"
#include "web/http_server.h"
#include "zip_fixture.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;

// A check of the manifest at `url` by the real curl, with a PowerShell that cannot start; its
// log lines go to `world`.
std::variant<CheckOutcome, std::string> check_through_curl(const std::string& url,
                                                           const std::shared_ptr<test::FakeWorld>& world) {
    test::set_env("ZARV_UPDATE_URL", url);
    UpdateIo io = default_update_io();
    io.log = test::fake_io(world).log;
    io.fetch_powershell = test::fake_io(world).fetch_powershell;
    world->reply("fetch_powershell", test::not_started("none here"));
    auto outcome = run_update_check(io);
    test::unset_env("ZARV_UPDATE_URL");
    return outcome;
}

TEST(UpdateLoopback, ManifestFetchedWithCurl) {
    test::HttpServer server(R"({"version":"0.9.14","url":"http://127.0.0.1/p.zip","sha256":"AB","size":"12"})");
    test::set_env("ZARV_UPDATE_URL", server.base_url() + "/m.json?k=1");
    auto outcome = run_update_check(default_update_io());
    test::unset_env("ZARV_UPDATE_URL");
    ASSERT_TRUE(std::holds_alternative<CheckOutcome>(outcome)) << std::get<std::string>(outcome);
    const CheckOutcome& found = std::get<CheckOutcome>(outcome);
    EXPECT_TRUE(found.newer);
    EXPECT_EQ(found.manifest, (Manifest{"0.9.14", "http://127.0.0.1/p.zip", "", "ab", 12}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/m.json?k=1") << "no time parameter on an address from the environment";
}

// A real address may hold characters curl would otherwise expand into several addresses.
TEST(UpdateLoopback, GlobCharactersAreFetchedLiterally) {
    for (const std::string path : {"/pkg[1-3].zip", "/m{a,b}.json", "/x[]y{}.zip", "/[::1].json"}) {
        test::HttpServer server("{}");
        const CapturedRun run = default_update_io().fetch_curl(server.base_url() + path);
        EXPECT_EQ(run.status, CapturedRun::Status::exited) << path;
        EXPECT_EQ(run.exit_code, 0) << path << ": " << run.err;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_EQ(requests[0].target, path);
    }
}

// A service that sends without end: the check fails with a clear text, and what was collected
// stays within the limit.
TEST(UpdateLoopback, EndlessManifestIsCutOffAtTheLimit) {
    test::HttpServer server("");
    server.endless();
    const CapturedRun run = default_update_io().fetch_curl(server.base_url() + "/m.json");
    EXPECT_EQ(run.status, CapturedRun::Status::too_long);
    EXPECT_EQ(run.out.size(), REPLY_LIMIT_BYTES);

    auto world = std::make_shared<test::FakeWorld>();
    auto outcome = check_through_curl(server.base_url() + "/m.json", world);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), "curl 回复超过 65536 字节; PowerShell 启动失败: none here");
}

// curl writes no more of a package than the manifest announced.
TEST(UpdateLoopback, DownloadStopsAtItsLimit) {
    test::HttpServer server(std::string(5000, 'z'));
    const fs::path dir = test::fresh_test_dir("zarv_limit_");
    for (const auto& [limit, code, size] : {std::tuple{std::uint64_t(1000), 63, std::uint64_t(0)},
                                            std::tuple{std::uint64_t(5000), 0, std::uint64_t(5000)}}) {
        const fs::path zip = dir / ("update-" + std::to_string(limit) + ".zip");
        ChildLaunch launch = default_update_io().download_curl(server.base_url() + "/p.zip", zip.string(), limit);
        ASSERT_FALSE(launch.start_error) << *launch.start_error;
        ChildPoll end;
        for (int i = 0; i < 1000 && (end = launch.poll()).status == ChildPoll::Status::running; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(end.status, ChildPoll::Status::exited);
        EXPECT_EQ(end.exit_code, code) << limit;
        std::error_code ec;
        EXPECT_EQ(fs::exists(zip) ? fs::file_size(zip, ec) : 0, size) << limit;
    }
    fs::remove_all(dir);
}

// The bound holds whatever the server says of the length: curl 7.88 and older Windows curls
// ignore --max-filesize for a reply without one. Too large is final: PowerShell is not tried, and
// nothing is left in the work folder.
TEST(UpdateLoopback, OversizedPackageIsStoppedOnDisk) {
    const struct {
        const char* what;
        bool endless;
        std::string error_start;
    } cases[] = {
        {"no length, a body without end", true, "更新包过大: "},
        {"a length above the manifest's size", false, "更新包过大: 超过 1000 字节"},
    };
    for (const auto& c : cases) {
        test::HttpServer server(std::string(5000, 'z'));
        if (c.endless) {
            server.endless();
            // About 13 MB/s: the program has to stop it, and a program that does not cannot fill the disk.
            server.pace(65536, std::chrono::milliseconds(5));
        }
        const fs::path root = test::fresh_test_dir("zarv_oversized_");
        auto world = std::make_shared<test::FakeWorld>();
        const UpdateIo fake = test::fake_io(world);
        UpdateIo io = default_update_io();
        io.work_dir = root / UPDATE_WORK_DIR_NAME;
        io.target = (root / "app" / "ZarvGauges.exe").string();
        io.log = fake.log;
        io.download_powershell = fake.download_powershell;
        io.unpack = fake.unpack;
        io.start_updater = fake.start_updater;
        int looks = 0;
        io.sleep = [&looks](std::chrono::milliseconds ms) {
            if (++looks > 50) throw std::runtime_error("the download was never stopped");
            std::this_thread::sleep_for(ms);
        };
        auto shared = std::make_shared<UpdateShared>();
        install_worker(Manifest{"0.9.14", server.base_url() + "/pkg.zip", "", std::string(64, '0'), 1000}, shared, io);
        const UpdateState end = update_state_copy(*shared);
        const auto* failed = std::get_if<update::Failed>(&end);
        ASSERT_NE(failed, nullptr) << c.what << ": " << update_state_text(end);
        EXPECT_TRUE(failed->error.starts_with(c.error_start)) << c.what << ": " << failed->error;
        if (c.endless && failed->error.starts_with(c.error_start)) {
            // Ended at the first look past the limit: a little more than the limit, never the stream.
            const std::uint64_t seen = std::stoull(failed->error.substr(c.error_start.size()));
            EXPECT_GT(seen, 1000u) << failed->error;
            EXPECT_LT(seen, std::uint64_t(16) << 20) << failed->error;
        }
        EXPECT_TRUE(world->calls.empty()) << c.what << ": " << world->calls.front();
        EXPECT_EQ(world->log_copy(), std::vector<std::string>{"更新失败: " + failed->error}) << c.what;
        EXPECT_FALSE(fs::exists(io.work_dir / UPDATE_ZIP_NAME)) << c.what;
        fs::remove_all(root);
    }
}

TEST(UpdateLoopback, HttpErrorFallsBackToPowerShell) {
    test::HttpServer server("gone", 404);
    auto world = std::make_shared<test::FakeWorld>();
    auto outcome = check_through_curl(server.base_url() + "/m.json", world);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    const std::string& error = std::get<std::string>(outcome);
    EXPECT_TRUE(error.starts_with("curl 退出码 Some(22): ")) << error;
    EXPECT_TRUE(error.ends_with("; PowerShell 启动失败: none here")) << error;
    ASSERT_EQ(world->log.size(), 1u);
    EXPECT_TRUE(world->log[0].starts_with("curl 查清单失败(curl 退出码 Some(22)")) << world->log[0];
}

TEST(UpdateLoopback, PackageDownloadedVerifiedAndHandedOn) {
    const std::string program = "MZ" + std::string(200000, 'p');
    const std::string zip = test::make_zip({{"ZarvGauges.exe", program}});
    test::HttpServer server(zip);

    const fs::path root = fs::temp_directory_path() / ("zarv-update-loopback-" + std::to_string(current_process_id()));
    fs::remove_all(root);
    auto world = std::make_shared<test::FakeWorld>();
    const UpdateIo fake = test::fake_io(world);
    UpdateIo io = default_update_io();
    io.work_dir = root / "it's here" / UPDATE_WORK_DIR_NAME;
    io.target = (root / "app" / "ZarvGauges.exe").string();
    io.log = fake.log;
    io.unpack = fake.unpack;  // no PowerShell here: the stand-in unpacks stored entries
    io.start_updater = fake.start_updater;

    auto shared = std::make_shared<UpdateShared>();
    // Size unknown in the manifest: the HEAD probe supplies it.
    install_worker(Manifest{"0.9.14", server.base_url() + "/pkg.zip", "", sha256_hex(zip), 0}, shared, io);
    EXPECT_EQ(update_state_copy(*shared), UpdateState(update::Restarting{}))
        << update_state_text(update_state_copy(*shared));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_TRUE(requests[1].target.starts_with("/pkg.zip?t=")) << requests[1].target;
    EXPECT_EQ(test::read_bytes(io.work_dir / "pkg" / "ZarvGauges.exe"), program);
    EXPECT_EQ(test::read_bytes(io.work_dir / "zarv-update.ps1"), UPDATER_SCRIPT);
    ASSERT_FALSE(world->calls.empty());
    EXPECT_TRUE(world->calls.back().starts_with("start_updater ")) << world->calls.back();

    // The same server with a wrong digest: nothing is unpacked.
    world->calls.clear();
    install_worker(Manifest{"0.9.14", server.base_url() + "/pkg.zip", "", std::string(64, '0'), zip.size()}, shared,
                   io);
    EXPECT_EQ(update_state_copy(*shared), UpdateState(update::Failed{"下载文件校验不符，请重新下载"}));
    EXPECT_TRUE(world->calls.empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace zarv
#endif
