#pragma once
// The feedback form's logic: asking for a submission (with its checks), starting the worker and
// taking its one result back into the status line.
#include <functional>
#include <string>

#include "feedback/feedback.h"
#include "ui/ui_state.h"

namespace zarv {

inline constexpr const char* FEEDBACK_EMPTY_TEXT = "请先填写反馈内容";
inline constexpr const char* FEEDBACK_EMAIL_WARNING =
    "邮箱格式好像不对，检查一下（不填也可，再点提交照常发送）";
inline constexpr const char* FEEDBACK_SENDING_TEXT = "正在提交…";
inline constexpr const char* FEEDBACK_THANKS_TEXT = "感谢反馈，已提交";

// Starts one worker for a submission (start_feedback_worker, or a stand-in in tests); false
// when it could not be started.
using FeedbackStarter = std::function<bool(FeedbackSender, std::string contact, std::string message)>;

// Takes the running submission's result when it has arrived (or its worker is gone).
void feedback_result_pass(UiState& ui);

// Submits the form unless a submission is running: an empty text is refused, an e-mail that
// does not look like one is questioned once per distinct text, otherwise the worker starts.
void feedback_submit(UiState& ui, const FeedbackStarter& start);

// The keyboard's request of this pass (Enter in the e-mail field), taken and cleared.
void feedback_submit_pass(UiState& ui, const FeedbackStarter& start);

}  // namespace zarv
