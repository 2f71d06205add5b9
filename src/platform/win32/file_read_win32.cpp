#include <windows.h>

#include "platform/file_read.h"

namespace zarv {

FileKind file_kind(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? FileKind::missing : FileKind::other;
    }
    return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? FileKind::other : FileKind::regular;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
    if (file_kind(path) != FileKind::regular) return std::nullopt;
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    // What was opened may not be what was looked at: only a file on a disk is read, so a pipe or
    // a console never holds the read.
    BY_HANDLE_FILE_INFORMATION info{};
    std::optional<std::string> text;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        text.emplace();
        char chunk[4096];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(h, chunk, sizeof chunk, &n, nullptr)) {
                text.reset();
                break;
            }
            if (n == 0) break;
            text->append(chunk, n);
        }
    }
    CloseHandle(h);
    return text;
}

}  // namespace zarv
