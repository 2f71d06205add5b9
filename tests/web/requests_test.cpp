#include "web/requests.h"

#include <gtest/gtest.h>

#include "base/json_fields.h"
#include "web/fake_child.h"
#include "web/http_server.h"

namespace zarv {
namespace {

using test::set_env;

// Values that would end a PowerShell string and run a command of their own if they reached the
// script text: the five characters PowerShell takes as a single quote (a Chinese input method
// types the curly ones), double quotes, line breaks, subexpressions and backticks.
const std::string HOSTILE[] = {
    "https://x/'; Start-Process calc; '",
    "\u2018;Start-Process calc;\u2018",
    "\u2019;Start-Process calc;\u2019",
    "\u201A;Start-Process calc;\u201A",
    "\u201B;Start-Process calc;\u201B",
    "\"; Start-Process calc; \"",
    "a\nStart-Process calc\r\nb",
    "$(Start-Process calc)",
    "`$(Start-Process calc)` `n",
    "{\"message\":\"it's ' + (Get-Content secrets) + '\\n来自 ZARV Gauges v0.9.13\"}",
};
const std::string HOSTILE_URL = HOSTILE[0];

const char* const PREFIX = "[Net.ServicePointManager]::SecurityProtocol=[Net.SecurityProtocolType]::Tls12;";

// Every script is fixed text: whatever the values, it reads them from its environment, and each
// value reaches the child exactly as given.
TEST(PowerShellScripts, NoValueEntersTheScriptText) {
    using Build = PowerShellScript (*)(std::string_view, std::string_view);
    const struct {
        const char* what;
        Build build;
        std::string text;
        const char* first_var;
        const char* second_var;
    } scripts[] = {
        // The reply's bytes go out as the server sent them, never as text in the console's code page.
        {"post", powershell_post_script,
         std::string(PREFIX) +
             " $r=Invoke-WebRequest -UseBasicParsing -TimeoutSec 20 -Method Post -ContentType 'application/json; charset=utf-8' "
             "-Uri $env:ZARV_PS_URL -Body ([Text.Encoding]::UTF8.GetBytes($env:ZARV_PS_BODY)); "
             "$b=$r.RawContentStream.ToArray(); $o=[Console]::OpenStandardOutput(); $o.Write($b,0,$b.Length); $o.Flush()",
         "ZARV_PS_URL", "ZARV_PS_BODY"},
        {"fetch", [](std::string_view url, std::string_view) { return powershell_fetch_script(url); },
         std::string(PREFIX) + std::string(10, ' ') +
             "$r=Invoke-WebRequest -UseBasicParsing -TimeoutSec 20 -Uri $env:ZARV_PS_URL; "
             "$b=$r.RawContentStream.ToArray(); $o=[Console]::OpenStandardOutput(); $o.Write($b,0,$b.Length); $o.Flush()",
         "ZARV_PS_URL", nullptr},
        // Every path is taken as it stands: -OutFile and -Path would read [ and ] as a pattern. The
        // body goes to the file as it comes, never whole into memory, so that its length can be watched.
        {"download", powershell_download_script,
         std::string(PREFIX) + std::string(18, ' ') +
             "$q=[Net.WebRequest]::Create($env:ZARV_PS_URL); $q.Timeout=180000; $q.ReadWriteTimeout=180000; "
             "$r=$q.GetResponse(); $f=[IO.File]::Create($env:ZARV_PS_OUT_FILE); "
             "try { $r.GetResponseStream().CopyTo($f) } finally { $f.Close(); $r.Close() }",
         "ZARV_PS_URL", "ZARV_PS_OUT_FILE"},
        {"unpack", powershell_unpack_script,
         "Expand-Archive -Force -LiteralPath $env:ZARV_PS_ZIP -DestinationPath $env:ZARV_PS_DEST", "ZARV_PS_ZIP",
         "ZARV_PS_DEST"},
    };
    for (const auto& sc : scripts) {
        for (const std::string& first : HOSTILE) {
            for (const std::string& second : {std::string("plain"), first}) {
                const PowerShellScript built = sc.build(first, second);
                EXPECT_EQ(built.text, sc.text) << sc.what << " with " << first;
                ChildEnvironment want = {{sc.first_var, first}};
                if (sc.second_var != nullptr) want.emplace_back(sc.second_var, second);
                EXPECT_EQ(built.env, want) << sc.what;
            }
        }
        for (const char* quote : {"\u2018", "\u2019", "\u201A", "\u201B", "\"", "`", "$(", "\n"})
            EXPECT_EQ(sc.text.find(quote), std::string::npos) << sc.what << " " << quote;
    }
}

// curl and powershell as the system has them: on Windows by full path in the system folder, so
// that no copy beside the program or in the working directory runs instead.
std::string system_copy(const char* windows_path, const char* name) {
#ifdef _WIN32
    (void)name;
    std::string root = get_env("SystemRoot").value_or("");
    EXPECT_FALSE(root.empty());
    return root + "\\system32\\" + windows_path;
#else
    (void)windows_path;
    return name;
#endif
}

bool same_program(std::string a, std::string b) {
#ifdef _WIN32
    // Windows paths compare without regard to case.
    for (std::string* s : {&a, &b})
        for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
    return a == b;
}

TEST(Invocations, ArgumentVectors) {
    const std::string curl = system_copy("curl.exe", "curl");
    const std::string ps = system_copy("WindowsPowerShell\\v1.0\\powershell.exe", "powershell");
    // Every address comes last, after "--" (never read as an option) and with --globoff (never a
    // pattern of several addresses).
    const struct {
        ArgVector argv;
        const std::string& program;
        ArgVector rest;
    } cases[] = {
        {curl_post_json_args("u"), curl,
         {"-sS", "--ipv4", "--connect-timeout", "5", "--max-time", "20", "-H", "Content-Type: application/json", "-X",
          "POST", "--data-binary", "@-", "--globoff", "--", "u"}},
        {curl_fetch_args("u"), curl, {"-fsSL", "--connect-timeout", "8", "--max-time", "20", "--globoff", "--", "u"}},
        {curl_size_probe_args("u"), curl, {"-fsSIL", "--connect-timeout", "8", "--max-time", "15", "--globoff", "--", "u"}},
        {curl_download_args("u", "z p", 12345), curl,
         {"-fsSL", "--connect-timeout", "8", "--max-time", "180", "--max-filesize", "12345", "-o", "z p", "--globoff",
          "--", "u"}},
        {curl_download_args("u", "z", PACKAGE_LIMIT_BYTES), curl,
         {"-fsSL", "--connect-timeout", "8", "--max-time", "180", "--max-filesize", "1073741824", "-o", "z", "--globoff",
          "--", "u"}},
        {powershell_command_args("s"), ps, {"-NoProfile", "-WindowStyle", "Hidden", "-Command", "s"}},
        {powershell_updater_args("a.ps1", "new.exe", "t.exe", 4242), ps,
         {"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-File", "a.ps1", "-New", "new.exe",
          "-Target", "t.exe", "-ProcId", "4242"}},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.argv.empty());
        EXPECT_TRUE(same_program(c.argv[0], c.program)) << c.argv[0] << " for " << c.program;
        EXPECT_EQ(ArgVector(c.argv.begin() + 1, c.argv.end()), c.rest) << c.argv[0];
    }
}

TEST(JsonBoolField, ReadsOnlyTheFirstQuotedKey) {
    const struct {
        std::string text;
        std::optional<bool> want;
    } cases[] = {
        {"{\"ok\": true}", true},
        {"{\"ok\":false,\"error\":\"x\"}", false},
        {"{\"ok\" \n:\t truex}", true},
        {"{\"ok\": \"true\"}", std::nullopt},
        {"{\"error\":\"ok\", \"ok\": true}", std::nullopt},
        {"{\"okay\": true}", std::nullopt},
        {"{\"ok\":\u3000true}", true},
        {"{\"ok\": tru", std::nullopt},
        {"plain text", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(json_bool_field(c.text, "ok"), c.want) << c.text;
}

TEST(ResultTexts, ExitCodesCharactersAndDecoding) {
    EXPECT_EQ(exit_code_text(22), "Some(22)");
    EXPECT_EQ(exit_code_text(-1073741515), "Some(-1073741515)");
    EXPECT_EQ(decode_utf8_lossy("ok \xE4\xB8\xAD"), "ok \xE4\xB8\xAD");
    EXPECT_EQ(decode_utf8_lossy("a\xFF" "b\xE4\xB8"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(decode_utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    std::string chinese;
    for (int i = 0; i < 500; ++i) chinese += "错";
    const std::string cut = stderr_excerpt("  \n" + chinese + "\n");
    EXPECT_EQ(cut.size(), 200u * 3);
    EXPECT_EQ(cut, chinese.substr(0, 600));
}

#ifdef _WIN32
#define NEEDS_POSIX_PROGRAMS() GTEST_SKIP() << "curl and powershell are not available under wine"
#else
#define NEEDS_POSIX_PROGRAMS() (void)0
#endif

class PostThroughFake : public test::FakeChildTest {};

TEST_F(PostThroughFake, CurlReplyIsAnyNonBlankOutputWhateverTheExitCode) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({"curl"});
    const struct {
        const char* out;
        const char* err;
        const char* code;
        std::optional<std::string> reply;
        std::string error;
    } cases[] = {
        {"{\"ok\":true}", "", "0", "{\"ok\":true}", ""},
        {" partial body\n", "timed out", "28", " partial body\n", ""},
        {" \n\t", "", "0", std::nullopt, "curl 退出码 Some(0): "},
        {"", "  curl: (7) Failed to connect\n", "7", std::nullopt, "curl 退出码 Some(7): curl: (7) Failed to connect"},
    };
    for (const auto& c : cases) {
        set_env("FAKE_CHILD_OUT", c.out);
        set_env("FAKE_CHILD_ERR", c.err);
        set_env("FAKE_CHILD_EXIT", c.code);
        const RequestResult r = post_json_curl("http://127.0.0.1:1/api", "{\"a\":\"it's\"}");
        EXPECT_EQ(r.reply, c.reply) << c.out;
        EXPECT_EQ(r.error, c.error) << c.out;
    }
    const ArgVector sent = curl_post_json_args("http://127.0.0.1:1/api");
    EXPECT_EQ(recorded_args(), ArgVector(sent.begin() + 1, sent.end()));
    EXPECT_EQ(test::read_bytes(stdin_file), "{\"a\":\"it's\"}");
}

TEST_F(PostThroughFake, PowerShellGetsTheFixedScriptAndTheValuesInItsEnvironment) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({"powershell"});
    set_env("FAKE_CHILD_OUT", "{\"ok\":true}");
    // A value of the same name in our own environment does not reach the child.
    set_env("ZARV_PS_BODY", "inherited");
    for (const std::string& hostile : HOSTILE) {
        const RequestResult r = post_json_powershell(HOSTILE_URL, hostile);
        EXPECT_EQ(r.reply, "{\"ok\":true}") << r.error;
        EXPECT_EQ(recorded_args(), (ArgVector{"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                                              powershell_post_script("u", "b").text}));
        EXPECT_EQ(recorded_script_env(), (ChildEnvironment{{"ZARV_PS_BODY", hostile}, {"ZARV_PS_URL", HOSTILE_URL}}));
    }
    test::unset_env("ZARV_PS_BODY");
}

TEST_F(PostThroughFake, PowerShellNeedsExitZeroAndOutput) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({"powershell"});
    const struct {
        const char* out;
        const char* err;
        const char* code;
        std::string error;
    } cases[] = {
        {"", "", "0", "PowerShell 请求失败 Some(0): "},
        {"{\"ok\":true}", " Invoke-WebRequest: 500 \n", "1", "PowerShell 请求失败 Some(1): Invoke-WebRequest: 500"},
    };
    for (const auto& c : cases) {
        set_env("FAKE_CHILD_OUT", c.out);
        set_env("FAKE_CHILD_ERR", c.err);
        set_env("FAKE_CHILD_EXIT", c.code);
        const RequestResult r = post_json_powershell("http://127.0.0.1:1/api", "{}");
        EXPECT_FALSE(r.reply);
        EXPECT_EQ(r.error, c.error);
    }
    // Whitespace alone is output here: only curl's reply is judged trimmed.
    set_env("FAKE_CHILD_OUT", " ");
    set_env("FAKE_CHILD_ERR", "");
    set_env("FAKE_CHILD_EXIT", "0");
    EXPECT_EQ(post_json_powershell("http://127.0.0.1:1/api", "{}").reply, " ");
}

TEST_F(PostThroughFake, MissingProgramsAreStartFailures) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({}, false);
    const RequestResult c = post_json_curl("http://127.0.0.1:1/api", "{}");
    EXPECT_FALSE(c.reply);
    EXPECT_TRUE(c.error.starts_with("curl 启动失败: ")) << c.error;
    EXPECT_GT(c.error.size(), std::string("curl 启动失败: ").size());
    const RequestResult p = post_json_powershell("http://127.0.0.1:1/api", "{}");
    EXPECT_TRUE(p.error.starts_with("PowerShell 启动失败: ")) << p.error;
}

TEST(PostThroughCurl, SendsTheBodyToALocalServer) {
#ifdef _WIN32
    GTEST_SKIP() << "no curl under wine";
#else
    test::HttpServer server("{\"ok\": true}");
    // Quotes, a backslash, non-ASCII and something a shell would act on: all must arrive as sent.
    const std::string body = "{\"message\":\"it's \\\"x\\\" 中文 $(id) `id`\"}";
    const RequestResult r = post_json_curl(server.base_url() + "/api/feedback", body);
    ASSERT_EQ(r.reply, "{\"ok\": true}") << r.error;
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/api/feedback");
    EXPECT_NE(reqs[0].headers.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(reqs[0].body, body);
#endif
}

TEST(PostThroughCurl, EndlessReplyIsCutOffAtTheLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "no curl under wine";
#else
    test::HttpServer server("");
    server.endless();
    const RequestResult r = post_json_curl(server.base_url() + "/api/feedback", "{}");
    EXPECT_FALSE(r.reply);
    EXPECT_EQ(r.error, "curl 回复超过 65536 字节");
#endif
}

TEST(PostThroughCurl, NothingListeningGivesCurlsExitCodeAndMessage) {
#ifdef _WIN32
    GTEST_SKIP() << "no curl under wine";
#else
    std::string url;
    {
        test::HttpServer gone("");
        url = gone.base_url() + "/api/feedback";
    }
    const RequestResult r = post_json_curl(url, "{}");
    EXPECT_FALSE(r.reply);
    EXPECT_TRUE(r.error.starts_with("curl 退出码 Some(7): curl: (7)")) << r.error;
#endif
}

}  // namespace
}  // namespace zarv
