#include "update/update_state.h"

#include <type_traits>

namespace zarv {

UpdateState update_state_copy(UpdateShared& shared) {
    std::lock_guard lock(shared.mutex);
    return shared.state;
}

void update_state_set(UpdateShared& shared, UpdateState state) {
    std::lock_guard lock(shared.mutex);
    shared.state = std::move(state);
}

UpdateSnapshot update_snapshot(UpdateShared& shared) {
    std::lock_guard lock(shared.mutex);
    return {shared.state, shared.checks_finished};
}

void update_check_publish(UpdateShared& shared, UpdateState outcome) {
    std::lock_guard lock(shared.mutex);
    shared.state = std::move(outcome);
    ++shared.checks_finished;
}

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string update_state_text(const UpdateState& state) {
    return std::visit(
        [](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, update::Idle>) {
                return "Idle";
            } else if constexpr (std::is_same_v<T, update::Checking>) {
                return "Checking";
            } else if constexpr (std::is_same_v<T, update::UpToDate>) {
                return "UpToDate";
            } else if constexpr (std::is_same_v<T, update::Available>) {
                const Manifest& m = s.manifest;
                return "Available(Manifest { version: " + quoted(m.version) + ", url: " + quoted(m.url) +
                       ", notes: " + quoted(m.notes) + ", sha256: " + quoted(m.sha256) +
                       ", size: " + std::to_string(m.size) + " })";
            } else if constexpr (std::is_same_v<T, update::Downloading>) {
                return "Downloading { version: " + quoted(s.version) + ", done: " + std::to_string(s.done) +
                       ", total: " + std::to_string(s.total) + " }";
            } else if constexpr (std::is_same_v<T, update::Installing>) {
                return "Installing { version: " + quoted(s.version) + " }";
            } else if constexpr (std::is_same_v<T, update::Restarting>) {
                return "Restarting";
            } else {
                return "Failed(" + quoted(s.error) + ")";
            }
        },
        state);
}

}  // namespace zarv
