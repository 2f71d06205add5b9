/*
 * Checks how an update package is fetched, verified, unpacked and handed to the updater script.
 * The first tests call single functions on addresses, headers, zip directories and digests; those
 * on the Install fixture run install_worker to its end against a FakeWorld and a scratch folder.
 * Such a test queues downloads and replies first, then compares the final UpdateState, the
 * recorded calls and the log. States in between are caught by the fixture's sleep hook. Error
 * texts are compared whole, so rewording a message in the worker fails here.
 */
#include "update/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fake_io.h"
#include "web/requests.h"
#include "platform/paths.h"
#include "sha256/sha256.h"
#include "update/manifest.h"
#include "zip_fixture.h"
#include "test_env.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;
using test::exited;
using test::not_started;

// 3015 bytes, long enough that a third of a package holding it is still a visible step of
// progress.
const std::string PROGRAM = std::string("MZ new program ") + std::string(3000, 'x');

// The parameter starts a query with ? when the address has none and is appended with & when it has
// one, so an existing sig=a stays intact.
TEST(PackageUrl, TimeParameterJoinsExistingQuery) {
    EXPECT_EQ(package_download_url("https://h/p.zip", 17), "https://h/p.zip?t=17");
    EXPECT_EQ(package_download_url("https://h/p.zip?sig=a", 17), "https://h/p.zip?sig=a&t=17");
}

// The scheme is matched without regard to case, but it must be the very start of the text: a
// leading space, a single slash or another scheme is refused. Text that begins with a dash is
// refused too, as a command line tool could read it as an option.
TEST(PackageUrl, OnlyWebAddressesAreFetched) {
    for (const char* ok : {"https://h/p.zip", "HTTP://h/p.zip", "http://127.0.0.1:8/x"})
        EXPECT_TRUE(is_web_address(ok)) << ok;
    for (const char* bad :
         {"", "-o/etc/passwd", "--config=x", "file:///c:/x.zip", "ftp://h/p", " https://h", "https:/h"})
        EXPECT_FALSE(is_web_address(bad)) << bad;
}

