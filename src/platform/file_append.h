#pragma once
// Appending to log files that other processes (an updater script, a second copy of the program)
// may be writing, reading or deleting at the same time.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace zarv {

// Opens the file for appending (creating it when missing, shared for reading, writing and
// deleting), writes the bytes in one call and closes it; false when any step failed. The log is
// kept below max_bytes: when the bytes would take the file past it, the file is first renamed
// to the same name with ".1" added (replacing the older one there) and the bytes start a new
// file. The rename is atomic, so a reader finds every line in one file or the other; when it
// fails (another process holds the file), the bytes are appended all the same.
bool append_to_bounded_file(const std::filesystem::path& path, std::string_view bytes, std::uint64_t max_bytes);

}  // namespace zarv
