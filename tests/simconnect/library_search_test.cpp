/*
 * Checks how the SimConnect library is found and loaded, and what the link reports when that
 * fails. The first tests build the ordered candidate list from the environment variable, the
 * executable's folder and the fixed simulator paths. The next ones hand short lists to the search,
 * mixing missing, broken and working files, and compare the library found or the status text. The
 * last ones run link passes, the background thread and the heading command queue on a shared state
 * record. The environment variable and the file beside the executable belong to the whole process,
 * so each test that changes them puts them back before its assertions.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fake_library.h"
#include "platform/paths.h"

namespace zarv {
namespace {

using namespace zarv::testing;
using std::chrono::milliseconds;

#if defined(_WIN32)
// Expected paths are compared as exact strings, so the separator must be the one the platform's
// own candidates are joined with.
constexpr const char* SEP = "\\";
#else
constexpr const char* SEP = "/";
#endif

// The order is part of the expectation, because whole vectors are compared. The bare name comes
// last: it has no folder, so it leaves the choice of place to the system loader.
const std::vector<std::string> SIMULATOR_CANDIDATES = {
    "C:\\Program Files\\Microsoft Flight Simulator\\SimConnect.dll",
    "C:\\Program Files (x86)\\Steam\\steamapps\\common\\MicrosoftFlightSimulator\\SimConnect.dll",
    "C:\\XboxGames\\Microsoft Flight Simulator\\Content\\SimConnect.dll",
    "D:\\SteamLibrary\\steamapps\\common\\MicrosoftFlightSimulator\\SimConnect.dll",
    "E:\\SteamLibrary\\steamapps\\common\\MicrosoftFlightSimulator\\SimConnect.dll",
    "C:\\Program Files\\Microsoft Flight Simulator 2024\\SimConnect.dll",
    "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Microsoft Flight Simulator 2024\\SimConnect.dll",
    "C:\\XboxGames\\Microsoft Flight Simulator 2024\\Content\\SimConnect.dll",
    "D:\\SteamLibrary\\steamapps\\common\\Microsoft Flight Simulator 2024\\SimConnect.dll",
    "E:\\SteamLibrary\\steamapps\\common\\Microsoft Flight Simulator 2024\\SimConnect.dll",
    "SimConnect.dll",
};

// Calls the overload that takes the variable and the folder as arguments, so these cases do not
// depend on the real environment.
TEST(LibraryCandidates, EnvironmentThenExecutableFolderThenSimulatorFolders) {
    struct Case {
        const char* what;
        std::optional<std::string> env;
        std::string exe_dir;
        std::vector<std::string> head;  // before the simulator folders
    };
    const std::string exe = std::string("/opt/zarv");
    // An unset and an empty variable give the same list. The byte 0xFF cannot occur in UTF-8, so
    // that value is left out, while the three-byte sequence e6 a8 a1 is valid and kept. With an
    // empty folder there is no executable entry at all, rather than one reading just separator and
    // file name.
    const Case cases[] = {
        {"both", std::string("/x/sc.dll"), exe, {"/x/sc.dll", exe + SEP + "SimConnect.dll"}},
        {"no variable", std::nullopt, exe, {exe + SEP + "SimConnect.dll"}},
        {"empty variable", std::string(""), exe, {exe + SEP + "SimConnect.dll"}},
        {"variable not UTF-8", std::string("/x/\xff\xfe.dll"), exe, {exe + SEP + "SimConnect.dll"}},
        {"variable in UTF-8", std::string("/x/\xe6\xa8\xa1.dll"), exe, {"/x/\xe6\xa8\xa1.dll", exe + SEP + "SimConnect.dll"}},
        {"folder unknown", std::string("/x/sc.dll"), "", {"/x/sc.dll"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.head;
        // Whatever the head holds, the complete simulator list must follow it unchanged, so an
        // entry that is dropped, added or moved fails each case.
        expected.insert(expected.end(), SIMULATOR_CANDIDATES.begin(), SIMULATOR_CANDIDATES.end());
        EXPECT_EQ(simconnect_library_candidates(c.env, c.exe_dir), expected) << c.what;
    }
}

TEST(LibraryCandidates, ReadsTheVariableAndTheExecutableFolder) {
    set_env("ZARV_SIMCONNECT_DLL", "/somewhere/SimConnect.dll");
    const std::vector<std::string> c = simconnect_library_candidates();
    // Unset before the first assertion, since a failing ASSERT returns at once and would leave the
    // variable set for later tests.
    unset_env("ZARV_SIMCONNECT_DLL");
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0], "/somewhere/SimConnect.dll");
    EXPECT_EQ(c[1], executable_dir() + SEP + "SimConnect.dll");
}

TEST(LibrarySearch, TakesTheFirstCandidateThatLoads) {
    const std::string missing = native_path("/nonexistent/zarv/SimConnect.dll");
    // The name has a NUL in its middle. Cut at the NUL, as a C string would be, it would load the
    // fake library; the path reported would then be this longer string, and the comparison with
    // fake_path() would fail.
    const std::string with_nul = fake_path() + std::string(1, '\0') + "x";
    const std::optional<FoundSimConnect> found = find_simconnect_library({missing, with_nul, fake_path()}).found;
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, fake_path());
    EXPECT_NE(found->api.open, nullptr);
    EXPECT_NE(found->api.set_client_data, nullptr);
}

TEST(LibrarySearch, ALibraryLackingAnEntryPointEndsTheSearch) {
    // A library that loads but lacks an entry point stops the search even though a complete one
    // follows. That differs from a missing file, which is passed over.
    EXPECT_FALSE(find_simconnect_library({fake_partial_path(), fake_path()}).found.has_value());
    EXPECT_FALSE(find_simconnect_library({native_path("/nonexistent/a.dll"), "SimConnect-not-here.dll"}).found.has_value());
}

// A copy of our library marked as built for 32-bit x86, which a 64-bit program cannot load.
void write_other_machine_copy(const std::filesystem::path& to) {
    std::ifstream in(fake_path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The field read below occupies bytes 0x3C to 0x3F, so the file must be at least 0x40 bytes
    // long. A failing ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_GT(bytes.size(), 0x40u);
    if (bytes.compare(0, 2, "MZ") == 0) {
        // In a Windows binary the four bytes at 0x3C hold the offset of the PE header. That header
        // starts with a four-byte signature, so the machine field is at offsets 4 and 5, which is
        // why pe + 6 is the bound checked.
        std::uint32_t pe = 0;
        std::memcpy(&pe, bytes.data() + 0x3C, 4);
        ASSERT_LT(pe + 6, bytes.size());
        // The machine number 0x014C is stored low byte first: 4C, then 01.
        bytes[pe + 4] = '\x4c';  // IMAGE_FILE_MACHINE_I386
        bytes[pe + 5] = '\x01';
    } else {
        // The literal is split because E is a hexadecimal digit: written in one piece, the escape
        // would swallow it and the bytes would not be 7F 45 4C 46.
        ASSERT_EQ(bytes.compare(0, 4, "\x7f" "ELF"), 0);
        bytes[4] = 1;  // 32-bit class
        bytes[18] = 3;  // EM_386
        bytes[19] = 0;
    }
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // anything tries to load the file.
    std::ofstream(to, std::ios::binary) << bytes;
}

// A file that is there but of no use is named with the reason; only where there is no file at
// all does the search say it found none. A broken candidate does not stop the search.
TEST(LibrarySearch, AFileThatIsThereButUnusableIsNamedWithTheReason) {
    namespace fs = std::filesystem;
    // The clock count makes the folder name differ from run to run, so files left by an earlier
    // run do not get in the way.
    const fs::path dir = fs::temp_directory_path() / ("zarv_unusable_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The last component becomes a directory too, giving a folder that carries the library's file
    // name.
    fs::create_directories(dir / "folder" / "SimConnect.dll");
    const std::string text = (dir / "SimConnect.dll").string();
    const std::string folder = (dir / "folder" / "SimConnect.dll").string();
    const std::string other_machine = (dir / "x86" / "SimConnect.dll").string();
    { std::ofstream(text) << "not a library\n"; }
    // Must come before the copy is written, since an output stream does not create missing
    // folders.
    fs::create_directories(dir / "x86");
    write_other_machine_copy(other_machine);
    const std::string nothing = native_path("/nonexistent/zarv/SimConnect.dll");
    const std::string partial_status = simconnect_status_lacks_entry(fake_partial_path(), "SimConnect_SetClientData");

    struct Case {
        const char* what;
        std::vector<std::string> candidates;
        std::string unloadable;  // the file named as not loading, else `status` is the whole text
        std::string status;
        bool found;
    };
    // When several files are unusable, the first one decides the text: with the text file ahead of
    // the partial library, the status names the text file. If a later candidate works, the earlier
    // failures do not count.
    const Case cases[] = {
        {"text file", {nothing, text}, text, "", false},
        {"folder of the library's name", {folder}, folder, "", false},
        {"built for another machine", {other_machine}, other_machine, "", false},
        {"lacks an entry point", {nothing, fake_partial_path()}, "", partial_status, false},
        {"the first unusable file is named", {text, fake_partial_path()}, text, "", false},
        {"no file anywhere", {nothing, "SimConnect-not-here.dll"}, "", SIMCONNECT_STATUS_NOT_FOUND, false},
        {"a later candidate works", {text, folder, fake_path()}, "", "", true},
    };
    for (const Case& c : cases) {
        const SimConnectSearch search = find_simconnect_library(c.candidates);
        EXPECT_EQ(search.found.has_value(), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(search.found->path, fake_path()) << c.what;
        } else if (c.unloadable.empty()) {
            EXPECT_EQ(search.status, c.status) << c.what;
        } else {
            // Built with an empty reason, the text ends in the closing full-width bracket, three
            // bytes in UTF-8. Cutting that off leaves the fixed opening. A real status must start
            // with this opening, be longer than the empty form and end with the bracket, so some
            // reason stands in between.
            const std::string head = simconnect_status_unloadable(c.unloadable, "");
            const std::string open = head.substr(0, head.size() - std::string("）").size());
            ASSERT_GT(search.status.size(), head.size()) << c.what << ": the reason is missing: " << search.status;
            EXPECT_EQ(search.status.substr(0, open.size()), open) << c.what << ": " << search.status;
            EXPECT_EQ(search.status.substr(search.status.size() - 3), "）") << c.what;
            // The search starts after the opening, so the path named there is not counted and only
            // the reason is examined.
            EXPECT_EQ(search.status.find(c.unloadable, open.size()), std::string::npos)
                << c.what << ": the reason repeats the path: " << search.status;
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The candidates are UTF-8; a user's folder is often named outside the ANSI code page.
TEST(LibrarySearch, LoadsFromAFolderNamedOutsideAscii) {
    namespace fs = std::filesystem;
    // On Windows a path built from a narrow string is read in the ANSI code page, so the UTF-8
    // name goes through path_from_utf8.
    const fs::path dir = fs::temp_directory_path() /
                         path_from_utf8("zarv_\xe6\xa8\xa1\xe6\x8b\x9f\xe5\x99\xa8_" +
                                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(fake_path()), dir / "SimConnect.dll");
    // u8string() gives UTF-8 on each platform, whereas string() would convert to the code page on
    // Windows. The bytes are then copied unchanged into the plain string the search takes.
    const std::u8string u8 = (dir / "SimConnect.dll").u8string();
    const std::string candidate(u8.begin(), u8.end());
    const SimConnectSearch search = find_simconnect_library({candidate});
    EXPECT_TRUE(search.found.has_value()) << search.status;
    std::error_code ec;
    fs::remove_all(dir, ec);  // Windows keeps a loaded library's file; the folder may stay
}

TEST(LibrarySearch, FindsALibraryBesideTheExecutable) {
    namespace fs = std::filesystem;
    const fs::path beside = fs::path(executable_dir()) / "SimConnect.dll";
    std::error_code ec;
    // A copy left by an earlier run goes; one this process still has loaded (Windows keeps its
    // file) is the same library and stays.
    fs::remove(beside, ec);
    // Without an overwrite option copy_file reports an error for an existing target, so a copy
    // that could not be removed must skip this step.
    if (!fs::exists(beside)) {
        fs::copy_file(fs::path(fake_path()), beside, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    // With the variable unset the executable's folder leads the list; a leftover value would be
    // tried first and could win.
    unset_env("ZARV_SIMCONNECT_DLL");
    const std::optional<FoundSimConnect> found = find_simconnect_library(simconnect_library_candidates()).found;
    // Done before the assertions so that a failure does not leave the copy for later searches to
    // find.
    fs::remove(beside, ec);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, executable_dir() + SEP + "SimConnect.dll");
}

// Each failing pass reports its case, then waits before the next: a link without a simulator
// must not busy the processor.
TEST(LinkPass, FailuresReportAndWaitBeforeRetrying) {
    struct Case {
        const char* what;
        std::vector<std::string> candidates;
        bool open_refused;
        std::string status;
    };
    const Case cases[] = {
        {"no library", {native_path("/nonexistent/SimConnect.dll")}, false, SIMCONNECT_STATUS_NOT_FOUND},
        {"entry point missing", {fake_partial_path(), fake_path()}, false,
         simconnect_status_lacks_entry(fake_partial_path(), "SimConnect_SetClientData")},
        {"open refused", {fake_path()}, true, SIMCONNECT_STATUS_NOT_CONNECTED},
    };
    for (const Case& c : cases) {
        fake().reset();
        if (c.open_refused) fake().set_open_result(sc::E_FAIL);
        SimConnectShared state;
        EXPECT_EQ(read(state, &SimConnectShared::status), SIMCONNECT_STATUS_SEARCHING);
        int passes = 0;
        SimConnectLinkConfig config;
        config.timings = quick_timings();
        // With 100 ms between passes, the 500 ms loop below starts about five. The bounds of 2 and
        // 6 leave room for a slow machine, while a pass that returned without waiting would go far
        // beyond 6.
        config.timings.not_found_retry = milliseconds(100);
        config.timings.reconnect_wait = milliseconds(100);
        // Asked for the list once per pass, so the counter gives the number of passes.
        config.candidates = [&] {
            ++passes;
            return c.candidates;
        };
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < milliseconds(500)) simconnect_link_pass(state, config);
        EXPECT_EQ(read(state, &SimConnectShared::status), c.status) << c.what;
        EXPECT_FALSE(read(state, &SimConnectShared::live)) << c.what;
        EXPECT_GE(passes, 2) << c.what;
        EXPECT_LE(passes, 6) << c.what;
        if (c.open_refused) {
            // Equal counts show that a refused open is tried once per pass and not repeated inside
            // it.
            EXPECT_EQ(fake().calls_starting("Open|").size(), static_cast<std::size_t>(passes)) << c.what;
            EXPECT_TRUE(fake().calls_starting("Close|").empty()) << "a refused open is not closed";
        }
    }
}

// The started link reports through the shared record only; the main loop copies under the mutex.
TEST(StartLink, ThreadReportsThroughTheSharedRecord) {
    SimConnectLinkConfig config;
    config.timings.not_found_retry = std::chrono::hours(1);  // the thread outlives the test, asleep
    // Captures nothing, so the thread that outlives this test holds no reference to its locals.
    config.candidates = [] { return std::vector<std::string>{native_path("/nonexistent/SimConnect.dll")}; };
    const std::shared_ptr<SimConnectShared> state = start_simconnect_link(config);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(wait_until([&] { return read(*state, &SimConnectShared::status) == SIMCONNECT_STATUS_NOT_FOUND; }));
    // One lock covers the three checks, so they describe the same moment.
    std::lock_guard lock(state->mutex);
    EXPECT_FALSE(state->live);
    EXPECT_FALSE(state->snapshot.has_value());
    EXPECT_TRUE(state->installer_message.empty());
}

TEST(HeadingCommand, QueuedNormalisedAndReplaced) {
    SimConnectShared state;
    simconnect_queue_heading_command(state, -90.0, -3.0);
    auto pending = read(state, &SimConnectShared::pending_command);
    ASSERT_EQ(pending.size(), 1u);
    // Headings are wrapped into one turn: -90 + 360 = 270, and below 725 - 720 = 5. The delta
    // keeps its sign and is not wrapped.
    EXPECT_DOUBLE_EQ(pending[0].heading, 270.0);
    EXPECT_DOUBLE_EQ(pending[0].delta, -3.0);
    simconnect_queue_heading_command(state, 725.0, 2.0);
    pending = read(state, &SimConnectShared::pending_command);
    // The second command replaces the first and the deltas are not summed: 2 is left, not -3 + 2 =
    // -1.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_DOUBLE_EQ(pending[0].heading, 5.0);
    EXPECT_DOUBLE_EQ(pending[0].delta, 2.0);
    // A value that is not a number leaves the last good command in place.
    simconnect_queue_heading_command(state, std::nan(""), 1.0);
    pending = read(state, &SimConnectShared::pending_command);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_DOUBLE_EQ(pending[0].heading, 5.0);
}

}  // namespace
}  // namespace zarv
