#pragma once
// Reading a small file the user keeps beside the program (settings.ini). Only a plain file is
// read: a named pipe of that name would hold the start until something wrote to it, and a
// device may never end.
#include <filesystem>
#include <optional>
#include <string>

namespace zarv {

// What is at the path, links followed: nothing, a plain file, or anything else (a folder, a named
// pipe, a device, or an entry that cannot be looked at).
enum class FileKind { missing, regular, other };
FileKind file_kind(const std::filesystem::path& path);

// The whole content of a plain file; nothing when the path names anything else, is missing or
// cannot be read. Never waits for a writer.
std::optional<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace zarv
