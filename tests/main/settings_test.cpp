#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

#include "main/settings.h"
#include "test_env.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;

TEST(SettingsText, DefaultsWrittenExactly) {
    const Settings d;
    EXPECT_EQ(format_settings(d.fullscreen, d.topmost, d.engine_mode, d.nav_hsi, d.preview),
              "fullscreen=0\ntopmost=0\nengine_mode=0\nnav_hsi=1\npreview=1\n");
    EXPECT_EQ(parse_settings(""), d);
}

TEST(SettingsText, LenientReading) {
    struct Case {
        const char* text;
        Settings expected;
    };
    const Settings d;
    auto with = [&](auto change) {
        Settings s = d;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"engine_mode=2\n", with([](Settings& s) { s.engine_mode = 2; })},
        {"engine_mode=+1\n", with([](Settings& s) { s.engine_mode = 1; })},
        {"engine_mode=3\n", d},
        {"engine_mode=-1\n", d},
        {"engine_mode=x\n", d},
        {"engine_mode=\n", d},
        {"engine_mode=256\n", d},
        {"engine_mode=18446744073709551618\n", d},  // 2 once past 2^64, were the overflow missed
        {"engine_mode=++1\n", d},
        {"engine_mode=2\nengine_mode=1\n", with([](Settings& s) { s.engine_mode = 2; })},
        {"engine_mode=x\nengine_mode=1\n", d},  // the first line decides even when it is bad
        {"  \tnav_hsi=0 \t\n", with([](Settings& s) { s.nav_hsi = false; })},
        {"\xE3\x80\x80nav_hsi=0\xC2\xA0", with([](Settings& s) { s.nav_hsi = false; })},
        {"nav_hsi=false\n", d},
        {"nav_hsi = 0\n", d},
        {"preview=0", with([](Settings& s) { s.preview = false; })},
        {"fullscreen=01\n", d},
        {"fullscreen=true\n", d},
        {"fullscreen=1\r\n", with([](Settings& s) { s.fullscreen = true; })},
        {"Fullscreen=1\n", d},
        {"x\n\nfullscreen=0\nfullscreen=1\n", with([](Settings& s) { s.fullscreen = true; })},
        {"topmost=1", with([](Settings& s) { s.topmost = true; })},
        {"topmost=1x\n", d},
        {"a\r\n  topmost=1  \r\n", with([](Settings& s) { s.topmost = true; })},
        {"topmost=10", d},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_settings(c.text), c.expected) << '"' << c.text << '"';
    }
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_test_dir("zarv-settings-");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(SettingsFile, EveryCombinationRoundTrips) {
    const std::string file = path("settings.ini");
    for (int bits = 0; bits < 2 * 2 * 3 * 2 * 2; ++bits) {
        Settings s;
        s.fullscreen = bits & 1;
        s.topmost = (bits >> 1) & 1;
        s.engine_mode = static_cast<uint8_t>((bits >> 2) % 3);
        s.nav_hsi = ((bits >> 2) / 3) & 1;
        s.preview = ((bits >> 2) / 6) & 1;
        ASSERT_TRUE(save_settings_to(file, s));
        EXPECT_EQ(load_settings_from(file), s) << bits;
    }
}

TEST_F(SettingsFile, SaveReplacesTheWholeFile) {
    const std::string file = path("settings.ini");
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(500, '#') << "\nengine_mode=2\n";
    }
    ASSERT_TRUE(save_settings_to(file, Settings{}));
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "fullscreen=0\ntopmost=0\nengine_mode=0\nnav_hsi=1\npreview=1\n");
}

TEST_F(SettingsFile, UnreadableOrMalformedFilesGiveDefaults) {
    EXPECT_EQ(load_settings_from(path("missing.ini")), Settings{});
    // Valid settings behind one invalid byte: the whole file counts as unreadable.
    const std::string bad = path("bad.ini");
    {
        std::ofstream out(bad, std::ios::binary);
        out << "fullscreen=1\nengine_mode=2\n\xFF\n";
    }
    EXPECT_EQ(load_settings_from(bad), Settings{});
    fs::create_directories(dir_ / "folder.ini");
    EXPECT_EQ(load_settings_from(path("folder.ini")), Settings{});
}

TEST_F(SettingsFile, UnwritablePlacesAreReportedNotFatal) {
    Settings s;
    s.fullscreen = true;
    // A folder where the file should be, and a file where the folder should be: both fail to
    // write even for an administrator, the way a read-only installation folder does for a user.
    fs::create_directories(dir_ / "settings.ini");
    EXPECT_FALSE(save_settings_to(path("settings.ini"), s));
    { std::ofstream(path("plain")) << "x"; }
    EXPECT_FALSE(save_settings_to((dir_ / "plain" / "settings.ini").string(), s));
}

#if !defined(_WIN32)
// A disk that fills up halfway through the write (here a file-size limit, which makes the system
// refuse the rest of the write the same way) keeps the old settings whole; the replacement is
// reported as not written.
TEST_F(SettingsFile, AWriteRefusedHalfwayKeepsTheOldFile) {
    const std::string file = path("settings.ini");
    const std::string old_text = "fullscreen=1\ntopmost=1\nengine_mode=2\nnav_hsi=0\npreview=0\n";
    { std::ofstream(file, std::ios::binary) << old_text; }
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 20;  // fewer bytes than the settings text
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = save_settings_to(file, Settings{});
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), old_text);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
}
#endif

TEST(SettingsPath, BesideTheExecutable) {
    const fs::path p(settings_path());
    EXPECT_EQ(p.filename(), "settings.ini");
    EXPECT_TRUE(p.is_absolute());
}

}  // namespace
}  // namespace zarv