// With redirects the headers of several responses follow one another, and the last one describes
// the file: 0 from the 302 gives way to 99. The last header also wins when it is no number, so 5
// followed by "nope" gives 0, not 5. Bare line feeds, spaces about the value and a plus sign are
// accepted, while X-Content-Length is a different header.
TEST(ContentLength, LastHeaderWins) {
    struct Case {
        const char* headers;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", 1234},
        {"HTTP/1.1 302 Found\r\ncontent-length: 0\r\nLocation: x\r\n\r\nHTTP/2 200\r\nCONTENT-LENGTH:  +99 \r\n\r\n",
         99},
        {"HTTP/1.1 200 OK\nContent-Length: 5\nContent-Length: nope\n", 0},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n", 0},
        {"  content-length: 7  ", 7},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(content_length_from_headers(c.headers), c.size) << c.headers;
}

// Pins the script byte for byte, so a change to it has to come with a new size, line count and
// digest here. The text is plain ASCII and starts directly with param, without a byte order mark;
// Windows PowerShell reads such a file in the system's code page, and ASCII reads the same in the
// usual ones.
TEST(UpdaterScript, FixedText) {
    EXPECT_EQ(UPDATER_SCRIPT.size(), 1064u);
    size_t lines = 0;
    for (size_t i = 0; i < UPDATER_SCRIPT.size(); ++i) {
        ASSERT_LT(static_cast<unsigned char>(UPDATER_SCRIPT[i]), 0x80u);
        if (UPDATER_SCRIPT[i] == '\n') {
            // Guards the look back at i - 1 on the next line.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(UPDATER_SCRIPT[i - 1], '\r');
            ++lines;
        }
    }
    EXPECT_EQ(lines, 13u);
    EXPECT_TRUE(UPDATER_SCRIPT.starts_with("param([string]$New,[string]$Target,[int]$ProcId)\r\n"));
    EXPECT_TRUE(
        UPDATER_SCRIPT.ends_with("Remove-Item -LiteralPath $PSCommandPath -Force -ErrorAction SilentlyContinue\r\n"));
    EXPECT_EQ(sha256_hex(UPDATER_SCRIPT), "9d580ec858baa3ce092b4188bafb6a01f6d9d2c2d175ba6bedb9ce6e4e5ae0e6");
}

// Folder entries are listed too, with their trailing slash. An archive without entries gives an
// empty list, while text that is no readable archive gives nullopt; callers can tell the two
// apart.
TEST(ZipEntries, NamesFromTheCentralDirectory) {
    const std::string zip =
        test::make_zip({{"ZarvGauges.exe", "MZ"}, {"docs/", ""}, {"docs/readme.txt", "hi"}}, "a comment");
    EXPECT_EQ(zip_entry_names(zip), (std::vector<std::string>{"ZarvGauges.exe", "docs/", "docs/readme.txt"}));
    EXPECT_EQ(zip_entry_names(test::make_zip({})), std::vector<std::string>{});
    EXPECT_EQ(zip_entry_names("not a zip at all, just some bytes"), std::nullopt);
    // The last 30 bytes are the 9 of the comment and 21 of the 22 of the end record, so no end
    // record can be found.
    EXPECT_EQ(zip_entry_names(zip.substr(0, zip.size() - 30)), std::nullopt) << "cut short";
    std::string lying = zip;
    // Skips back over the 9-byte comment and 12 bytes into the 22-byte end record, which is its
    // offset 10: the low byte of the total entry count. It becomes 9 where the archive has 3.
    lying[zip.size() - 9 - 12] = 9;  // the end record claims more entries than there are
    EXPECT_EQ(zip_entry_names(lying), std::nullopt);
}

// Both slashes separate parts, as on Windows. A part made of dots and spaces, such as "..." or "..
// ", is refused because Windows drops trailing dots and spaces from names. A colon is refused
// anywhere, since it can name a drive or an alternate stream. The check goes by the parts and not
// by where the path ends up, so "a/.." fails although it stays inside, while "./x" and "..foo"
// pass.
TEST(ZipEntries, NamesThatLeaveTheFolder) {
    for (const char* ok : {"ZarvGauges.exe", "a/b/c.txt", "a\\b.txt", "..foo", "foo..", "a/.hidden", "./x"})
        EXPECT_TRUE(zip_entry_name_is_safe(ok)) << ok;
    for (const char* bad : {"", "../x", "a/../../x", "..\\x", "a\\..\\..\\x", "/etc/x", "\\x", "C:x", "C:\\x",
                            "ZarvGauges.exe:evil", "...\\x", ". .\\x", "a/..", ".. /x"})
        EXPECT_FALSE(zip_entry_name_is_safe(bad)) << bad;
}

TEST(FileDigest, ReadInPiecesAsTheWholeText) {
    const fs::path dir = test::fresh_test_dir("zarv-digest-");
    const fs::path file = dir / "update.zip";
    // Lengths about the piece size and the 64-byte block, which are where a piecewise digest errs.
    for (size_t size : {size_t(0), size_t(1), size_t(63), size_t(64), FILE_DIGEST_CHUNK - 1, FILE_DIGEST_CHUNK,
                        FILE_DIGEST_CHUNK + 1, 3 * FILE_DIGEST_CHUNK + 55}) {
        // The last length ends 55 bytes past whole pieces: SHA-256 adds one mark byte and an
        // 8-byte length, and 55 + 1 + 8 just fills a 64-byte block.
        std::string bytes(size, '\0');
        // i * 131 alone would repeat every 256 bytes; the i / 7 term breaks that repeat, so pieces
        // read twice or in the wrong order are likelier to change the digest.
        for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 131 + i / 7);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const FileDigest d = file_sha256_hex(file);
        EXPECT_EQ(d.hex, sha256_hex(bytes)) << size;
        EXPECT_EQ(d.error, "") << size;
    }
    // A file that cannot be read gives no digest and a reason, never the digest of empty input,
    // which the size 0 above shows to be a valid result.
    const FileDigest missing = file_sha256_hex(dir / "absent.zip");
    EXPECT_EQ(missing.hex, std::nullopt);
    EXPECT_NE(missing.error, "");
    fs::remove_all(dir);
}

