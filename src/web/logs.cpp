#include "web/logs.h"

#include <chrono>

#include "platform/file_append.h"
#include "platform/paths.h"
#include "web/requests.h"

namespace zarv {

std::filesystem::path exe_dir_of(const std::string& executable_path) {
    if (executable_path.empty()) return ".";
    std::filesystem::path dir = path_from_utf8(executable_path).parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

std::filesystem::path exe_dir() { return exe_dir_of(executable_path()); }

namespace {

// Messages carry outside text: a line break or an invalid byte in it must not start a line of
// its own or spoil the file's UTF-8, and no length of it may make a line of any length.
std::string cut_line(std::string_view text, size_t max_chars) {
    const std::string shown = shown_outside_text(text, max_chars + 1);
    std::string kept = shown_outside_text(shown, max_chars);
    return kept.size() == shown.size() ? kept : kept + LOG_CUT_MARK;
}

std::string one_line(std::string_view message) { return cut_line(message, LOG_LINE_CHARS); }

}  // namespace

std::string log_field(std::string_view outside) { return cut_line(outside, LOG_FIELD_CHARS); }

std::string update_log_line(std::string_view message) {
    return "[" + std::string(PROGRAM_VERSION) + "] " + one_line(message) + "\n";
}

std::string service_log_line(int64_t unix_seconds, std::string_view message) {
    return "[" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds) + "] " + one_line(message) + "\n";
}

void update_log(std::string_view message) {
    append_to_bounded_file(exe_dir() / UPDATE_LOG_NAME, update_log_line(message), LOG_MAX_BYTES);
}

void append_service_log(std::string_view message) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    append_to_bounded_file(exe_dir() / SERVICE_LOG_NAME, service_log_line(secs, message), LOG_MAX_BYTES);
}

}  // namespace zarv
