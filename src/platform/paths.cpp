#include "platform/paths.h"

#include <cstdlib>
#include <string>

namespace zarv {

std::string executable_dir() {
    const std::string path = executable_path();
    const auto cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return std::string();
    return path.substr(0, cut);
}

std::optional<std::filesystem::path> get_env_path(const char* name) {
#if defined(_WIN32)
    const std::wstring wide(name, name + std::char_traits<char>::length(name));  // variable names are ASCII
    const wchar_t* v = _wgetenv(wide.c_str());
#else
    const char* v = std::getenv(name);
#endif
    if (v == nullptr) return std::nullopt;
    return std::filesystem::path(v);
}

std::filesystem::path path_from_utf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace zarv