// Only the directory is read from the file: a directory that begins further from the end than
// the end record search reaches is read in a second round.
TEST(ZipEntries, NamesFromAFile) {
    const fs::path dir = test::fresh_test_dir("zarv-zip-names-");
    const fs::path file = dir / "update.zip";
    std::vector<std::pair<std::string, std::string>> many;
    // A directory entry takes 46 bytes plus its name, so 1500 of them pass 69,000 bytes. An end
    // record lies within the last 65,557 bytes (22 and a comment of at most 65,535), so this
    // directory starts before that stretch. The second archive below has the longest comment
    // possible and puts the record itself at the far edge.
    for (int i = 0; i < 1500; ++i) many.push_back({"docs/page-" + std::to_string(i) + ".txt", "p"});
    many.push_back({"ZarvGauges.exe", PROGRAM});
    const std::string zips[] = {
        test::make_zip({{"ZarvGauges.exe", PROGRAM}, {"docs/", ""}}, "a comment"),
        test::make_zip({{"big.bin", std::string(300000, 'b')}, {"ZarvGauges.exe", "MZ"}}, std::string(65535, 'c')),
        test::make_zip(many),
        test::make_zip({}),
    };
    for (const std::string& zip : zips) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << zip;
        const auto names = zip_entry_names_in_file(file);
        ASSERT_TRUE(names.has_value()) << zip.size();
        EXPECT_EQ(names, zip_entry_names(zip)) << zip.size();
    }
    // The file still holds the last archive of the loop, the empty one. The fallback has one
    // element, so a nullopt would show as size 1 and fail.
    EXPECT_EQ(zip_entry_names_in_file(file).value_or(std::vector<std::string>{"x"}).size(), 0u);
    // The third text is the second half of an archive: its end record is whole, but the directory
    // offset in it was counted from the start of the uncut file.
    for (const std::string& bad : {std::string("not a zip at all"), zips[2].substr(0, zips[2].size() - 30),
                                   zips[2].substr(zips[2].size() / 2)}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
        EXPECT_EQ(zip_entry_names_in_file(file), std::nullopt) << bad.size();
    }
    EXPECT_EQ(zip_entry_names_in_file(dir / "absent.zip"), std::nullopt);
    fs::remove_all(dir);
}

// Gives each test a fresh world, shared state and scratch folder. world is declared before io
// because fake_io(world) needs it, and a test that replaces world must build io anew, since the
// old closures hold the old world.
struct Install : ::testing::Test {
    std::shared_ptr<test::FakeWorld> world = std::make_shared<test::FakeWorld>();
    UpdateIo io = test::fake_io(world);
    std::shared_ptr<UpdateShared> shared = std::make_shared<UpdateShared>();
    std::vector<UpdateState> seen;
    fs::path root;

    void SetUp() override {
        root = test::fresh_test_dir("zarv-install-test-");
        // A quote in the folder name on purpose: it has to survive every command it reaches.
        io.work_dir = root / "tmp'dir" / "zarv-gauges-update";
        io.target = path_text(root / "app" / "ZarvGauges.exe");
        io.process_id = 4242;
        // The worker sleeps between looks at a running download, so this takes one snapshot of the
        // shared state per look that found the child still running.
        world->on_sleep = [this] { seen.push_back(update_state_copy(*shared)); };
    }
    void TearDown() override { fs::remove_all(root); }

    // Gives the UTF-8 bytes as a plain string, the form that the fake's path_from_utf8 turns back
    // into a path.
    static std::string path_text(const fs::path& p) {
        auto u = p.u8string();
        return std::string(u.begin(), u.end());
    }
    // The digest is that of package, so the result fits a download of the same bytes. A size of 0
    // means the manifest names none, and the worker then asks probe_size.
    Manifest manifest_for(const std::string& package, std::uint64_t size) {
        return Manifest{"0.9.14", "https://h/p.zip", "", sha256_hex(package), size};
    }
    // Queues a download with the default two running looks: a third of the bytes, two thirds, then
    // all of them with exit_code. Downloads for one tool are used up in the order they were
    // served.
    void serve(const std::string& tool, const std::string& bytes, int exit_code = 0) {
        test::FakeWorld::Download d;
        d.bytes = bytes;
        d.exit_code = exit_code;
        world->downloads[tool].push_back(d);
    }
    // Runs on the test's own thread and returns when the worker has finished, so its results can
    // be read at once.
    void run(const Manifest& m) { install_worker(m, shared, io); }
    // As the program runs it: an exception that left the worker would end the test program.
    void run_on_own_thread(const Manifest& m) {
        // An exception that leaves a std::thread calls std::terminate, while one on the test's
        // thread would be caught by the test framework. Joining at once makes the world and the
        // state readable without further waiting.
        std::thread([&] { install_worker(m, shared, io); }).join();
    }
    UpdateState state() { return update_state_copy(*shared); }
};

