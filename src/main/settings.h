#pragma once
// The user's five choices and their file, settings.ini, next to the executable.
#include <cstdint>
#include <string>
#include <string_view>

namespace zarv {

struct Settings {
    bool fullscreen = false;
    bool topmost = false;
    uint8_t engine_mode = 0;  // 0 automatic, 1 single-engine, 2 twin-engine
    bool nav_hsi = true;
    bool preview = true;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// A file beside the executable, or the bare relative name when that folder is unknown.
std::string path_beside_executable(const char* name);
std::string settings_path();
// Replaces the file's content, never leaving it empty or cut short (see replace_file); false when
// it could not be written, the old content then being kept.
bool write_whole_file(const std::string& path, std::string_view text);

// Interprets the file's text leniently: nothing is rejected, malformed values give defaults. One
// byte-order mark before the first line is passed over.
Settings parse_settings(std::string_view text);
// The exact text the program writes.
std::string format_settings(uint8_t fullscreen, uint8_t topmost, uint8_t engine_mode,
                            uint8_t nav_hsi, uint8_t preview);

// Reads settings.ini; a missing, unreadable or non-UTF-8 file gives the defaults, and so does
// anything but a plain file of that name (a folder, a named pipe, a device), without waiting on it.
Settings load_settings();
Settings load_settings_from(const std::string& path);

// Replaces the file's content; anything but a plain file in its place is left as it is. Failures
// are ignored on purpose: the running program keeps the new values, they are only not
// remembered. Returns whether the write went through.
bool save_settings_to(const std::string& path, const Settings& s);

}  // namespace zarv
