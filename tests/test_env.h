#pragma once
// Environment changes made by tests, the same call on both systems.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zarv::test {

inline void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// A path keeps every character, also where the narrow code page has none for it.
inline void set_env(const char* name, const std::filesystem::path& value) {
#if defined(_WIN32)
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    _wputenv_s(wide.c_str(), value.wstring().c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void set_env(const char* name, const char* value) { set_env(name, std::string(value)); }

inline void unset_env(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

}  // namespace zarv::test