// Follows a good package through the whole run. The manifest has no size, so the total shown as
// progress has to come from the probed Content-Length.
TEST_F(Install, VerifiedPackageStartsTheUpdater) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}, {"notes.txt", "n"}});
    serve("download_curl", zip);
    Manifest m = manifest_for(zip, 0);
    world->reply("probe_size", exited(0, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(zip.size()) + "\r\n"));
    run(m);
    ASSERT_EQ(state(), UpdateState(update::Restarting{})) << update_state_text(state());

    // Progress while curl runs: the file's growing length against the probed size.
    ASSERT_GE(seen.size(), 2u);
    std::uint64_t last = 0;
    for (const UpdateState& s : seen) {
        auto* d = std::get_if<update::Downloading>(&s);
        ASSERT_NE(d, nullptr) << update_state_text(s);
        EXPECT_EQ(d->version, "0.9.14");
        EXPECT_EQ(d->total, zip.size());
        EXPECT_GE(d->done, last);
        last = d->done;
    }
    EXPECT_GT(last, 0u);
    // The fake clock starts at zero and moves only by sleeping, so this pins one 120 ms sleep per
    // snapshot: two of them make 240 ms.
    EXPECT_EQ(world->now.time_since_epoch(), std::chrono::milliseconds(120) * long(seen.size()));

    const fs::path work = io.work_dir;
    std::ifstream script(work / "zarv-update.ps1", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, UPDATER_SCRIPT);
    const std::string url = "https://h/p.zip?t=1700000000";
    // The whole list is compared, so an extra call fails too: a child that exited by itself gets
    // no "end download_curl", and PowerShell is not asked to download. The quote in the folder
    // name has to arrive unchanged in these paths, and t carries the fake's unix_now.
    EXPECT_EQ(world->calls, (std::vector<std::string>{
                                "probe_size " + url,
                                "download_curl " + url + " -> " + path_text(work / "update.zip"),
                                "unpack " + path_text(work / "update.zip") + " -> " + path_text(work / "pkg"),
                                "start_updater " + path_text(work / "zarv-update.ps1") + " | " +
                                    path_text(work / "pkg" / "ZarvGauges.exe") + " | " + io.target + " | 4242",
                            }));
    EXPECT_EQ(world->log, (std::vector<std::string>{"更新器目标 " + io.target, "更新 0.9.14 已就绪，重启中"}));
}

// PowerShell takes over both when curl cannot start and when it exits with an error, and the log's
// first line gives the reason. The run still ends in Restarting.
TEST_F(Install, CurlFailureFallsBackToPowerShell) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    struct Case {
        std::optional<std::string> curl_start_error;
        int curl_exit;
        std::string log_line;
    };
    const Case cases[] = {
        {"No such file or directory", 0, "curl 下载失败(curl 启动失败: No such file or directory)，回退 PowerShell"},
        {std::nullopt, 22, "curl 下载失败(curl 退出码 Some(22))，回退 PowerShell"},
    };
    for (const Case& c : cases) {
        // The cases share one world, so what an earlier one recorded has to go first. The download
        // queues need no clearing, because both entries of a case are used up by its run.
        world->log.clear();
        world->calls.clear();
        seen.clear();
        test::FakeWorld::Download curl;
        curl.start_error = c.curl_start_error;
        curl.exit_code = c.curl_exit;
        world->downloads["download_curl"].push_back(curl);
        serve("download_powershell", zip);
        run(manifest_for(zip, zip.size()));
        EXPECT_EQ(state(), UpdateState(update::Restarting{})) << update_state_text(state());
        ASSERT_FALSE(world->log.empty());
        EXPECT_EQ(world->log.front(), c.log_line);
        EXPECT_FALSE(world->calls.front().starts_with("probe_size")) << "the manifest gave the size";
        ASSERT_FALSE(seen.empty());
        // The last snapshot comes from the PowerShell download, so the total from the manifest has
        // to survive the change of tool.
        EXPECT_EQ(std::get<update::Downloading>(seen.back()).total, zip.size()) << update_state_text(seen.back());
    }
}

