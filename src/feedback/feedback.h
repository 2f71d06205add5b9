#pragma once
// The feedback form's submission: a JSON POST to the feedback service through curl, falling back
// to PowerShell, run on a worker thread that hands its one result back over a channel.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zarv {

// Overrides the feedback service's base address when set.
inline constexpr const char* FEEDBACK_URL_ENV = "ZARV_FEEDBACK_URL";
// No service of ours is published, so the built-in base is a reserved name nobody can own: what a
// user types never goes to a stranger's server. A base under it is refused before anything is sent.
inline constexpr const char* DEFAULT_FEEDBACK_BASE_URL = "https://feedback.zarv-gauges.invalid";
inline constexpr const char* FEEDBACK_NOT_CONFIGURED = "反馈服务未配置，无法提交";

// Success, or the error text to show in the form's status line.
struct FeedbackResult {
    std::optional<std::string> error;
    bool ok() const { return !error; }
};

// One submission's channel: the worker holds the sender, the main loop the receiver. When the
// receiver is gone, a result sent is dropped.
struct FeedbackChannel {
    std::mutex mutex;
    std::optional<FeedbackResult> result;
    bool sender_gone = false;  // every copy of the sender has been released
};
struct FeedbackSender {
    std::weak_ptr<FeedbackChannel> channel;
    // Shared by the sender's copies; the last one to go marks the channel's sender gone.
    std::shared_ptr<void> alive;
};
struct FeedbackReceiver {
    std::shared_ptr<FeedbackChannel> channel;
};
std::pair<FeedbackSender, FeedbackReceiver> make_feedback_channel();
// False when the receiver no longer exists.
bool feedback_send(const FeedbackSender& sender, FeedbackResult result);
// The result once it has arrived; never waits.
std::optional<FeedbackResult> feedback_try_receive(const FeedbackReceiver& receiver);

// Shown when a submission ended without a result (its worker is gone) or never started.
inline constexpr const char* FEEDBACK_LOST_TEXT = "提交意外中断，请重试";
inline constexpr const char* FEEDBACK_NOT_STARTED_TEXT = "无法开始提交，请稍后再试";
// Like feedback_try_receive, but a sender that went without sending is an error result, so a
// form waiting on it is never busy for ever.
std::optional<FeedbackResult> feedback_poll(const FeedbackReceiver& receiver);

bool looks_like_email(std::string_view text);
std::string json_escape(std::string_view text);

// The request address from the environment's override or the built-in base.
std::string feedback_request_url();
std::string feedback_request_url_from(const std::optional<std::string>& base_override);
// True when the address's host is a reserved name under .invalid (any letter case).
bool is_placeholder_address(std::string_view url);
// The JSON body for the user's texts (trimmed, cut to the limits, the version suffix added).
std::string feedback_request_body(std::string_view contact, std::string_view message);
// What a reply from the service means for the user.
FeedbackResult feedback_reply_result(std::string_view reply);

FeedbackResult submit_feedback(const std::string& contact, const std::string& message);
// The worker thread's body: submits, sends the result, returns.
void feedback_worker(FeedbackSender sender, std::string contact, std::string message);
// Runs feedback_worker on a detached thread; false when the thread could not be made (the
// sender is then released, which closes the channel).
bool start_feedback_worker(FeedbackSender sender, std::string contact, std::string message);

}  // namespace zarv
