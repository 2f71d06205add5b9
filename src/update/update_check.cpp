#include "update/update_check.h"

#include <thread>

#include "base/utf8.h"
#include "base/version.h"
#include "update/install.h"
#include "update/manifest.h"
#include "update/step_guard.h"
#include "web/logs.h"
#include "web/requests.h"

namespace zarv {
namespace {

// The body, or the error text of the fetch.
std::variant<std::string, std::string> fetch_manifest(const UpdateIo& io, const std::string& url) {
    using Result = std::variant<std::string, std::string>;
    std::string curl_error;
    CapturedRun curl = io.fetch_curl(url);
    if (curl.status == CapturedRun::Status::start_failed) {
        curl_error = "curl 启动失败: " + curl.error;
    } else if (curl.status == CapturedRun::Status::wait_failed) {
        curl_error = "curl 等待失败: " + curl.error;
    } else if (curl.status == CapturedRun::Status::too_long) {
        curl_error = "curl " + reply_too_long_text();
    } else if (curl.exit_code != 0) {
        const std::string err = decode_utf8_lossy(curl.err);
        const std::string_view trimmed = trim_unicode(err);
        curl_error =
            "curl 退出码 " + exit_code_text(curl.exit_code) + (trimmed.empty() ? "" : ": " + std::string(trimmed));
    } else {
        return Result(std::in_place_index<0>, std::move(curl.out));
    }
    io.log("curl 查清单失败(" + log_field(curl_error) + ")，回退 PowerShell");
    CapturedRun ps = io.fetch_powershell(url);
    std::string ps_error;
    if (ps.status == CapturedRun::Status::start_failed) {
        ps_error = "PowerShell 启动失败: " + ps.error;
    } else if (ps.status == CapturedRun::Status::wait_failed) {
        ps_error = "PowerShell 等待失败: " + ps.error;
    } else if (ps.status == CapturedRun::Status::too_long) {
        ps_error = "PowerShell " + reply_too_long_text();
    } else if (ps.exit_code == 0 && !ps.out.empty()) {
        return Result(std::in_place_index<0>, std::move(ps.out));
    } else {
        ps_error = "PowerShell 抓取失败 " + exit_code_text(ps.exit_code) + ": " + stderr_excerpt(ps.err);
    }
    return Result(std::in_place_index<1>, curl_error + "; " + ps_error);
}

std::optional<std::string> env_text(const UpdateIo& io, const char* name) {
    std::optional<std::string> value = io.env(name);
    // A value that is not UTF-8 counts as not set, so the built-in address is used or, for the off
    // switch, the thread still starts.
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace

// An address that is set but not text is a bad address, shown as far as it can be read: never
// the silent absence of one, which would switch the check off unnoticed.
std::optional<std::string> update_manifest_address(const UpdateIo& io) {
    return manifest_url(io.env("ZARV_UPDATE_URL"), io.builtin_manifest_url, io.unix_now());
}

namespace {

std::variant<CheckOutcome, std::string> check_manifest(const UpdateIo& io) {
    const std::optional<std::string> url = update_manifest_address(io);
    if (!url) return std::string(UPDATE_SERVICE_NOT_SET_UP);
    if (!is_valid_utf8(*url)) return bad_address_text(decode_utf8_lossy(*url));
    if (!is_web_address(*url)) return bad_address_text(*url);
    auto body = fetch_manifest(io, *url);
    if (body.index() == 1) return std::get<1>(body);
    auto manifest = read_manifest(std::get<0>(body));
    if (auto* error = std::get_if<std::string>(&manifest)) return *error;
    CheckOutcome outcome{std::get<Manifest>(std::move(manifest)), false};
    outcome.newer = version_newer(outcome.manifest.version, PROGRAM_VERSION);
    return outcome;
}

}  // namespace

std::variant<CheckOutcome, std::string> run_update_check(const UpdateIo& io) {
    return step_result_or_error<std::variant<CheckOutcome, std::string>>([&] { return check_manifest(io); });
}

void update_check_tick(CheckRequested& check_requested, UpdateShared& shared, CheckTimer& timer, const UpdateIo& io) {
    const bool requested = check_requested.exchange(false);
    const bool due = !timer.last_end || std::chrono::duration_cast<std::chrono::seconds>(
                                            io.steady_now() - *timer.last_end) >= UPDATE_CHECK_PERIOD;
    if (!requested && !due) return;
    // A build without an update service checks nothing, and says nothing about it.
    if (!update_manifest_address(io)) return;
    const UpdateState current = update_state_copy(shared);
    // An install owns the state from its first byte until the program ends.
    if (std::holds_alternative<update::Downloading>(current) || std::holds_alternative<update::Installing>(current) ||
        std::holds_alternative<update::Restarting>(current))
        return;
    // A fresh finding is not fetched again just because the user asked.
    if (std::holds_alternative<update::Available>(current) && requested && !due) return;

    update_state_set(shared, update::Checking{});
    auto outcome = run_update_check(io);
    if (auto* error = std::get_if<std::string>(&outcome)) {
        io.log("查更新失败: " + log_field(*error));
        update_check_publish(shared, update::Failed{*error});
    } else {
        CheckOutcome& found = std::get<CheckOutcome>(outcome);
        if (found.newer) {
            io.log("发现新版 " + log_field(found.manifest.version) + " (当前 " + PROGRAM_VERSION + ")");
            update_check_publish(shared, update::Available{std::move(found.manifest)});
        } else {
            io.log("已是最新（清单 " + log_field(found.manifest.version) + "）");
            update_check_publish(shared, update::UpToDate{});
        }
    }
    timer.last_end = io.steady_now();
}

void update_check_loop(std::shared_ptr<CheckRequested> check_requested, std::shared_ptr<UpdateShared> shared,
                       UpdateIo io) {
    CheckTimer timer;
    while (true) {
        // A check's own failures are its error text; this only keeps a log line or a state copy
        // that cannot be made from ending the program, and waits a period before the next try.
        try {
            update_check_tick(*check_requested, *shared, timer, io);
        } catch (const std::exception&) {
            timer.last_end = io.steady_now();
        }
        io.sleep(UPDATE_CHECK_TICK);
    }
}

void update_check_thread_entry(std::shared_ptr<CheckRequested> check_requested, std::shared_ptr<UpdateShared> shared,
                               UpdateIo io) {
    update_check_loop(std::move(check_requested), std::move(shared), std::move(io));
}

UpdateChecker start_update_checker(UpdateIo io) {
    UpdateChecker checker{std::make_shared<UpdateShared>(), std::make_shared<CheckRequested>(true)};
    checker.service = update_manifest_address(io).has_value();
    if (checker.service && !env_text(io, "ZARV_NO_UPDATE"))
        std::thread(update_check_thread_entry, checker.check_requested, checker.shared, std::move(io)).detach();
    return checker;
}

UpdateChecker start_update_checker() { return start_update_checker(default_update_io()); }

}  // namespace zarv
