/*
 * A submission runs from feedback_submit, which keeps the receiving end in ui.feedback_rx and sets
 * busy, to feedback_result_pass, which polls that end and releases both. Submits made while busy
 * are ignored, so at most one channel is awaited.
 */
#include "ui/feedback_form.h"

#include <utility>

#include "base/utf8.h"

namespace zarv {

void feedback_result_pass(UiState& ui) {
    if (!ui.feedback_rx) return;
    std::optional<FeedbackResult> got = feedback_poll(*ui.feedback_rx);
    if (!got) return;
    // Without the receiver later passes return at once. The message text is cleared only on
    // success, so after an error it can be sent again.
    ui.feedback_rx.reset();
    ui.busy = false;
    if (got->ok()) {
        ui.feedback_text.clear();
        ui.feedback_status = FeedbackStatus{FEEDBACK_THANKS_TEXT, false};
    } else {
        ui.feedback_status = FeedbackStatus{std::move(*got->error), true};
    }
}

void feedback_submit(UiState& ui, const FeedbackStarter& start) {
    if (ui.busy) return;
    if (trim_unicode(ui.feedback_text).empty()) {
        ui.feedback_status = FeedbackStatus{FEEDBACK_EMPTY_TEXT, true};
        return;
    }
    // If "abc" is rejected, the first submit stores it and stops, a second with the same "abc"
    // goes through, and a different rejected text warns again.
    if (!trim_unicode(ui.email_text).empty() && !looks_like_email(ui.email_text) &&
        ui.email_text != ui.last_warned_email) {
        ui.last_warned_email = ui.email_text;
        ui.feedback_status = FeedbackStatus{FEEDBACK_EMAIL_WARNING, true};
        ui.focus = 2;
        return;
    }
    auto [sender, receiver] = make_feedback_channel();
    ui.feedback_rx = std::move(receiver);
    ui.busy = true;
    ui.feedback_status = FeedbackStatus{FEEDBACK_SENDING_TEXT, false};
    // Calling an empty std::function would throw, so it is tested first and counts as not started.
    if (!start || !start(std::move(sender), ui.email_text, ui.feedback_text)) {
        // Nothing will ever answer on this channel: show it now rather than stay busy.
        ui.feedback_rx.reset();
        ui.busy = false;
        ui.feedback_status = FeedbackStatus{FEEDBACK_NOT_STARTED_TEXT, true};
    }
}

void feedback_submit_pass(UiState& ui, const FeedbackStarter& start) {
    if (!ui.submit_requested) return;
    // Cleared before the submit, so a request made while busy is dropped instead of firing later.
    ui.submit_requested = false;
    feedback_submit(ui, start);
}

}  // namespace zarv
