#pragma once
// Appending to log files that other processes (an updater script, a second copy of the program)
// may be writing, reading or deleting at the same time.
#include <filesystem>
#include <string_view>

namespace zarv {

// Opens the file for appending (creating it when missing, shared for reading, writing and
// deleting), writes the bytes in one call and closes it. False when any step failed.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zarv
