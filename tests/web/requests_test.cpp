#include "web/requests.h"

#include <gtest/gtest.h>

#include "web/fake_child.h"
#include "web/http_server.h"

namespace zarv {
namespace {

using test::set_env;

TEST(PsQuote, DoublesSingleQuotesOnly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"it's", "it''s"},
        {"''", "''''"},
        {"say \"hi\" `$x` $(y)", "say \"hi\" `$x` $(y)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ps_quote(c.in), c.out);
}

// A value that would end the quoted string and run a command of its own if a quote got through.
const std::string HOSTILE_URL = "https://x/'; Remove-Item -Recurse C:\\ ; '";
const std::string HOSTILE_BODY = "{\"message\":\"it's ' + (Get-Content secrets) + '\"}";

TEST(PowerShellScripts, EveryValueStaysInsideItsQuotes) {
    EXPECT_EQ(powershell_post_script(HOSTILE_URL, HOSTILE_BODY),
              "[Net.ServicePointManager]::SecurityProtocol=[Net.SecurityProtocolType]::Tls12; "
              "(Invoke-WebRequest -UseBasicParsing -TimeoutSec 20 -Method Post -ContentType 'application/json' "
              "-Uri 'https://x/''; Remove-Item -Recurse C:\\ ; ''' "
              "-Body '{\"message\":\"it''s '' + (Get-Content secrets) + ''\"}').Content");
    EXPECT_EQ(powershell_fetch_script("https://h/m'.json"),
              "[Net.ServicePointManager]::SecurityProtocol=[Net.SecurityProtocolType]::Tls12;          "
              "(Invoke-WebRequest -UseBasicParsing -TimeoutSec 20 -Uri 'https://h/m''.json').Content");
    EXPECT_EQ(powershell_download_script("https://h/p.zip", "C:\\Users\\O'Brien\\p.zip"),
              "[Net.ServicePointManager]::SecurityProtocol=[Net.SecurityProtocolType]::Tls12;                  "
              "Invoke-WebRequest -UseBasicParsing -TimeoutSec 180 -Uri 'https://h/p.zip' "
              "-OutFile 'C:\\Users\\O''Brien\\p.zip'");
    EXPECT_EQ(powershell_unpack_script("C:\\t\\it's.zip", "C:\\t\\pkg"), "Expand-Archive -Force 'C:\\t\\it''s.zip' 'C:\\t\\pkg'");
}

TEST(Invocations, ArgumentVectors) {
    EXPECT_EQ(curl_post_json_args("u"),
              (ArgVector{"curl", "-sS", "--ipv4", "--connect-timeout", "5", "--max-time", "20", "-H",
                         "Content-Type: application/json", "-X", "POST", "--data-binary", "@-", "u"}));
    EXPECT_EQ(curl_fetch_args("u"), (ArgVector{"curl", "-fsSL", "--connect-timeout", "8", "--max-time", "20", "u"}));
    EXPECT_EQ(curl_size_probe_args("u"), (ArgVector{"curl", "-fsSIL", "--connect-timeout", "8", "--max-time", "15", "u"}));
    EXPECT_EQ(curl_download_args("u", "z p"),
              (ArgVector{"curl", "-fsSL", "--connect-timeout", "8", "--max-time", "180", "-o", "z p", "u"}));
    EXPECT_EQ(powershell_command_args("s"), (ArgVector{"powershell", "-NoProfile", "-WindowStyle", "Hidden", "-Command", "s"}));
    EXPECT_EQ(powershell_updater_args("a.ps1", "new.exe", "t.exe", 4242),
              (ArgVector{"powershell", "-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-File",
                         "a.ps1", "-New", "new.exe", "-Target", "t.exe", "-ProcId", "4242"}));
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

TEST_F(PostThroughFake, PowerShellGetsOneScriptArgumentWithQuotesDoubled) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({"powershell"});
    set_env("FAKE_CHILD_OUT", "{\"ok\":true}");
    const RequestResult r = post_json_powershell(HOSTILE_URL, HOSTILE_BODY);
    EXPECT_EQ(r.reply, "{\"ok\":true}");
    EXPECT_EQ(recorded_args(),
              (ArgVector{"-NoProfile", "-WindowStyle", "Hidden", "-Command", powershell_post_script(HOSTILE_URL, HOSTILE_BODY)}));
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