// Each case breaks one step of an otherwise good install and names the exact error text. That text
// must be the Failed state and, with a prefix, the last line of the log.
TEST_F(Install, FailuresEndInFailedWithTheirText) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    const std::string nested = test::make_zip({{"build/", ""}, {"build/ZarvGauges.exe", PROGRAM}});
    const std::string escaping = test::make_zip({{"ZarvGauges.exe", PROGRAM}, {"../../evil.ps1", "x"}});
    struct Case {
        const char* what;
        // Takes the fixture as an argument so that it fills the world made for its own case; the
        // loop replaces world before calling it.
        std::function<void(Install&, Manifest&)> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"both downloads fail",
         [&](Install& t, Manifest&) {
             // When both tools ran and failed, the text carries PowerShell's exit code, 1, and not
             // curl's 6.
             t.serve("download_curl", "", 6);
             t.serve("download_powershell", "", 1);
         },
         "网络下载失败，请检查网络后重试（Some(1)）"},
        {"no PowerShell either",
         [&](Install& t, Manifest&) {
             // When PowerShell cannot start, the text keeps curl's reason beside the start error,
             // since both are needed to understand the failure.
             t.serve("download_curl", "", 7);
             test::FakeWorld::Download ps;
             ps.start_error = "not found";
             t.world->downloads["download_powershell"].push_back(ps);
         },
         "网络下载失败（curl 退出码 Some(7)）；PowerShell 启动失败: not found"},
        {"curl cannot be asked, and no PowerShell",
         [&](Install& t, Manifest&) {
             test::FakeWorld::Download d;
             // Losing track of a running curl counts as a failed download, so PowerShell is still
             // tried.
             d.poll_error = "bad handle";
             t.world->downloads["download_curl"].push_back(d);
             test::FakeWorld::Download ps;
             ps.start_error = "not found";
             t.world->downloads["download_powershell"].push_back(ps);
         },
         "网络下载失败（curl 等待失败: bad handle）；PowerShell 启动失败: not found"},
        {"PowerShell cannot be asked",
         [&](Install& t, Manifest&) {
             t.serve("download_curl", "", 7);
             test::FakeWorld::Download d;
             d.poll_error = "bad handle";
             t.world->downloads["download_powershell"].push_back(d);
         },
         "下载等待失败: bad handle"},
        {"digest differs", [&](Install& t, Manifest& m) { t.serve("download_curl", zip + "x"); },
         "下载文件校验不符，请重新下载"},
        {"size differs though the digest matches",
         [&](Install& t, Manifest& m) {
             t.serve("download_curl", zip);
             // One more than the real size, so the download never passes the limit and the
             // comparison of sizes is what refuses it. The digest still fits.
             m.size = zip.size() + 1;
         },
         "下载文件校验不符，请重新下载"},
        {"empty digest in the manifest",
         [&](Install& t, Manifest& m) {
             t.serve("download_curl", zip);
             // A missing digest must count as a mismatch, not as nothing to check.
             m.sha256 = "";
         },
         "下载文件校验不符，请重新下载"},
        {"program inside a sub-folder",
         [&](Install& t, Manifest& m) {
             t.serve("download_curl", nested);
             // The digest is made to fit the changed package; otherwise the check before this one
             // would end the install and the missing program would never be noticed.
             m.sha256 = sha256_hex(nested);
         },
         "更新包内无程序文件"},
        {"entry that leaves the folder",
         [&](Install& t, Manifest& m) {
             t.serve("download_curl", escaping);
             // As above, the digest has to fit so that the run gets as far as the entry names.
             m.sha256 = sha256_hex(escaping);
         },
         "更新包含有不安全的路径: ../../evil.ps1"},
        {"unpack cannot start",
         [&](Install& t, Manifest&) {
             t.serve("download_curl", zip);
             t.world->unpacks.push_back(not_started("no powershell"));
         },
         "解压启动失败: no powershell"},
        {"unpack reports success but leaves no program",
         [&](Install& t, Manifest&) {
             t.serve("download_curl", zip);
             // Exit 0 without any file written: the worker has to look for the program after
             // unpacking and not rely on the exit code or on the entry names.
             t.world->unpacks.push_back(exited(0));
         },
         "更新包内无程序文件"},
        {"unpack fails",
         [&](Install& t, Manifest&) {
             t.serve("download_curl", zip);
             t.world->unpacks.push_back(exited(1));
         },
         "解压失败，请重试"},
        {"updater cannot start",
         [&](Install& t, Manifest&) {
             t.serve("download_curl", zip);
             t.world->updater_error = "access denied";
         },
         "更新器启动失败: access denied"},
        {"package address is not a web address", [&](Install& t, Manifest& m) { m.url = "-o/tmp/owned"; },
         "更新地址无效: -o/tmp/owned"},
    };
    for (const Case& c : cases) {
        world = std::make_shared<test::FakeWorld>();
        const fs::path work = io.work_dir;
        const std::string target = io.target;
        // A new UpdateIo has neither the work folder nor the target, so both are carried over from
        // the old one. The sleep hook is not set on the new world, so seen stays empty here.
        io = test::fake_io(world);
        io.work_dir = work;
        io.target = target;
        Manifest m = manifest_for(zip, 0);
        c.arrange(*this, m);
        run(m);
        EXPECT_EQ(state(), UpdateState(update::Failed{c.error})) << c.what << ": " << update_state_text(state());
        ASSERT_FALSE(world->log.empty());
        EXPECT_EQ(world->log.back(), "更新失败: " + c.error) << c.what;
        // One case gets as far as starting the updater; in the others a failure must come before
        // that call.
        if (!c.error.starts_with("更新器启动失败")) {
            for (const std::string& call : world->calls) EXPECT_FALSE(call.starts_with("start_updater")) << c.what;
        }
        // A download that failed leaves nothing that could be taken for a package.
        if (c.error.starts_with("网络下载失败") || c.error.starts_with("下载等待失败")) {
            EXPECT_FALSE(fs::exists(io.work_dir / "update.zip")) << c.what;
        }
        // Unverified bytes are never unpacked.
        if (c.error == "下载文件校验不符，请重新下载" || c.error.starts_with("更新包含有不安全的路径")) {
            for (const std::string& call : world->calls) EXPECT_FALSE(call.starts_with("unpack")) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(root / "evil.ps1"));
}

