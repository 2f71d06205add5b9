#pragma once
// The settings overlay's and the feedback form's state, kept by the main loop between passes.
#include <cstdint>
#include <optional>
#include <string>

#include "feedback/feedback.h"
#include "ui/settings_layout.h"

namespace zarv {

inline constexpr size_t FEEDBACK_TEXT_LIMIT = 1800;  // characters (scalar values)
inline constexpr size_t EMAIL_TEXT_LIMIT = 60;

struct UiState {
    bool panel_open = false;  // the settings overlay is shown
    uint8_t focus = 0;        // 0 none, 1 feedback text, 2 e-mail; kept while the overlay is closed
    std::string feedback_text;
    std::string email_text;
    bool submit_requested = false;  // this pass: Enter in the e-mail field
    bool busy = false;              // a feedback worker is running
    std::optional<FeedbackStatus> feedback_status;
    std::string last_warned_email;
    std::optional<FeedbackReceiver> feedback_rx;
};

}  // namespace zarv
