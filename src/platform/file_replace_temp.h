#pragma once
// The temporary files of replace_file, shared by both backends: their names, the ones in use,
// and the leftovers of saves that never finished.
#include <cstdint>
#include <filesystem>
#include <functional>

namespace zarv::replace_temp {

// "NAME.~PID-SERIAL.tmp" beside the target.
std::filesystem::path name_for(const std::filesystem::path& target, std::uint32_t pid, unsigned serial);

// A temporary file of this process is in use from its creation until it is renamed or deleted;
// no cleanup touches it meanwhile.
void mark_in_use(const std::filesystem::path& temp);
void mark_done(const std::filesystem::path& temp);

// Deletes the target's temporary files beside it except those in use here and those of another
// process that still runs (its save may be halfway); the first call for a target does, later
// ones find nothing new to do. Failures are ignored.
void remove_leftovers(const std::filesystem::path& target, std::uint32_t own_pid,
                      const std::function<bool(std::uint32_t pid)>& process_runs);

}  // namespace zarv::replace_temp
