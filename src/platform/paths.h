#pragma once
// Where the running program lives; settings, logs and a SimConnect library beside it are found
// through this. Implemented once per OS backend.
#include <filesystem>
#include <optional>
#include <string>

namespace zarv {

// Full path of the running executable (UTF-8), empty when the OS does not tell.
std::string executable_path();
// Folder of the executable with no trailing separator, empty when unknown.
std::string executable_dir();
// The environment variable's value as UTF-8 (read in UTF-16 on Windows), or nothing when it is
// not set. A value that is not text (bytes that are not UTF-8; unpaired UTF-16 surrogates) comes
// back as bytes that are not valid UTF-8, so that a caller can tell it from a missing one.
std::optional<std::string> get_env(const char* name);
// The environment variable's value as a file-system path, read in full Unicode on Windows (a
// user folder with a name outside the ANSI code page still works); nothing when it is not set.
std::optional<std::filesystem::path> get_env_path(const char* name);
// A file-system path from UTF-8 text (wide on Windows, so non-ANSI folders work).
std::filesystem::path path_from_utf8(const std::string& utf8);

}  // namespace zarv
