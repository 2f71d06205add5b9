#pragma once
// What the updater is doing, shared by the check thread, install workers and the main loop.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace zarv {

// One published release, as read from the update manifest.
struct Manifest {
    std::string version;     // as written in the manifest, untrimmed
    std::string url;         // the package (a zip)
    std::string notes;       // empty when the manifest has none
    std::string sha256;      // hexadecimal, lower case
    std::uint64_t size = 0;  // bytes; 0 when the manifest gives none
    bool operator==(const Manifest&) const = default;
};

namespace update {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct Available {
    Manifest manifest;
    bool operator==(const Available&) const = default;
};
struct Downloading {
    std::string version;
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0 when no size is known
    bool operator==(const Downloading&) const = default;
};
struct Installing {
    std::string version;
    bool operator==(const Installing&) const = default;
};
struct Restarting {
    bool operator==(const Restarting&) const = default;
};
struct Failed {
    std::string error;
    bool operator==(const Failed&) const = default;
};
}  // namespace update

using UpdateState = std::variant<update::Idle, update::Checking, update::UpToDate, update::Available,
                                 update::Downloading, update::Installing, update::Restarting, update::Failed>;

// Lock `mutex` only to copy `state` or to replace it whole.
struct UpdateShared {
    std::mutex mutex;
    UpdateState state = update::Idle{};
    // Checks that have published their outcome. A quick check can go from UpToDate through
    // Checking back to UpToDate between two drawn passes; the count tells the loop it ended.
    std::uint64_t checks_finished = 0;
};

// Set by the main loop to ask for a check; the check thread swaps it back to false.
using CheckRequested = std::atomic<bool>;

UpdateState update_state_copy(UpdateShared& shared);
void update_state_set(UpdateShared& shared, UpdateState state);

// The state and the count of finished checks, copied together.
struct UpdateSnapshot {
    UpdateState state;
    std::uint64_t checks_finished = 0;
};
UpdateSnapshot update_snapshot(UpdateShared& shared);
// A check's outcome: replaces the state and counts the check, under one lock.
void update_check_publish(UpdateShared& shared, UpdateState outcome);

// Diagnostic text form: the variant's name and every field; two states give the same text
// exactly when they are equal (texts are quoted with their quotes and backslashes escaped).
std::string update_state_text(const UpdateState& state);

}  // namespace zarv
