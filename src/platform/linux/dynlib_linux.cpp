#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/dynlib.h"

namespace zarv {

DynLibLoad dynlib_load(const std::string& path) {
    DynLibLoad out;
    dlerror();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h != nullptr) {
        out.lib = DynLib{h};
        return out;
    }
    const char* e = dlerror();
    out.error = e != nullptr ? e : "";
    // The loader's words start with the name it was given; the caller names the file itself.
    const std::string named = path + ": ";
    if (out.error.rfind(named, 0) == 0) out.error.erase(0, named.size());
    // A name without a folder is the loader's to look for, and it has not found one it can use.
    struct stat st {};
    out.no_file = path.find('/') == std::string::npos || stat(path.c_str(), &st) != 0;
    return out;
}

void* dynlib_symbol(DynLib lib, const char* name) {
    if (lib.handle == nullptr) return nullptr;
    return dlsym(lib.handle, name);
}

}  // namespace zarv
