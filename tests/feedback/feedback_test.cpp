#include "feedback/feedback.h"

#include <gtest/gtest.h>

#include <thread>

#include "web/fake_child.h"
#include "web/http_server.h"
#include "web/logs.h"
#include "web/requests.h"

namespace zarv {
namespace {

using test::set_env;
using test::unset_env;

TEST(LooksLikeEmail, Rules) {
    const struct {
        const char* text;
        bool want;
    } cases[] = {
        {"a@b.cd", true},
        {"  pilot.one@mail.example.org \n", true},
        {"@b.cd", false},
        {"a@b@c.de", false},
        {"a@bcd", false},
        {"a@.b.cd", false},
        {"a@b.cd.", false},
        {"a@b..cd", false},
        {"a@b.c", false},
        {"a b@c.de", false},
        {"a@b.c\xE3\x80\x80" "d", false},  // an ideographic space inside
        {"   ", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(looks_like_email(c.text), c.want) << c.text;
}

TEST(JsonEscape, ControlCharactersQuotesAndBackslashes) {
    EXPECT_EQ(json_escape("say \"hi\"\\ \t\n\r\x01\x1b\x1f / \x7f 中文"),
              "say \\\"hi\\\"\\\\ \\t\\n\\r\\u0001\\u001b\\u001f / \x7f 中文");
}

TEST(FeedbackRequest, PlaceholderAddresses) {
    EXPECT_TRUE(is_placeholder_address(DEFAULT_FEEDBACK_BASE_URL));
    for (const char* url : {"https://invalid", "http://u:p@x.invalid:8/a", "x.INVALID/a?b"}) EXPECT_TRUE(is_placeholder_address(url)) << url;
    for (const char* url : {"http://127.0.0.1:8080", "https://invalid.example.com/x.invalid", "https://fb.example/?h=a.invalid",
                            "https://notinvalid"})
        EXPECT_FALSE(is_placeholder_address(url)) << url;
}

TEST(FeedbackRequest, AddressFromOverrideOrDefault) {
    EXPECT_EQ(feedback_request_url_from(std::nullopt), std::string(DEFAULT_FEEDBACK_BASE_URL) + "/api/feedback");
    EXPECT_EQ(feedback_request_url_from("http://127.0.0.1:8080//"), "http://127.0.0.1:8080/api/feedback");
    EXPECT_EQ(feedback_request_url_from("https://fb.example"), "https://fb.example/api/feedback");
}

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(FeedbackRequest, BodyTrimsCutsAndAddsTheVersion) {
    const std::string suffix = "\\n来自 ZARV Gauges v0.9.13";
    const struct {
        std::string contact, message, body;
    } cases[] = {
        {"  me@x.io \t", "\n hello \n", "{\"name\":\"\",\"contact\":\"me@x.io\",\"message\":\"hello" + suffix + "\",\"website\":\"\"}"},
        {"", "a\"b\\c\nd\te\x01", "{\"name\":\"\",\"contact\":\"\",\"message\":\"a\\\"b\\\\c\\nd\\te\\u0001" + suffix +
                                      "\",\"website\":\"\"}"},
        // Limits count characters, not bytes.
        {repeat("邮", 70), repeat("字", 3000),
         "{\"name\":\"\",\"contact\":\"" + repeat("邮", 60) + "\",\"message\":\"" + repeat("字", 1977) + suffix +
             "\",\"website\":\"\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(feedback_request_body(c.contact, c.message), c.body);
}

TEST(FeedbackReply, OkRateLimitedOrRefused) {
    EXPECT_TRUE(feedback_reply_result("{\"ok\":true}").ok());
    EXPECT_EQ(feedback_reply_result("{\"ok\":false,\"error\":\"rate_limited\"}").error, "提交过于频繁，请稍后再试");
    EXPECT_EQ(feedback_reply_result("{\"ok\":false}").error, "提交失败，请检查网络后重试");
    EXPECT_EQ(feedback_reply_result("<html>502 Bad Gateway</html>").error, "提交失败，请检查网络后重试");
    EXPECT_EQ(feedback_reply_result("{\"ok\":\"true\"}").error, "提交失败，请检查网络后重试");
}

TEST(FeedbackChannel, OneResultReachesTheReceiverOrIsDropped) {
    auto [tx, rx] = make_feedback_channel();
    EXPECT_FALSE(feedback_try_receive(rx));
    std::thread worker(feedback_worker, tx, std::string(), std::string(" \n "));
    worker.join();
    const auto got = feedback_try_receive(rx);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->error, "请先填写反馈内容");
    EXPECT_FALSE(feedback_try_receive(rx));

    auto [tx2, rx2] = make_feedback_channel();
    rx2 = FeedbackReceiver{};
    EXPECT_FALSE(feedback_send(tx2, FeedbackResult{}));
}

TEST(FeedbackChannel, PollTellsAResultFromAWorkerGoneWithoutOne) {
    {
        // The detached worker's one result, before its sender goes.
        auto [tx, rx] = make_feedback_channel();
        ASSERT_TRUE(start_feedback_worker(std::move(tx), std::string(), std::string(" ")));
        std::optional<FeedbackResult> got;
        for (int i = 0; i < 500 && !got; ++i) {
            got = feedback_poll(rx);
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(got->error, "请先填写反馈内容");
    }
    {
        // Every copy of the sender released without a send: an error, once the last one goes.
        auto [tx, rx] = make_feedback_channel();
        FeedbackSender copy = tx;
        tx = {};
        EXPECT_FALSE(feedback_poll(rx));
        copy = {};
        const auto got = feedback_poll(rx);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->error, FEEDBACK_LOST_TEXT);
        EXPECT_FALSE(feedback_try_receive(rx));  // the plain receive still waits for a result
    }
}

class SubmitFeedback : public test::FakeChildTest {
protected:
    std::filesystem::path service_log = exe_dir() / SERVICE_LOG_NAME;
    void SetUp() override {
        FakeChildTest::SetUp();
        std::filesystem::remove(service_log);
    }
    void TearDown() override {
        unset_env(FEEDBACK_URL_ENV);
        std::filesystem::remove(service_log);
        FakeChildTest::TearDown();
    }
};

#ifdef _WIN32
#define NEEDS_POSIX_PROGRAMS() GTEST_SKIP() << "curl and powershell are not available under wine"
#else
#define NEEDS_POSIX_PROGRAMS() (void)0
#endif

TEST_F(SubmitFeedback, BlankMessageStartsNothing) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({"curl", "powershell"}, false);
    EXPECT_EQ(submit_feedback("a@b.cd", " \n\t ").error, "请先填写反馈内容");
    EXPECT_FALSE(std::filesystem::exists(args_file));
}

// Without a configured service nothing the user typed leaves the machine: the built-in address is
// a reserved name, and any address under .invalid is refused before a child is started.
TEST_F(SubmitFeedback, NoConfiguredServiceSendsNothing) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({"curl", "powershell"}, false);
    set_env("FAKE_CHILD_OUT", "{\"ok\":true}");
    unset_env(FEEDBACK_URL_ENV);
    EXPECT_EQ(submit_feedback("a@b.cd", "航向游标不同步").error, "反馈服务未配置，无法提交");
    set_env(FEEDBACK_URL_ENV, "https://Feedback.Example.INVALID.:443/");
    EXPECT_EQ(submit_feedback("a@b.cd", "航向游标不同步").error, "反馈服务未配置，无法提交");
    EXPECT_FALSE(std::filesystem::exists(args_file));
    EXPECT_FALSE(std::filesystem::exists(service_log));
}

TEST_F(SubmitFeedback, ThroughCurlToALocalService) {
    NEEDS_POSIX_PROGRAMS();
#ifndef _WIN32
    const struct {
        std::string reply;
        std::optional<std::string> error;
    } cases[] = {
        {"{\"ok\":true,\"id\":7}", std::nullopt},
        {"{\"ok\":false,\"error\":\"rate_limited\"}", "提交过于频繁，请稍后再试"},
        {"Internal Server Error", "提交失败，请检查网络后重试"},
    };
    for (const auto& c : cases) {
        test::HttpServer server(c.reply);
        set_env(FEEDBACK_URL_ENV, server.base_url() + "/");
        EXPECT_EQ(submit_feedback(" me@x.io ", "it's \"broken\"\n").error, c.error) << c.reply;
        const auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].target, "/api/feedback");
        EXPECT_EQ(reqs[0].body, feedback_request_body("me@x.io", "it's \"broken\""));
    }
    // A successful curl request writes nothing to the service log.
    EXPECT_FALSE(std::filesystem::exists(service_log));
#endif
}

TEST_F(SubmitFeedback, FallsBackToPowerShellAndLogsWhy) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({"powershell"}, false);
    set_env(FEEDBACK_URL_ENV, "http://127.0.0.1:9");
    set_env("FAKE_CHILD_OUT", "{\"ok\": true}");
    EXPECT_TRUE(submit_feedback("", "hello").ok());
    const auto args = recorded_args();
    ASSERT_EQ(args.size(), 5u);
    const PowerShellScript script = powershell_post_script("http://127.0.0.1:9/api/feedback", feedback_request_body("", "hello"));
    EXPECT_EQ(args[4], script.text);
    EXPECT_EQ(recorded_script_env(), (ChildEnvironment{{"ZARV_PS_BODY", feedback_request_body("", "hello")},
                                                       {"ZARV_PS_URL", "http://127.0.0.1:9/api/feedback"}}));
    const std::string log = test::read_bytes(service_log);
    EXPECT_TRUE(log.starts_with("[")) << log;
    EXPECT_NE(log.find("] 反馈 curl 失败(curl 启动失败: "), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(")，回退 PowerShell\n")) << log;
}

TEST_F(SubmitFeedback, BothFailingJoinsTheTwoErrors) {
    NEEDS_POSIX_PROGRAMS();
    put_on_path({"curl", "powershell"}, false);
    set_env(FEEDBACK_URL_ENV, "http://127.0.0.1:9");
    set_env("FAKE_CHILD_ERR", "boom");
    set_env("FAKE_CHILD_EXIT", "6");
    EXPECT_EQ(submit_feedback("", "hello").error, "curl 退出码 Some(6): boom; PowerShell 请求失败 Some(6): boom");
}

}  // namespace
}  // namespace zarv
