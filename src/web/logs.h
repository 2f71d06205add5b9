#pragma once
// update.log (the update check, the install worker and the updater script) and the service log
// (the feedback worker), both next to the executable. Writing a log never fails the caller.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zarv {

inline constexpr const char* UPDATE_LOG_NAME = "update.log";
inline constexpr const char* SERVICE_LOG_NAME = "service.log";
// Past this size a log moves to NAME.1 (one older file, replaced each time) and starts anew.
inline constexpr std::uint64_t LOG_MAX_BYTES = 1u << 20;
// Outside text (a manifest's version or address, a child's error output) is cut to this many
// characters in a log line, and a whole line to LOG_LINE_CHARS; LOG_CUT_MARK shows the cut.
inline constexpr size_t LOG_FIELD_CHARS = 400;
inline constexpr size_t LOG_LINE_CHARS = 2000;
inline constexpr const char* LOG_CUT_MARK = "…[已截断]";

// The folder of the running executable, or "." when it cannot be told.
std::filesystem::path exe_dir();
// The same for a given executable path (empty when unknown).
std::filesystem::path exe_dir_of(const std::string& executable_path);

// Outside text as it goes into a log message: one line of valid UTF-8, at most LOG_FIELD_CHARS
// characters, the cut marked.
std::string log_field(std::string_view outside);

// "[0.9.13] message\n", the message made one line of valid UTF-8 (control characters to spaces,
// invalid bytes to U+FFFD) and cut to LOG_LINE_CHARS; the same for the service log's line.
std::string update_log_line(std::string_view message);
// "[1700000000] message\n"; a negative time (a clock before 1970) is written as 0.
std::string service_log_line(int64_t unix_seconds, std::string_view message);

void update_log(std::string_view message);
void append_service_log(std::string_view message);

}  // namespace zarv
