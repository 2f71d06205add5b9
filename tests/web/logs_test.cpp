#include "web/logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "platform/paths.h"
#include "web/fake_child.h"

namespace zarv {
namespace {

TEST(Logs, LineFormats) {
    EXPECT_EQ(update_log_line("发现新版 1.0.0 (当前 0.9.13)"), "[0.9.13] 发现新版 1.0.0 (当前 0.9.13)\n");
    EXPECT_EQ(service_log_line(1700000000, "x"), "[1700000000] x\n");
    EXPECT_EQ(service_log_line(-5, "x"), "[0] x\n");
}

// Outside text (a manifest's version, a child's error output) reaches both logs: each call is one
// line that starts with the log's own bracket, and the file stays valid UTF-8.
TEST(Logs, HostileTextStaysOnItsOwnLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string cleaned;
    };
    const Case cases[] = {
        {"line feed", "1.0\n[9.9.9] forged", "1.0 [9.9.9] forged"},
        {"carriage return", "1.0\rforged", "1.0 forged"},
        {"CR LF at the end", "1.0\r\n", "1.0  "},
        {"only line feeds", "\n\n", "  "},
        {"NUL, tab, escape", std::string("a\0b\tc\x1B[2Jd", 10), "a b c [2Jd"},
        {"C1 control and line separator", "a\xC2\x85" "b\xE2\x80\xA8" "c", "a b c"},
        {"invalid bytes", "v\xFF\xFE" "1", "v\xEF\xBF\xBD\xEF\xBF\xBD" "1"},
        {"cut multi-byte character", "\xE4\xB8", "\xEF\xBF\xBD"},
        {"Chinese kept", "更新失败: 内存不足", "更新失败: 内存不足"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_log_line(c.text), "[0.9.13] " + c.cleaned + "\n") << c.what;
        EXPECT_EQ(service_log_line(7, c.text), "[7] " + c.cleaned + "\n") << c.what;
    }

    const std::filesystem::path update = exe_dir() / UPDATE_LOG_NAME, service = exe_dir() / SERVICE_LOG_NAME;
    std::filesystem::remove(update);
    std::filesystem::remove(service);
    for (const Case& c : cases) {
        update_log(c.text);
        append_service_log(c.text);
    }
    for (const auto& [path, opening] :
         {std::pair{update, std::string("[0.9.13] ")}, std::pair{service, std::string("[")}}) {
        const std::string text = test::read_bytes(path);
        std::filesystem::remove(path);
        size_t lines = 0, pos = 0;
        while (pos < text.size()) {
            const size_t nl = text.find('\n', pos);
            ASSERT_NE(nl, std::string::npos) << path;
            const std::string line = text.substr(pos, nl - pos);
            EXPECT_TRUE(line.starts_with(opening)) << path << ": " << line;
            EXPECT_EQ(line.find('\r'), std::string::npos) << path << ": " << line;
            pos = nl + 1;
            ++lines;
        }
        EXPECT_EQ(lines, std::size(cases)) << path;
        EXPECT_TRUE(is_valid_utf8(text)) << path;
    }
}

// Outside text of any length gives a line of bounded length, the cut shown; text within the
// bound is kept whole.
TEST(Logs, LongOutsideTextIsCutWithAMark) {
    auto repeat = [](const std::string& piece, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += piece;
        return out;
    };
    const struct {
        const char* what;
        std::string text;
        std::string field;
    } cases[] = {
        {"a 60,000-character version", std::string(60000, '9'), std::string(LOG_FIELD_CHARS, '9') + LOG_CUT_MARK},
        {"exactly at the bound", std::string(LOG_FIELD_CHARS, 'x'), std::string(LOG_FIELD_CHARS, 'x')},
        {"one past it", std::string(LOG_FIELD_CHARS + 1, 'x'), std::string(LOG_FIELD_CHARS, 'x') + LOG_CUT_MARK},
        {"characters, not bytes", repeat("错", 500), repeat("错", LOG_FIELD_CHARS) + LOG_CUT_MARK},
        {"line breaks inside", repeat("a\n", 300), repeat("a ", 200) + LOG_CUT_MARK},
        {"short", "1.0.0", "1.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(log_field(c.text), c.field) << c.what;

    // A message made of several pieces is cut as a whole line.
    const std::string message = "查更新失败: " + std::string(100000, 'e');
    const std::string line = update_log_line(message);
    EXPECT_EQ(line, "[0.9.13] " + message.substr(0, std::string("查更新失败: ").size() + LOG_LINE_CHARS - 7) +
                        LOG_CUT_MARK + "\n");
    EXPECT_EQ(service_log_line(7, message), "[7] " + line.substr(std::string("[0.9.13] ").size()));
}

// Past its bound each log moves to NAME.1 and starts anew, so neither grows without end.
TEST(Logs, EachLogMovesAsidePastItsBound) {
    for (const char* name : {UPDATE_LOG_NAME, SERVICE_LOG_NAME}) {
        const std::filesystem::path log = exe_dir() / name, older = exe_dir() / (std::string(name) + ".1");
        std::filesystem::remove(older);
        std::string full;
        while (full.size() < LOG_MAX_BYTES - 20) full += "[0.9.13] 已是最新（清单 0.9.13）\n";
        { std::ofstream(log, std::ios::binary) << full; }
        if (name == std::string(UPDATE_LOG_NAME))
            update_log("发现新版 0.9.14 (当前 0.9.13)");
        else
            append_service_log("反馈 curl 失败(x)，回退 PowerShell");
        const std::string now = test::read_bytes(log), moved = test::read_bytes(older);
        std::filesystem::remove(log);
        std::filesystem::remove(older);
        EXPECT_EQ(moved, full) << name;
        EXPECT_TRUE(now.ends_with(")\n") || now.ends_with("PowerShell\n")) << name << ": " << now;
        EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 1) << name;
    }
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
