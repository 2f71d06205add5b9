#include <windows.h>

#include <mutex>

#include "platform/file_append.h"

namespace zarv {

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    // Appends through separate handles are not atomic under wine; the threads of this process
    // (check thread, install worker, feedback worker) take turns.
    static std::mutex turns;
    std::lock_guard lock(turns);
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD w = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &w, nullptr) || w == 0) break;
        done += w;
    }
    const bool closed = CloseHandle(h) != 0;
    return done == bytes.size() && closed;
}

}  // namespace zarv
