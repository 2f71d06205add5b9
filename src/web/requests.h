#pragma once
// Network requests, unpacking and the updater's start go through the curl and powershell programs
// that come with Windows; this fixes every invocation, how values reach the scripts and the two
// JSON POST routines. Everything here blocks the calling worker thread, never the main loop.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace zarv {

inline constexpr const char* PROGRAM_VERSION = "0.9.13";

// "Some(22)": how an exit code stands inside an error text.
std::string exit_code_text(int32_t code);
// Bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
// The first `count` characters (code points) of valid UTF-8 text.
std::string first_chars(std::string_view text, size_t count);
// Standard error as it stands in an error text: decoded, trimmed, at most 200 characters.
std::string stderr_excerpt(std::string_view raw);
// Outside text (an error from curl or PowerShell, a manifest's version, a package's manifest)
// made safe to show or to log: invalid bytes and control characters (line breaks among them)
// replaced, then cut to max_chars characters.
std::string shown_outside_text(std::string_view raw, size_t max_chars);

// A reply we read (manifest, feedback answer, response headers) is a few hundred bytes; one longer
// than this is cut off and the request fails, so that a service that sends without end cannot
// fill our memory.
inline constexpr size_t REPLY_LIMIT_BYTES = 64 * 1024;
// The most a package download may write, whatever size the manifest names; a package on disk
// above it is refused.
inline constexpr std::uint64_t PACKAGE_LIMIT_BYTES = std::uint64_t(1) << 30;
// "回复超过 65536 字节": the reason a request whose reply passed REPLY_LIMIT_BYTES failed.
std::string reply_too_long_text();

// curl and powershell as argv[0]: on Windows their full paths in the system folder.
std::string curl_program();
std::string powershell_program();

// The argument vectors of every child process the updater and feedback start. Every address is
// read by curl as one literal URL: never a glob of several, never an option.
ArgVector curl_post_json_args(const std::string& url);
ArgVector curl_fetch_args(const std::string& url);
ArgVector curl_size_probe_args(const std::string& url);
// Nothing past `max_bytes` is written to zip_path.
ArgVector curl_download_args(const std::string& url, const std::string& zip_path, std::uint64_t max_bytes);
// powershell -NoProfile -WindowStyle Hidden -Command <script>
ArgVector powershell_command_args(const std::string& script);
ArgVector powershell_updater_args(const std::string& script_path, const std::string& new_exe,
                                  const std::string& target_exe, uint32_t process_id);

// A PowerShell script and the values it works on. PowerShell ends a quoted string at any of five
// quote characters (three of them typed by Chinese input methods) and expands $(...) and
// backticks in others, so no value ever stands in the script text: each goes to the child in an
// environment variable that the fixed script reads.
struct PowerShellScript {
    std::string text;
    ChildEnvironment env;
};
inline constexpr const char* PS_URL_VAR = "ZARV_PS_URL";
inline constexpr const char* PS_BODY_VAR = "ZARV_PS_BODY";
inline constexpr const char* PS_OUT_FILE_VAR = "ZARV_PS_OUT_FILE";
inline constexpr const char* PS_ZIP_VAR = "ZARV_PS_ZIP";
inline constexpr const char* PS_DEST_VAR = "ZARV_PS_DEST";

// The body goes out as UTF-8 bytes: Windows PowerShell 5.1 would send a string as ISO-8859-1.
PowerShellScript powershell_post_script(std::string_view url, std::string_view body);
PowerShellScript powershell_fetch_script(std::string_view url);
PowerShellScript powershell_download_script(std::string_view url, std::string_view zip_path);
PowerShellScript powershell_unpack_script(std::string_view zip_path, std::string_view dest_dir);

// A reply text, or the error text of the failed request.
struct RequestResult {
    std::optional<std::string> reply;
    std::string error;
};

// POSTs the JSON body with curl (body through standard input). Any non-blank output is the reply,
// whatever the exit code.
RequestResult post_json_curl(const std::string& url, const std::string& body);
// The same through PowerShell's Invoke-WebRequest; a reply needs exit code 0 and some output.
RequestResult post_json_powershell(const std::string& url, const std::string& body);

}  // namespace zarv
