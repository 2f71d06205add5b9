#include "web/logs.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/paths.h"
#include "web/fake_child.h"

namespace zarv {
namespace {

TEST(Logs, LineFormats) {
    EXPECT_EQ(update_log_line("发现新版 1.0.0 (当前 0.9.13)"), "[0.9.13] 发现新版 1.0.0 (当前 0.9.13)\n");
    EXPECT_EQ(service_log_line(1700000000, "x"), "[1700000000] x\n");
    EXPECT_EQ(service_log_line(-5, "x"), "[0] x\n");
}

TEST(Logs, ExeDirFallsBackToTheCurrentDirectory) {
    EXPECT_EQ(exe_dir_of(""), std::filesystem::path("."));
    EXPECT_EQ(exe_dir_of("zarv"), std::filesystem::path("."));
    EXPECT_EQ(exe_dir_of("/opt/zarv/ZarvGauges"), std::filesystem::path("/opt/zarv"));
    EXPECT_EQ(exe_dir(), path_from_utf8(executable_dir()));
}

TEST(Logs, ConcurrentAppendsKeepEveryLineWhole) {
    const std::filesystem::path log = exe_dir() / UPDATE_LOG_NAME;
    std::filesystem::remove(log);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) update_log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    const std::string text = test::read_bytes(log);
    std::filesystem::remove(log);
    size_t lines = 0, pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        EXPECT_TRUE(text.compare(pos, 16, "[0.9.13] thread ") == 0) << text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 200u);
}

}  // namespace
}  // namespace zarv
