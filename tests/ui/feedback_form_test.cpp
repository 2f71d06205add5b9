#include "ui/feedback_form.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarv {
namespace {

// A worker stand-in: records what it was asked to send and keeps the sender, so the test says
// when and what it answers.
struct FakeWorkers {
    struct Started {
        FeedbackSender sender;
        std::string contact, message;
    };
    std::vector<Started> started;
    bool can_start = true;
    FeedbackStarter starter() {
        return [this](FeedbackSender tx, std::string contact, std::string message) {
            if (!can_start) return false;
            started.push_back({std::move(tx), std::move(contact), std::move(message)});
            return true;
        };
    }
};

TEST(FeedbackSubmit, Rules) {
    struct Case {
        const char* what;
        std::string text, email, last_warned;
        bool busy;
        bool sends;
        const char* status;  // nullptr: unchanged
        uint8_t focus;
    };
    const std::string warn = FEEDBACK_EMAIL_WARNING;
    const Case cases[] = {
        {"only white space", " \n\t　", "", "", false, false, FEEDBACK_EMPTY_TEXT, 1},
        {"no e-mail", "hi", "", "", false, true, FEEDBACK_SENDING_TEXT, 1},
        {"a blank e-mail is never checked", "hi", "   ", "", false, true, FEEDBACK_SENDING_TEXT, 1},
        {"a good e-mail", "hi", " a@b.cd ", "", false, true, FEEDBACK_SENDING_TEXT, 1},
        {"a doubtful e-mail is questioned", "hi", "abc", "", false, false, FEEDBACK_EMAIL_WARNING, 2},
        {"the same one again goes through", "hi", "abc", "abc", false, true, FEEDBACK_SENDING_TEXT, 1},
        {"another one is questioned again", "hi", "abd", "abc", false, false, FEEDBACK_EMAIL_WARNING, 2},
        {"compared untrimmed", "hi", "abc ", "abc", false, false, FEEDBACK_EMAIL_WARNING, 2},
        {"busy: nothing at all", "  ", "abc", "", true, false, nullptr, 1},
    };
    for (const Case& c : cases) {
        FakeWorkers workers;
        UiState ui;
        ui.feedback_text = c.text;
        ui.email_text = c.email;
        ui.last_warned_email = c.last_warned;
        ui.busy = c.busy;
        ui.focus = 1;
        feedback_submit(ui, workers.starter());
        EXPECT_EQ(workers.started.size(), c.sends ? 1u : 0u) << c.what;
        if (c.status) {
            ASSERT_TRUE(ui.feedback_status) << c.what;
            EXPECT_EQ(ui.feedback_status->text, c.status) << c.what;
        } else {
            EXPECT_FALSE(ui.feedback_status) << c.what;
        }
        EXPECT_EQ(ui.focus, c.focus) << c.what;
        EXPECT_EQ(ui.busy, c.busy || c.sends) << c.what;
        if (c.sends) {
            // The worker gets both texts untrimmed; the form keeps them.
            EXPECT_EQ(workers.started[0].contact, c.email);
            EXPECT_EQ(workers.started[0].message, c.text);
            EXPECT_EQ(ui.feedback_text, c.text);
            EXPECT_TRUE(ui.feedback_rx);
        }
        if (std::string(c.status ? c.status : "") == warn) {
            EXPECT_EQ(ui.last_warned_email, c.email);
        }
    }
}

TEST(FeedbackSubmit, EnterTwiceStartsOneSubmission) {
    FakeWorkers workers;
    UiState ui;
    ui.feedback_text = "text";
    for (int i = 0; i < 2; ++i) {
        ui.submit_requested = true;
        feedback_submit_pass(ui, workers.starter());
        EXPECT_FALSE(ui.submit_requested);
    }
    EXPECT_EQ(workers.started.size(), 1u);
    // Without a request nothing happens.
    feedback_submit_pass(ui, workers.starter());
    EXPECT_EQ(workers.started.size(), 1u);
}

TEST(FeedbackResult, SuccessErrorAndAWorkerThatNeverAnswers) {
    FakeWorkers workers;
    UiState ui;
    ui.feedback_text = "text";
    ui.email_text = "a@b.cd";
    feedback_submit(ui, workers.starter());
    feedback_result_pass(ui);  // nothing yet
    EXPECT_TRUE(ui.busy);
    EXPECT_EQ(ui.feedback_status->text, FEEDBACK_SENDING_TEXT);

    feedback_send(workers.started[0].sender, FeedbackResult{});
    feedback_result_pass(ui);
    EXPECT_FALSE(ui.busy);
    EXPECT_FALSE(ui.feedback_rx);
    EXPECT_EQ(ui.feedback_text, "");
    EXPECT_EQ(ui.email_text, "a@b.cd");
    EXPECT_EQ(ui.feedback_status, (FeedbackStatus{FEEDBACK_THANKS_TEXT, false}));

    // An error keeps the text and shows in the error colour.
    ui.feedback_text = "again";
    feedback_submit(ui, workers.starter());
    feedback_send(workers.started[1].sender, FeedbackResult{"提交失败，请检查网络后重试"});
    workers.started[1].sender = {};  // sent, then gone: the result still counts
    feedback_result_pass(ui);
    EXPECT_EQ(ui.feedback_status, (FeedbackStatus{"提交失败，请检查网络后重试", true}));
    EXPECT_EQ(ui.feedback_text, "again");
    EXPECT_FALSE(ui.busy);

    // A worker gone without a result, and one that could not start: the form is free again.
    feedback_submit(ui, workers.starter());
    feedback_result_pass(ui);
    EXPECT_TRUE(ui.busy);
    workers.started[2].sender = {};
    feedback_result_pass(ui);
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(ui.feedback_status, (FeedbackStatus{FEEDBACK_LOST_TEXT, true}));

    workers.can_start = false;
    feedback_submit(ui, workers.starter());
    EXPECT_FALSE(ui.busy);
    EXPECT_FALSE(ui.feedback_rx);
    EXPECT_EQ(ui.feedback_status, (FeedbackStatus{FEEDBACK_NOT_STARTED_TEXT, true}));
}

}  // namespace
}  // namespace zarv