// A package far larger than any real one (a sparse file: no disk is used) is refused from its
// size, before any of it is read; nothing is held in memory whole.
TEST_F(Install, HugePackageIsRefusedByItsSize) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    std::vector<std::uint64_t> cannot_stretch;
    // One byte above the limit checks the edge, and 64 << 30 is 64 GiB.
    for (std::uint64_t size : {PACKAGE_LIMIT_BYTES + 1, std::uint64_t(64) << 30}) {
        // Wine stretches a file only where the disk has room for all of it; such a size cannot be
        // shown on this machine.
        const fs::path probe = root / "stretch-probe";
        std::ofstream(probe).close();
        std::error_code ec;
        // Tries the size on a scratch file first. The fake's own resize throws on failure, which
        // would end the install with another error text than the one expected.
        fs::resize_file(probe, size, ec);
        fs::remove(probe);
        if (ec) {
            cannot_stretch.push_back(size);
            continue;
        }
        test::FakeWorld::Download d;
        d.bytes = zip;
        // The file is stretched at the look that reports the exit, so the size has to be checked
        // after the child has finished as well as while it runs.
        d.sparse_size = size;
        world->downloads["download_curl"].push_back(d);
        run_on_own_thread(manifest_for(zip, 0));
        const std::string error = "更新包过大: " + std::to_string(size) + " 字节";
        EXPECT_EQ(state(), UpdateState(update::Failed{error})) << update_state_text(state());
        ASSERT_FALSE(world->log.empty());
        EXPECT_EQ(world->log.back(), "更新失败: " + error);
        for (const std::string& call : world->calls) EXPECT_FALSE(call.starts_with("unpack")) << call;
    }
    // Comes after the loop, so the sizes that could be made have been checked by then.
    if (!cannot_stretch.empty())
        GTEST_SKIP() << "no file of " << cannot_stretch.back() << " bytes can be made here (" << cannot_stretch.size()
                     << " size(s) left out)";
}

// Whatever a step throws, out of memory above all, ends as the install's error text on its own
// thread; the program goes on.
TEST_F(Install, AThrowingStepEndsAsItsErrorText) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    struct Case {
        const char* what;
        std::function<void(UpdateIo&)> arrange;
        std::string error;
    };
    const Case cases[] = {
        {"no memory for the download",
         [](UpdateIo& io) {
             // Thrown while the child is being launched, before there is a ChildLaunch to poll or
             // end.
             io.download_curl = [](const std::string&, const std::string&, std::uint64_t) -> ChildLaunch { throw std::bad_alloc(); };
         },
         "内存不足"},
        {"no memory for the unpack",
         [](UpdateIo& io) {
             io.unpack = [](const std::string&, const std::string&) -> CapturedRun { throw std::bad_alloc(); };
         },
         "内存不足"},
        {"a file system error",
         [](UpdateIo& io) {
             io.unpack = [](const std::string&, const std::string&) -> CapturedRun {
                 // Other exceptions keep their what() text behind a general prefix; bad_alloc has
                 // a fixed text of its own.
                 throw std::runtime_error("disk gone");
             };
         },
         "内部错误: disk gone"},
    };
    for (const Case& c : cases) {
        world->log.clear();
        // The first case replaces download_curl and leaves this entry in the queue. The next case
        // then takes that one, which makes no difference because the bytes are the same.
        serve("download_curl", zip);
        // Kept so that each case replaces one step of an unchanged io; without the copy the
        // throwing download would stay in place for the unpack cases.
        UpdateIo plain = io;
        c.arrange(io);
        run_on_own_thread(manifest_for(zip, zip.size()));
        io = plain;
        EXPECT_EQ(state(), UpdateState(update::Failed{c.error})) << c.what << ": " << update_state_text(state());
        ASSERT_FALSE(world->log.empty()) << c.what;
        EXPECT_EQ(world->log.back(), "更新失败: " + c.error) << c.what;
    }
}

