#pragma once
// update.log (the update check, the install worker and the updater script) and the service log
// (the feedback worker), both next to the executable. Writing a log never fails the caller.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zarv {

inline constexpr const char* UPDATE_LOG_NAME = "update.log";
inline constexpr const char* SERVICE_LOG_NAME = "service.log";

// The folder of the running executable, or "." when it cannot be told.
std::filesystem::path exe_dir();
// The same for a given executable path (empty when unknown).
std::filesystem::path exe_dir_of(const std::string& executable_path);

// "[0.9.13] message\n", the message made one line of valid UTF-8 (control characters to spaces,
// invalid bytes to U+FFFD); the same for the service log's line.
std::string update_log_line(std::string_view message);
// "[1700000000] message\n"; a negative time (a clock before 1970) is written as 0.
std::string service_log_line(int64_t unix_seconds, std::string_view message);

void update_log(std::string_view message);
void append_service_log(std::string_view message);

}  // namespace zarv
