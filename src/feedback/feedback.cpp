#include "feedback/feedback.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "base/json_fields.h"
#include "base/utf8.h"
#include "platform/paths.h"
#include "web/logs.h"
#include "web/requests.h"

namespace zarv {
namespace {

constexpr size_t MESSAGE_LIMIT = 2000;
constexpr size_t CONTACT_LIMIT = 60;

size_t char_count(std::string_view text) {
    size_t n = 0, pos = 0;
    while (pos < text.size()) {
        if (!decode_utf8_at(text, pos)) ++pos;
        ++n;
    }
    return n;
}

// The form's texts come from typed input; anything invalid is made valid before it is measured.
std::string clean_trimmed(std::string_view text) { return std::string(trim_unicode(decode_utf8_lossy(text))); }

}  // namespace

std::pair<FeedbackSender, FeedbackReceiver> make_feedback_channel() {
    auto channel = std::make_shared<FeedbackChannel>();
    std::weak_ptr<FeedbackChannel> weak = channel;
    std::shared_ptr<void> alive(nullptr, [weak](void*) {
        if (const std::shared_ptr<FeedbackChannel> c = weak.lock()) {
            std::lock_guard<std::mutex> lock(c->mutex);
            c->sender_gone = true;
        }
    });
    return {FeedbackSender{channel, std::move(alive)}, FeedbackReceiver{channel}};
}

bool feedback_send(const FeedbackSender& sender, FeedbackResult result) {
    const std::shared_ptr<FeedbackChannel> channel = sender.channel.lock();
    if (!channel) return false;
    std::lock_guard<std::mutex> lock(channel->mutex);
    channel->result = std::move(result);
    return true;
}

std::optional<FeedbackResult> feedback_try_receive(const FeedbackReceiver& receiver) {
    if (!receiver.channel) return std::nullopt;
    std::lock_guard<std::mutex> lock(receiver.channel->mutex);
    std::optional<FeedbackResult> out = std::move(receiver.channel->result);
    receiver.channel->result.reset();
    return out;
}

std::optional<FeedbackResult> feedback_poll(const FeedbackReceiver& receiver) {
    if (!receiver.channel) return std::nullopt;
    std::lock_guard<std::mutex> lock(receiver.channel->mutex);
    if (receiver.channel->result) {
        std::optional<FeedbackResult> out = std::move(receiver.channel->result);
        receiver.channel->result.reset();
        return out;
    }
    if (receiver.channel->sender_gone) return FeedbackResult{FEEDBACK_LOST_TEXT};
    return std::nullopt;
}

bool looks_like_email(std::string_view text) {
    const std::string t = clean_trimmed(text);
    if (t.empty()) return false;
    size_t pos = 0;
    while (pos < t.size()) {
        const auto c = decode_utf8_at(t, pos);
        if (c && is_unicode_space(*c)) return false;
    }
    const size_t at = t.find('@');
    if (at == std::string::npos || at == 0 || t.find('@', at + 1) != std::string::npos) return false;
    const std::string_view domain = std::string_view(t).substr(at + 1);
    if (domain.find('.') == std::string_view::npos || domain.front() == '.' || t.back() == '.') return false;
    size_t start = 0;
    std::string_view last;
    for (;;) {
        const size_t dot = domain.find('.', start);
        last = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (last.empty()) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return last.size() >= 2;
}

std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

std::string feedback_request_url_from(const std::optional<std::string>& base_override) {
    std::string base = base_override ? *base_override : DEFAULT_FEEDBACK_BASE_URL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/api/feedback";
}

bool is_placeholder_address(std::string_view url) {
    const size_t scheme = url.find("://");
    std::string_view host = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
    while (host.ends_with('.')) host.remove_suffix(1);
    std::string lower(host);
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == "invalid" || lower.ends_with(".invalid");
}

std::string feedback_request_url() { return feedback_request_url_from(get_env(FEEDBACK_URL_ENV)); }

std::string feedback_request_body(std::string_view contact, std::string_view message) {
    const std::string suffix = std::string("\n来自 ZARV Gauges v") + PROGRAM_VERSION;
    const size_t keep = MESSAGE_LIMIT - char_count(suffix);
    const std::string msg = first_chars(clean_trimmed(message), keep) + suffix;
    const std::string who = first_chars(clean_trimmed(contact), CONTACT_LIMIT);
    return "{\"name\":\"\",\"contact\":\"" + json_escape(who) + "\",\"message\":\"" + json_escape(msg) +
           "\",\"website\":\"\"}";
}

FeedbackResult feedback_reply_result(std::string_view reply) {
    if (json_bool_field(reply, "ok") == true) return {};
    if (reply.find("rate_limited") != std::string_view::npos) return {"提交过于频繁，请稍后再试"};
    return {"提交失败，请检查网络后重试"};
}

FeedbackResult submit_feedback(const std::string& contact, const std::string& message) {
    if (clean_trimmed(message).empty()) return {"请先填写反馈内容"};
    const std::string url = feedback_request_url();
    if (is_placeholder_address(url)) return {FEEDBACK_NOT_CONFIGURED};
    const std::string body = feedback_request_body(contact, message);
    RequestResult sent = post_json_curl(url, body);
    if (!sent.reply) {
        append_service_log("反馈 curl 失败(" + log_field(sent.error) + ")，回退 PowerShell");
        const RequestResult second = post_json_powershell(url, body);
        if (!second.reply) return {sent.error + "; " + second.error};
        sent = second;
    }
    return feedback_reply_result(*sent.reply);
}

void feedback_worker(FeedbackSender sender, std::string contact, std::string message) {
    feedback_send(sender, submit_feedback(contact, message));
}

bool start_feedback_worker(FeedbackSender sender, std::string contact, std::string message) {
    try {
        std::thread([sender = std::move(sender), contact = std::move(contact),
                     message = std::move(message)]() mutable {
            try {
                feedback_worker(std::move(sender), std::move(contact), std::move(message));
            } catch (...) {
                // The sender is gone without a result, which the main loop shows as an error.
            }
        }).detach();
        return true;
    } catch (const std::exception&) {
        // No thread for the worker (out of threads or memory): the caller shows an error.
        return false;
    }
}

}  // namespace zarv
