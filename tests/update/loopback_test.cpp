// The updater's real curl invocations against a local HTTP server.
#include <gtest/gtest.h>

#ifdef _WIN32
// Under wine there is no curl, and the local server is POSIX-only.
TEST(UpdateLoopback, NeedsCurl) { GTEST_SKIP() << "curl and the loopback HTTP server are not available on this build"; }
#else

#include <filesystem>

#include "fake_io.h"
#include "sha256/sha256.h"
#include "update/install.h"
#include "update/update_check.h"
#include "web/fake_child.h"
#include "web/http_server.h"
#include "zip_fixture.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;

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

TEST(UpdateLoopback, HttpErrorFallsBackToPowerShell) {
    test::HttpServer server("gone", 404);
    test::set_env("ZARV_UPDATE_URL", server.base_url() + "/m.json");
    auto world = std::make_shared<test::FakeWorld>();
    UpdateIo io = default_update_io();
    io.log = test::fake_io(world).log;
    io.fetch_powershell = test::fake_io(world).fetch_powershell;
    world->reply("fetch_powershell", test::not_started("none here"));
    auto outcome = run_update_check(io);
    test::unset_env("ZARV_UPDATE_URL");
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