TEST_F(Install, DigestIsComparedWithoutRegardToCase) {
    // The manifest reader lowers the published digest; an upper-case one from the server works.
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    serve("download_curl", zip);
    std::string upper = sha256_hex(zip);
    // The cast is needed because toupper is undefined for negative char values.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // Goes through read_manifest instead of manifest_for, because the lowering happens there. The
    // raw literal ends right after the quote that opens the digest, and the last piece closes it.
    auto parsed = read_manifest(R"({"version":"0.9.14","url":"https://h/p.zip","sha256":")" + upper + "\"}");
    ASSERT_TRUE(std::holds_alternative<Manifest>(parsed));
    run(std::get<Manifest>(parsed));
    EXPECT_EQ(state(), UpdateState(update::Restarting{})) << update_state_text(state());
}

// curl stops at the size the manifest announces; without one, at a fixed ceiling (the server's
// own Content-Length bounds nothing).
TEST_F(Install, CurlDownloadIsBounded) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    serve("download_curl", zip);
    serve("download_curl", zip);
    run(manifest_for(zip, zip.size()));
    EXPECT_EQ(state(), UpdateState(update::Restarting{})) << update_state_text(state());
    // The server announces about 100 GB and the install still succeeds: the probed length serves
    // as the total for progress, and the limit given to curl below stays PACKAGE_LIMIT_BYTES.
    world->reply("probe_size", exited(0, "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n"));
    run(manifest_for(zip, 0));
    EXPECT_EQ(state(), UpdateState(update::Restarting{})) << update_state_text(state());
    // One limit per run, in order: the manifest's size first, then the fixed ceiling.
    EXPECT_EQ(world->curl_download_limits, (std::vector<std::uint64_t>{zip.size(), PACKAGE_LIMIT_BYTES}));
}

// The file on disk is the bound: a child whose file passes the manifest's size is ended at the
// next look, and curl's own refusal of an announced length above it (exit 63) is final. Too
// large is the package's fault, so no other way of fetching it is tried, and nothing is left.
TEST_F(Install, OversizedDownloadIsEndedWithoutFallback) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    const std::uint64_t limit = 1000;
    struct Case {
        const char* what;
        std::vector<test::FakeWorld::Download> curl, powershell;
        std::string error;
        std::vector<std::string> ended;  // the children ended by the updater
    };
    // Five running looks grow the file by a sixth each: 3000 bytes show 500, 1000, 1500. At 1000
    // the file equals the limit and may go on; at 1500 it is over, and that is the number in the
    // error text.
    auto growing = [](std::size_t bytes) {
        test::FakeWorld::Download d;
        d.bytes = std::string(bytes, 'z');
        d.polls = 5;
        return d;
    };
    test::FakeWorld::Download refused;
    // The child wrote nothing, so there is no file length to report and the text names the limit
    // instead. It exited by itself, so nothing has to be ended.
    refused.exit_code = 63;
    test::FakeWorld::Download unreachable;
    // An ordinary failure, which does lead to PowerShell; the same limit then has to hold for that
    // child.
    unreachable.exit_code = 7;
    const Case cases[] = {
        {"curl writes past the size", {growing(3000)}, {}, "更新包过大: 1500 字节", {"end download_curl"}},
        {"curl refuses the announced length", {refused}, {}, "更新包过大: 超过 1000 字节", {}},
        {"PowerShell writes past the size", {unreachable}, {growing(3000)}, "更新包过大: 1500 字节",
         {"end download_powershell"}},
    };
    for (const Case& c : cases) {
        world->calls.clear();
        world->log.clear();
        for (const auto& d : c.curl) world->downloads["download_curl"].push_back(d);
        for (const auto& d : c.powershell) world->downloads["download_powershell"].push_back(d);
        Manifest m = manifest_for(zip, limit);
        run(m);
        EXPECT_EQ(state(), UpdateState(update::Failed{c.error})) << c.what << ": " << update_state_text(state());
        std::vector<std::string> ended;
        for (const std::string& call : world->calls)
            if (call.starts_with("end ")) ended.push_back(call);
        // Compares the whole list: the child that grew too large is ended exactly once, and one
        // that had already exited is left alone.
        EXPECT_EQ(ended, c.ended) << c.what;
        const bool fell_back = std::any_of(world->calls.begin(), world->calls.end(),
                                           [](const std::string& call) { return call.starts_with("download_powershell "); });
        EXPECT_EQ(fell_back, !c.powershell.empty()) << c.what;
        EXPECT_FALSE(fs::exists(io.work_dir / "update.zip")) << c.what;
        ASSERT_FALSE(world->log.empty());
        EXPECT_EQ(world->log.back(), "更新失败: " + c.error) << c.what;
    }
}

