#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/file_replace.h"

namespace zarv {
namespace {

bool write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD w = 0;
        const DWORD n = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(h, bytes.data(), n, &w, nullptr) || w == 0) return false;
        bytes.remove_prefix(w);
    }
    return true;
}

}  // namespace

bool replace_file(const std::filesystem::path& path, std::string_view bytes, ReplaceStep fail_at) {
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temp = path;
    temp += L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) + L".tmp";
    const HANDLE h =
        fail_at == ReplaceStep::create
            ? INVALID_HANDLE_VALUE
            : CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = fail_at == ReplaceStep::write ? (write_all(h, bytes.substr(0, bytes.size() / 2)), false)
                                            : write_all(h, bytes);
    ok = ok && fail_at != ReplaceStep::flush && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    // A read-only old file makes the move fail, so it stays as the user left it.
    ok = ok && fail_at != ReplaceStep::rename &&
         MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace zarv
