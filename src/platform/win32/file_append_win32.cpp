#include <windows.h>

#include <mutex>

#include "platform/file_append.h"

namespace zarv {
namespace {

// Appends through separate handles are not atomic under wine; the threads of this process
// (check thread, install worker, feedback worker) take turns.
std::mutex turns;

HANDLE open_for_append(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_and_close(HANDLE h, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD w = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &w, nullptr) || w == 0) break;
        done += w;
    }
    const bool closed = CloseHandle(h) != 0;
    return done == bytes.size() && closed;
}

}  // namespace

bool append_to_bounded_file(const std::filesystem::path& path, std::string_view bytes, std::uint64_t max_bytes) {
    std::lock_guard lock(turns);
    HANDLE h = open_for_append(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0 &&
        static_cast<std::uint64_t>(size.QuadPart) + bytes.size() > max_bytes) {
        // The name moves only once no handle of ours is open on it; one that another process
        // holds without sharing deletion makes the move fail, and the line goes to the old file.
        CloseHandle(h);
        std::filesystem::path older = path;
        older += L".1";
        MoveFileExW(path.c_str(), older.c_str(), MOVEFILE_REPLACE_EXISTING);
        h = open_for_append(path);
        if (h == INVALID_HANDLE_VALUE) return false;
    }
    return write_and_close(h, bytes);
}

}  // namespace zarv
