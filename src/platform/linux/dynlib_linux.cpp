#include <dlfcn.h>

#include "platform/dynlib.h"

namespace zarv {

std::optional<DynLib> dynlib_open(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return std::nullopt;
    return DynLib{h};
}

void* dynlib_symbol(DynLib lib, const char* name) {
    if (lib.handle == nullptr) return nullptr;
    return dlsym(lib.handle, name);
}

}  // namespace zarv
