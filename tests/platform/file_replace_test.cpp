#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_plain(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

struct ReplaceFile : ::testing::Test {
    fs::path dir;
    void SetUp() override { dir = test::fresh_test_dir("zarv-replace-"); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ReplaceFile, NewContentWholeAndNothingLeftBeside) {
    const fs::path file = dir / "settings.ini";
    for (const std::string& content : {std::string("first\n"), std::string(200000, 'x'), std::string()}) {
        ASSERT_TRUE(replace_file(file, content));
        EXPECT_EQ(read_all(file), content);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"settings.ini"});
    }
}

// Whichever step fails, the old file keeps every byte (or stays absent) and no temporary file is
// left in the folder.
TEST_F(ReplaceFile, AFailedStepKeepsTheOldFile) {
    const std::string old_text = "fullscreen=1\ntopmost=1\nengine_mode=2\nnav_hsi=0\npreview=0\n";
    const std::string new_text = std::string(100000, 'n');
    for (ReplaceStep step : {ReplaceStep::create, ReplaceStep::write, ReplaceStep::flush, ReplaceStep::rename}) {
        for (bool old_exists : {true, false}) {
            const fs::path file = dir / "settings.ini";
            fs::remove(file);
            if (old_exists) write_plain(file, old_text);
            EXPECT_FALSE(replace_file(file, new_text, step)) << int(step);
            EXPECT_EQ(read_all(file), old_exists ? std::optional(old_text) : std::nullopt) << int(step);
            EXPECT_EQ(names_in(dir), old_exists ? std::set<std::string>{"settings.ini"} : std::set<std::string>{})
                << int(step);
        }
    }
}

TEST_F(ReplaceFile, PlacesThatCannotTakeTheFile) {
    // No folder to write into, and a folder standing where the file should be.
    EXPECT_FALSE(replace_file(dir / "missing" / "diag.log", "x"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::create_directories(dir / "diag.log" / "inside");
    EXPECT_FALSE(replace_file(dir / "diag.log", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "diag.log" / "inside"));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"diag.log"});
}

// A reader that opens the file while it is being replaced, again and again, finds one whole
// version or the other, never an empty or cut-short file.
TEST_F(ReplaceFile, AReaderNeverSeesAPartFile) {
    const fs::path file = dir / "diag.log";
    const std::string a(300000, 'a'), b(200000, 'b');
    ASSERT_TRUE(replace_file(file, a));
    std::atomic<bool> writing{true};
    std::atomic<int> replaced{0};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) replaced += replace_file(file, i % 2 ? a : b);
        writing = false;
    });
    int reads = 0;
    std::vector<size_t> bad_sizes;
    while (writing || reads == 0) {
        // Opening may fail for a moment on Windows while the name passes to the new file.
        if (std::optional<std::string> seen = read_all(file)) {
            ++reads;
            if (*seen != a && *seen != b) bad_sizes.push_back(seen->size());
        }
    }
    writer.join();
    EXPECT_TRUE(bad_sizes.empty()) << bad_sizes.size() << " partial reads of " << reads << ", first "
                                   << (bad_sizes.empty() ? 0 : bad_sizes.front()) << " bytes";
    EXPECT_GT(replaced.load(), 0);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"diag.log"});
}

}  // namespace
}  // namespace zarv
