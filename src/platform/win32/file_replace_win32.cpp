#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/file_replace.h"
#include "platform/file_replace_temp.h"

namespace zarv {
namespace {

// Enough for the names left by any number of killed saves of earlier processes with this id.
constexpr int NAME_TRIES = 1000;
// What the user may have set on the file and a move does not carry over from the old one.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD w = 0;
        const DWORD n = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(h, bytes.data(), n, &w, nullptr) || w == 0) return false;
        bytes.remove_prefix(w);
    }
    return true;
}

bool process_runs(std::uint32_t pid) {
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's process
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return runs;
}

bool replace(const std::filesystem::path& path, std::string_view bytes, ReplaceStep fail_at, bool flush) {
    const DWORD old_attributes = GetFileAttributesW(path.c_str());
    if (fail_at == ReplaceStep::create) return false;
    static std::atomic<unsigned> serial{0};
    const std::uint32_t pid = GetCurrentProcessId();
    std::filesystem::path temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < NAME_TRIES && h == INVALID_HANDLE_VALUE; ++i) {
        temp = replace_temp::name_for(path, pid, ++serial);
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    replace_temp::mark_in_use(temp);
    bool ok = fail_at == ReplaceStep::write ? (write_all(h, bytes.substr(0, bytes.size() / 2)), false)
                                            : write_all(h, bytes);
    ok = ok && (!flush || (fail_at != ReplaceStep::flush && FlushFileBuffers(h)));
    ok = CloseHandle(h) && ok;
    // The move brings the new file's attributes along, so it gets the old one's first. Hidden or
    // system left out would only show the file, so a refusal here does not stop the save.
    if (ok && old_attributes != INVALID_FILE_ATTRIBUTES && !(old_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const DWORD kept = old_attributes & KEPT_ATTRIBUTES;
        SetFileAttributesW(temp.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    // A read-only old file makes the move fail, so it stays as the user left it.
    ok = ok && fail_at != ReplaceStep::rename &&
         MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | (flush ? MOVEFILE_WRITE_THROUGH : 0));
    if (!ok) DeleteFileW(temp.c_str());
    replace_temp::mark_done(temp);
    if (!ok) return false;
    replace_temp::remove_leftovers(path, pid, process_runs);
    return true;
}

}  // namespace

bool replace_file(const std::filesystem::path& path, std::string_view bytes, ReplaceStep fail_at) {
    return replace(path, bytes, fail_at, true);
}

bool replace_file_unflushed(const std::filesystem::path& path, std::string_view bytes, ReplaceStep fail_at) {
    return replace(path, bytes, fail_at, false);
}

}  // namespace zarv
