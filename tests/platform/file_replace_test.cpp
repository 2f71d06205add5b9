#include "platform/file_replace.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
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

// The id of a process that runs beside this one (its save may be halfway): on Windows the
// service manager, which runs as long as the system does (also under wine).
uint32_t running_process_other_than_this() {
#if defined(_WIN32)
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    uint32_t found = 0;
    for (BOOL more = Process32FirstW(snap, &e); more && found == 0; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, L"services.exe") == 0) found = e.th32ProcessID;
    CloseHandle(snap);
    return found;
#else
    return static_cast<uint32_t>(getppid());
#endif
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

// A save that was killed halfway left its temporary file; one of an earlier process with this
// process's id has the very name the next save would pick first. The save takes a free name, and
// afterwards the file's leftovers are gone, while a save of a process that still runs and every
// other name are left alone.
TEST_F(ReplaceFile, LeftoversOfKilledSavesNeitherBlockNorStay) {
    const fs::path file = dir / "settings.ini";
    write_plain(file, "old\n");
    const std::string own = std::to_string(current_process_id());
    std::set<std::string> leftovers;
    for (int serial = 1; serial <= 300; ++serial) leftovers.insert("settings.ini.~" + own + "-" + std::to_string(serial) + ".tmp");
    leftovers.insert("settings.ini.~4000000000-1.tmp");  // no process has this id
    leftovers.insert("settings.ini.~0-7.tmp");
    const uint32_t running = running_process_other_than_this();
    ASSERT_NE(running, 0u);
    const std::set<std::string> others = {
        "settings.ini.bak", "settings.ini.~.tmp", "settings.ini.~12-.tmp", "settings.ini.~-3.tmp",
        "settings.ini.~1x-2.tmp", "settings.ini.~12-3.tmp.keep", "other.ini.~" + own + "-1.tmp",
        "xsettings.ini.~" + own + "-2.tmp", "settings.ini.~99999999999-1.tmp",
        "settings.ini.~" + std::to_string(running) + "-1.tmp",
    };
    for (const std::string& name : leftovers) write_plain(dir / name, name.size() % 2 ? "" : std::string(57, 'p'));
    for (const std::string& name : others) write_plain(dir / name, "keep");
    fs::create_directory(dir / ("settings.ini.~4000000000-2.tmp"));

    ASSERT_TRUE(replace_file(file, "new\n"));
    EXPECT_EQ(read_all(file), "new\n");
    std::set<std::string> expected = others;
    expected.insert("settings.ini");
    expected.insert("settings.ini.~4000000000-2.tmp");
    EXPECT_EQ(names_in(dir), expected);
    for (const std::string& name : others) EXPECT_EQ(read_all(dir / name), "keep") << name;
}

// The new file gets exactly the old one's mode, whatever the umask takes from a new file; a file
// that did not exist gets what any new file gets.
TEST_F(ReplaceFile, KeepsTheOldFilesPermissions) {
    const fs::path file = dir / "settings.ini";
#if defined(_WIN32)
    const DWORD cases[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL};
    constexpr DWORD looked_at = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    for (DWORD attributes : cases) {
        fs::remove(file);
        write_plain(file, "old\n");
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), attributes));
        const DWORD before = GetFileAttributesW(file.c_str());
        ASSERT_EQ(before & looked_at, attributes & looked_at) << "the file system keeps no attributes";
        ASSERT_TRUE(replace_file(file, "new\n")) << attributes;
        EXPECT_EQ(read_all(file), "new\n");
        EXPECT_EQ(GetFileAttributesW(file.c_str()) & looked_at, before & looked_at) << attributes;
    }
#else
    const mode_t saved_umask = umask(022);
    const struct {
        mode_t umask, old_mode;
    } cases[] = {{022, 0664}, {022, 0666}, {022, 0600}, {077, 0640}, {077, 0755}, {002, 0604}, {027, 0777}};
    for (const auto& c : cases) {
        umask(c.umask);
        fs::remove(file);
        write_plain(file, "old\n");
        ASSERT_EQ(chmod(file.c_str(), c.old_mode), 0);
        ASSERT_TRUE(replace_file(file, "new\n"));
        EXPECT_EQ(read_all(file), "new\n");
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.old_mode) << std::oct << c.old_mode << " umask " << c.umask;

        fs::remove(file);
        ASSERT_TRUE(replace_file(file, "new\n"));
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~c.umask) << "a new file, umask " << std::oct << c.umask;
    }
    umask(saved_umask);
#endif
}

// Without the flush, the replacement is as whole as with it: a failing step keeps the old file,
// and the flush step is never taken.
TEST_F(ReplaceFile, UnflushedReplacementIsStillWholeOrNothing) {
    const fs::path file = dir / "diag.log";
    for (ReplaceStep step : {ReplaceStep::create, ReplaceStep::write, ReplaceStep::rename}) {
        write_plain(file, "old");
        EXPECT_FALSE(replace_file_unflushed(file, std::string(100000, 'n'), step)) << int(step);
        EXPECT_EQ(read_all(file), "old") << int(step);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"diag.log"}) << int(step);
    }
    EXPECT_FALSE(replace_file(file, "flushed", ReplaceStep::flush));
    EXPECT_TRUE(replace_file_unflushed(file, "not flushed", ReplaceStep::flush));
    EXPECT_EQ(read_all(file), "not flushed");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"diag.log"});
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
