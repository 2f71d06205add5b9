#include <windows.h>

#include <vector>

#include "base/utf8.h"

#include "platform/paths.h"

namespace zarv {

std::string executable_path() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::string();
        if (n < buf.size()) {
            const int len = WideCharToMultiByte(CP_UTF8, 0, buf.data(), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
            std::string out(static_cast<size_t>(len), '\0');
            WideCharToMultiByte(CP_UTF8, 0, buf.data(), static_cast<int>(n), out.data(), len, nullptr, nullptr);
            return out;
        }
        buf.resize(buf.size() * 2);
    }
}

// The C runtime's copy of the environment is in the ANSI code page, which loses every character
// outside it; the wide one holds what the user set.
std::optional<std::string> get_env(const char* name) {
    const std::wstring wide(name, name + std::char_traits<char>::length(name));  // variable names are ASCII
    std::vector<wchar_t> buf(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (n < buf.size()) {
            // An unpaired surrogate keeps its own three bytes, which no UTF-8 reader takes: the
            // value then shows that it was not text.
            std::string out;
            for (DWORD i = 0; i < n; ++i) {
                const char32_t u = buf[i];
                const bool pair = u >= 0xD800 && u < 0xDC00 && i + 1 < n && buf[i + 1] >= 0xDC00 && buf[i + 1] < 0xE000;
                append_utf8(out, pair ? 0x10000 + ((u - 0xD800) << 10) + (char32_t(buf[++i]) - 0xDC00) : u);
            }
            return out;
        }
        buf.resize(n);  // the size it needs, its terminating zero included
    }
}

}  // namespace zarv
