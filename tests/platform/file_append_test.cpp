#include "platform/file_append.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_env.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct BoundedLog : ::testing::Test {
    fs::path dir, log, older;
    void SetUp() override {
        dir = test::fresh_test_dir("zarv-append-");
        log = dir / "update.log";
        older = dir / "update.log.1";
    }
    void TearDown() override { fs::remove_all(dir); }
};

// Line after line, neither file ever passes the bound, and the two together hold the newest
// lines whole and in order, the newest last.
TEST_F(BoundedLog, NeverPassesItsBoundAndKeepsTheNewestLines) {
    constexpr std::uint64_t bound = 1000;
    std::string all;
    for (int i = 0; i < 300; ++i) {
        const std::string line = "[0.9.13] line " + std::to_string(i) + std::string(i % 37, '.') + "\n";
        ASSERT_TRUE(append_to_bounded_file(log, line, bound));
        all += line;
        ASSERT_LE(fs::file_size(log), bound) << i;
        if (fs::exists(older)) {
            ASSERT_LE(fs::file_size(older), bound) << i;
        }
        const std::string kept = (fs::exists(older) ? read_all(older) : "") + read_all(log);
        ASSERT_TRUE(all.ends_with(kept)) << i;
        ASSERT_TRUE(kept.ends_with(line)) << i;
        // Only what a full file held before the last move is dropped; lines are below 60 bytes.
        ASSERT_GE(kept.size(), std::min<size_t>(all.size(), bound - 60)) << i;
    }
}

// A log grown large by an earlier version moves aside whole at the first new line; a line alone
// longer than the bound still gets written.
TEST_F(BoundedLog, AnOversizedLogMovesAsideWhole) {
    const std::string big(5000, 'o');
    { std::ofstream(log, std::ios::binary) << big; }
    { std::ofstream(older, std::ios::binary) << "oldest"; }
    ASSERT_TRUE(append_to_bounded_file(log, "new\n", 1000));
    EXPECT_EQ(read_all(older), big);
    EXPECT_EQ(read_all(log), "new\n");

    fs::remove(log);
    const std::string long_line(3000, 'l');
    ASSERT_TRUE(append_to_bounded_file(log, long_line, 1000));
    EXPECT_EQ(read_all(log), long_line);
    EXPECT_EQ(read_all(older), big);
}

}  // namespace
}  // namespace zarv
