#pragma once
// The update-check thread: fetches the manifest at start, every 300 s and on request, and
// publishes what it found.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "update/update_io.h"
#include "update/update_state.h"

namespace zarv {

inline constexpr std::chrono::seconds UPDATE_CHECK_PERIOD{300};
inline constexpr std::chrono::milliseconds UPDATE_CHECK_TICK{250};
// What the overlay says, and what a check would fail with, when there is no manifest address.
inline constexpr const char* UPDATE_SERVICE_NOT_SET_UP = "本版本未设置更新服务";

struct UpdateChecker {
    std::shared_ptr<UpdateShared> shared;
    std::shared_ptr<CheckRequested> check_requested;  // initially true
    // There is a manifest to check: ZARV_UPDATE_URL, or the build's own address.
    bool service = false;
};

// Makes the shared records and, unless ZARV_NO_UPDATE is set or there is no manifest address,
// starts the detached check thread.
UpdateChecker start_update_checker();
UpdateChecker start_update_checker(UpdateIo io);

// The check thread's entry; forwards to update_check_loop.
void update_check_thread_entry(std::shared_ptr<CheckRequested> check_requested, std::shared_ptr<UpdateShared> shared,
                               UpdateIo io);
// The thread body; never returns.
void update_check_loop(std::shared_ptr<CheckRequested> check_requested, std::shared_ptr<UpdateShared> shared,
                       UpdateIo io);

// The check thread's own memory between ticks.
struct CheckTimer {
    std::optional<std::chrono::steady_clock::time_point> last_end;
};

// One tick without its sleep: takes a request, runs a check when one is due or asked for (and
// allowed in the current state) and publishes its outcome.
void update_check_tick(CheckRequested& check_requested, UpdateShared& shared, CheckTimer& timer, const UpdateIo& io);

struct CheckOutcome {
    Manifest manifest;
    bool newer = false;
};
// ZARV_UPDATE_URL verbatim, else the build's address with the time; nothing when neither is set.
std::optional<std::string> update_manifest_address(const UpdateIo& io);
// Fetch (curl, then PowerShell), read and compare; the error text on failure.
std::variant<CheckOutcome, std::string> run_update_check(const UpdateIo& io);

}  // namespace zarv