// A throw while the download runs (here from the clock; in the program, no memory for the
// progress) ends the child too: nothing else would ever end it or give back its handle.
TEST_F(Install, AThrowWhileDownloadingEndsTheChild) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    serve("download_curl", zip);
    // The first look finds the child running and the worker then sleeps, so the throw comes in the
    // middle of the download.
    io.sleep = [](std::chrono::milliseconds) { throw std::runtime_error("clock gone"); };
    run_on_own_thread(manifest_for(zip, zip.size()));
    EXPECT_EQ(state(), UpdateState(update::Failed{"内部错误: clock gone"})) << update_state_text(state());
    // Being the last call, it also shows that PowerShell was not tried after the throw.
    EXPECT_EQ(world->calls.back(), "end download_curl");
}

// A package whose end record puts its directory far from the end is refused before the
// directory is read (it would be the whole file, in memory).
TEST_F(Install, DirectoryFarFromTheEndIsRefusedUnread) {
    // 5 << 20 is 5,242,880 bytes, more than the 4,194,304 named in the error, so a directory said
    // to start at the front of the file is too far from its end.
    std::string zip = test::make_zip({{"big.bin", std::string(5 << 20, 'b')}, {"ZarvGauges.exe", PROGRAM}});
    // The archive has no comment, so its last 22 bytes are the end record. The 4-byte directory
    // offset sits 16 bytes into it, which is 6 bytes before the end of the file.
    for (int i = 0; i < 4; ++i) zip[zip.size() - 6 + i] = 0;  // the end record's directory offset
    serve("download_curl", zip);
    // The digest is taken after the edit, so the package passes verification and reaches the check
    // of its directory.
    run(manifest_for(zip, zip.size()));
    EXPECT_EQ(state(), UpdateState(update::Failed{"更新包目录过大: 超过 4194304 字节"})) << update_state_text(state());
    for (const std::string& call : world->calls) EXPECT_FALSE(call.starts_with("unpack")) << call;
}

// Without a Content-Length the total stays 0 in each snapshot, and the install still goes through.
TEST_F(Install, UnknownSizeStaysZero) {
    const std::string zip = test::make_zip({{"ZarvGauges.exe", PROGRAM}});
    serve("download_curl", zip);
    world->reply("probe_size", exited(0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"));
    run(manifest_for(zip, 0));
    EXPECT_EQ(state(), UpdateState(update::Restarting{}));
    for (const UpdateState& s : seen) EXPECT_EQ(std::get<update::Downloading>(s).total, 0u);
}

// The work folder may hold the remains of an earlier install. The new package has its program
// under sub/, so the old file in pkg is the one thing that could be mistaken for it; the run has
// to fail instead of handing that file to the updater.
TEST_F(Install, OldWorkFolderIsReplaced) {
    fs::create_directories(io.work_dir / "pkg");
    std::ofstream(io.work_dir / "pkg" / "ZarvGauges.exe") << "stale";
    const std::string nested = test::make_zip({{"sub/ZarvGauges.exe", PROGRAM}});
    serve("download_curl", nested);
    run(manifest_for(nested, 0));
    EXPECT_EQ(state(), UpdateState(update::Failed{"更新包内无程序文件"})) << "a stale program must not be taken";
}

}  // namespace
}  // namespace zarv
