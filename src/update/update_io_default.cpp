#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "update/install.h"
#include "update/manifest.h"
#include "update/update_io.h"
#include "web/logs.h"
#include "web/requests.h"

namespace zarv {
namespace {

// Replies and headers only: nothing the updater reads through a pipe may be long.
CapturedRun run_plain(const ArgVector& argv, const ChildEnvironment& env = {}) {
    return run_captured(argv, std::nullopt, env, REPLY_LIMIT_BYTES);
}

ChildLaunch launch(const ArgVector& argv, const ChildEnvironment& env = {}) {
    ChildStart started = start_child(argv, env);
    if (!started.child) return {started.error, {}, {}};
    const ChildProcess child = *started.child;
    return {std::nullopt, [child] { return poll_child(child); }, [child] { end_child(child); }};
}

}  // namespace

UpdateIo default_update_io() {
    UpdateIo io;
    io.fetch_curl = [](const std::string& url) { return run_plain(curl_fetch_args(url)); };
    io.fetch_powershell = [](const std::string& url) {
        const PowerShellScript script = powershell_fetch_script(url);
        return run_plain(powershell_command_args(script.text), script.env);
    };
    io.probe_size = [](const std::string& url) { return run_plain(curl_size_probe_args(url)); };
    io.download_curl = [](const std::string& url, const std::string& zip, std::uint64_t max_bytes) {
        return launch(curl_download_args(url, zip, max_bytes));
    };
    io.download_powershell = [](const std::string& url, const std::string& zip) {
        const PowerShellScript script = powershell_download_script(url, zip);
        return launch(powershell_command_args(script.text), script.env);
    };
    io.unpack = [](const std::string& zip, const std::string& dest) {
        CapturedRun run;
        const PowerShellScript script = powershell_unpack_script(zip, dest);
        ChildStart started = start_child(powershell_command_args(script.text), script.env);
        if (!started.child) {
            run.error = started.error;
            return run;
        }
        const ChildPoll end = wait_child(*started.child);
        run.status =
            end.status == ChildPoll::Status::exited ? CapturedRun::Status::exited : CapturedRun::Status::wait_failed;
        run.exit_code = end.exit_code;
        run.error = end.error;
        return run;
    };
    io.start_updater = [](const std::string& script, const std::string& new_exe, const std::string& target,
                          std::uint32_t process_id) -> std::optional<std::string> {
        // The one child that must outlive the program: it replaces the program once it has exited.
        return start_lasting_child(powershell_updater_args(script, new_exe, target, process_id));
    };
    io.log = [](const std::string& message) { update_log(message); };
    io.unix_now = [] {
        using namespace std::chrono;
        return std::int64_t(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    };
    io.steady_now = [] { return std::chrono::steady_clock::now(); };
    io.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    io.env = [](const char* name) { return get_env(name); };
    io.builtin_manifest_url = builtin_manifest_url();
    io.work_dir = path_from_utf8(temp_directory()) / UPDATE_WORK_DIR_NAME;
    io.target = executable_path();
    io.process_id = current_process_id();
    return io;
}

}  // namespace zarv
