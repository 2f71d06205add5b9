#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "platform/file_replace_temp.h"

namespace zarv::replace_temp {
namespace {

std::mutex in_use_mutex;
std::set<std::filesystem::path> in_use;
// Targets whose folder has been looked through. Leftovers come from saves of processes that were
// killed, never from this one's (a failed save removes its file), so one look per target and
// run finds them all; diag.log, rewritten three times a second, would otherwise read its folder
// each time.
std::set<std::filesystem::path> swept;

// The PID of a name made by name_for for this target, or nothing for any other name.
std::optional<std::uint32_t> leftover_pid(const std::filesystem::path& name, const std::filesystem::path& target_name) {
    const std::filesystem::path::string_type whole = name.native(), base = target_name.native();
    using Char = std::filesystem::path::value_type;
    const std::filesystem::path::string_type opening = base + Char('.') + Char('~');
    const std::filesystem::path::string_type ending{Char('.'), Char('t'), Char('m'), Char('p')};
    if (whole.size() <= opening.size() + ending.size() || whole.compare(0, opening.size(), opening) != 0 ||
        whole.compare(whole.size() - ending.size(), ending.size(), ending) != 0)
        return std::nullopt;
    const auto middle = whole.substr(opening.size(), whole.size() - opening.size() - ending.size());
    const size_t dash = middle.find(Char('-'));
    if (dash == 0 || dash == middle.npos || dash + 1 == middle.size()) return std::nullopt;
    std::uint64_t pid = 0;
    for (size_t i = 0; i < middle.size(); ++i) {
        if (i == dash) continue;
        if (middle[i] < Char('0') || middle[i] > Char('9')) return std::nullopt;
        if (i < dash) {
            pid = pid * 10 + static_cast<std::uint64_t>(middle[i] - Char('0'));
            if (pid > UINT32_MAX) return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(pid);
}

}  // namespace

std::filesystem::path name_for(const std::filesystem::path& target, std::uint32_t pid, unsigned serial) {
    std::filesystem::path temp = target;
    temp += ".~" + std::to_string(pid) + "-" + std::to_string(serial) + ".tmp";
    return temp;
}

void mark_in_use(const std::filesystem::path& temp) {
    std::lock_guard lock(in_use_mutex);
    in_use.insert(temp);
}

void mark_done(const std::filesystem::path& temp) {
    std::lock_guard lock(in_use_mutex);
    in_use.erase(temp);
}

void remove_leftovers(const std::filesystem::path& target, std::uint32_t own_pid,
                      const std::function<bool(std::uint32_t pid)>& process_runs) {
    {
        std::lock_guard lock(in_use_mutex);
        if (!swept.insert(target).second) return;
    }
    std::error_code ec;
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path found = it->path();
        const std::optional<std::uint32_t> pid = leftover_pid(found.filename(), target.filename());
        if (!pid || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (*pid != own_pid && process_runs(*pid)) continue;
        {
            std::lock_guard lock(in_use_mutex);
            if (in_use.count(target.parent_path() / found.filename())) continue;
        }
        std::error_code ignored;
        std::filesystem::remove(found, ignored);
    }
}

}  // namespace zarv::replace_temp
