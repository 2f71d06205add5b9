#pragma once
// Everything the updater asks of the outside world: the child processes it runs, its log, its
// clocks and where it works. The product uses default_update_io(); tests hand in their own.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/process.h"

namespace zarv {

// A child left running on its own, looked at without waiting.
struct ChildLaunch {
    std::optional<std::string> start_error;  // it could not be started: the system's text
    std::function<ChildPoll()> poll;         // after exited or failed, neither is asked again
    std::function<void()> end;               // ends it at once (a running one only)
};

struct UpdateIo {
    // Manifest fetch, captured and waited for; a reply past REPLY_LIMIT_BYTES ends as too_long.
    std::function<CapturedRun(const std::string& url)> fetch_curl;
    std::function<CapturedRun(const std::string& url)> fetch_powershell;
    // Response headers of every hop (a HEAD request), for the package size.
    std::function<CapturedRun(const std::string& url)> probe_size;
    // Package download into zip_path, left running and polled; curl stops past an announced
    // length above max_bytes (exit 63). The updater itself ends either child once the file is
    // longer than that.
    std::function<ChildLaunch(const std::string& url, const std::string& zip_path, std::uint64_t max_bytes)>
        download_curl;
    std::function<ChildLaunch(const std::string& url, const std::string& zip_path)> download_powershell;
    // Unpacks zip_path into dest_dir and waits; its output is not read.
    std::function<CapturedRun(const std::string& zip_path, const std::string& dest_dir)> unpack;
    // Starts the updater script and leaves it running; nothing on success.
    std::function<std::optional<std::string>(const std::string& script, const std::string& new_exe,
                                             const std::string& target, std::uint32_t process_id)>
        start_updater;

    std::function<void(const std::string& message)> log;  // update.log
    std::function<std::int64_t()> unix_now;               // whole seconds
    std::function<std::chrono::steady_clock::time_point()> steady_now;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::optional<std::string>(const char* name)> env;

    std::string builtin_manifest_url;  // the build's manifest address; empty: none
    std::filesystem::path work_dir;    // the temp folder's zarv-gauges-update
    std::string target;                // the running executable; empty when unknown
    std::uint32_t process_id = 0;
};

UpdateIo default_update_io();

}  // namespace zarv
