#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // One byte-order mark, as editors save "UTF-8 with BOM", hides nothing; a second one,
        // or one further on, is text like any other.
        {"\xEF\xBB\xBF" "fullscreen=1\r\ntopmost=1\r\n", with([](Settings& s) { s.fullscreen = s.topmost = true; })},
        {"\xEF\xBB\xBF" "engine_mode=2\nengine_mode=1\n", with([](Settings& s) { s.engine_mode = 2; })},
        {"\xEF\xBB\xBF" "nav_hsi=0", with([](Settings& s) { s.nav_hsi = false; })},
        {"\xEF\xBB\xBF", d},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "fullscreen=1\n", d},
        {"topmost=1\n\xEF\xBB\xBF" "fullscreen=1\n", with([](Settings& s) { s.topmost = true; })},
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

TEST_F(SettingsFile, AFileSavedWithAByteOrderMarkIsReadAndSavedWithout) {
    const std::string file = path("settings.ini");
    { std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" "fullscreen=1\r\nengine_mode=1\r\n"; }
    Settings s = load_settings_from(file);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.engine_mode, 1);
    ASSERT_TRUE(save_settings_to(file, s));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "fullscreen=1\ntopmost=0\nengine_mode=1\nnav_hsi=1\npreview=1\n");
}

// Loads on a thread of its own, so that a load stuck on what it opened fails the test instead
// of holding it; `free` then lets the stuck load go.
std::optional<Settings> load_without_waiting(const std::string& file, const std::function<void()>& free) {
    auto promise = std::make_shared<std::promise<Settings>>();
    std::future<Settings> loaded = promise->get_future();
    std::thread([file, promise] { promise->set_value(load_settings_from(file)); }).detach();
    if (loaded.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return loaded.get();
    free();
    loaded.wait_for(std::chrono::seconds(5));
    return std::nullopt;
}

// Whatever the user put in the file's place that is not a plain file (a folder; where the system
// has them a named pipe, a link to one, a terminal device): it gives the defaults at once, and
// saving reports failure and leaves it what it was.
TEST_F(SettingsFile, AnythingButAPlainFileGivesDefaultsAndStays) {
    using Free = std::function<void()>;
    struct Case {
        const char* what;
        // Puts the thing in the file's place; returns what lets a load stuck on it go.
        std::function<Free(const fs::path&)> make;
        std::function<bool(const fs::path&)> still;
    };
    std::vector<Case> cases = {
        {"a folder",
         [](const fs::path& p) {
             fs::create_directories(p);
             return Free([] {});
         },
         [](const fs::path& p) { return fs::is_directory(p); }},
    };
#if !defined(_WIN32)
    // A writer that comes and goes ends a reader's wait on a pipe.
    const auto pipe_writer = [](const fs::path& p) {
        return Free([p] {
            const int writer = open(p.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
        });
    };
    cases.push_back({"a named pipe",
                     [&](const fs::path& p) {
                         EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
                         return pipe_writer(p);
                     },
                     [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }});
    cases.push_back({"a link to a named pipe",
                     [&](const fs::path& p) {
                         const fs::path pipe = p.parent_path() / "pipe";
                         EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
                         fs::create_symlink(pipe, p);
                         return pipe_writer(p);
                     },
                     [](const fs::path& p) { return fs::is_symlink(p) && fs::is_fifo(p); }});
    // A terminal's reader waits for a line, as a pipe's does for a writer; an end-of-file
    // character typed on the other side lets it go.
    cases.push_back({"a link to a terminal",
                     [](const fs::path& p) {
                         const int master = posix_openpt(O_RDWR | O_NOCTTY);
                         EXPECT_GE(master, 0);
                         EXPECT_EQ(grantpt(master), 0);
                         EXPECT_EQ(unlockpt(master), 0);
                         fs::create_symlink(ptsname(master), p);
                         const std::shared_ptr<int> held(new int(master), [](int* fd) {
                             close(*fd);
                             delete fd;
                         });
                         return Free([held] { EXPECT_EQ(write(*held, "\x04", 1), 1); });
                     },
                     [](const fs::path& p) { return fs::is_symlink(p) && fs::is_character_file(p); }});
#endif
    Settings changed;
    changed.fullscreen = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path place = dir_ / "settings.ini";
        const Free free = c.make(place);
        const auto loaded = load_without_waiting(place.string(), free);
        EXPECT_TRUE(loaded.has_value()) << "the load waits";
        if (loaded) {
            EXPECT_EQ(*loaded, Settings{});
        }
        EXPECT_FALSE(save_settings_to(place.string(), changed));
        EXPECT_TRUE(c.still(place)) << "replaced by the save";
    }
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
