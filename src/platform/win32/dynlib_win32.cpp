#include <windows.h>

#include "platform/dynlib.h"
#include "platform/win32/error_text_win32.h"

namespace zarv {

namespace {

// The system's reason for a file it would not load. Some reasons name the file through an
// insert ("%1 is not a valid Win32 application"): that is the file's own name.
std::string load_error_text(DWORD code, const std::string& path) {
    std::string text = windows_error_text(code);
    const std::string ideographic_stop = "\xe3\x80\x82";
    if (text.size() >= ideographic_stop.size() &&
        text.compare(text.size() - ideographic_stop.size(), ideographic_stop.size(), ideographic_stop) == 0) {
        text.erase(text.size() - ideographic_stop.size());
    }
    const std::size_t slash = path.find_last_of("\\/:");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + name.size())) {
        text.replace(at, 2, name);
    }
    return text;
}

// The candidates are UTF-8 (the executable's folder among them): read as such, a folder named
// outside the ANSI code page still loads. Bytes that are not UTF-8 go to the system as they are.
std::wstring wide_path(const std::string& path) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), w.data(), n);
    return w;
}

}  // namespace

DynLibLoad dynlib_load(const std::string& path) {
    DynLibLoad out;
    // A candidate on an empty removable drive must fail quietly, not raise a system dialog.
    DWORD old_mode = 0;
    const BOOL mode_set = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    const std::wstring wide = wide_path(path);
    HMODULE h = wide.empty() ? LoadLibraryA(path.c_str()) : LoadLibraryW(wide.c_str());
    const DWORD code = h == nullptr ? GetLastError() : 0;
    // A bare name is the system's to look for; a path either names a file or it does not.
    const bool bare = path.find_first_of("\\/:") == std::string::npos;
    const auto absent = [&] {
        const DWORD a = wide.empty() ? GetFileAttributesA(path.c_str()) : GetFileAttributesW(wide.c_str());
        return a == INVALID_FILE_ATTRIBUTES;
    };
    const bool no_file = h == nullptr && (bare ? code == ERROR_MOD_NOT_FOUND : absent());
    if (mode_set) SetThreadErrorMode(old_mode, nullptr);
    if (h != nullptr) {
        out.lib = DynLib{reinterpret_cast<void*>(h)};
        return out;
    }
    out.no_file = no_file;
    out.error = load_error_text(code, path);
    return out;
}

void* dynlib_symbol(DynLib lib, const char* name) {
    if (lib.handle == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib.handle), name));
}

}  // namespace zarv
