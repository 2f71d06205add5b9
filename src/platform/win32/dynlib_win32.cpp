#include <windows.h>

#include "platform/dynlib.h"

namespace zarv {

std::optional<DynLib> dynlib_open(const std::string& path) {
    // A candidate on an empty removable drive must fail quietly, not raise a system dialog.
    DWORD old_mode = 0;
    const BOOL mode_set = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE h = LoadLibraryA(path.c_str());
    if (mode_set) SetThreadErrorMode(old_mode, nullptr);
    if (h == nullptr) return std::nullopt;
    return DynLib{reinterpret_cast<void*>(h)};
}

void* dynlib_symbol(DynLib lib, const char* name) {
    if (lib.handle == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib.handle), name));
}

}  // namespace zarv
