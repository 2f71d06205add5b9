#pragma once
// Loading a shared library at run time and finding its functions by name. A library loaded here
// is never released: pointers taken from it may be kept for the life of the process.
#include <optional>
#include <string>

namespace zarv {

struct DynLib {
    void* handle = nullptr;
};

struct DynLibLoad {
    std::optional<DynLib> lib;
    // Why it did not load: `no_file` when there is nothing at the path (for a bare name: the
    // system's own search found nothing), else `error` holds the system's reason, without the
    // path and without a closing full stop.
    bool no_file = false;
    std::string error;
};

// Loads the library at `path`: UTF-8 text, or bytes passed to the OS as they are where they are
// not UTF-8. Loading one that is already loaded hands back the same library.
DynLibLoad dynlib_load(const std::string& path);

// The named function of the library, null when it has none.
void* dynlib_symbol(DynLib lib, const char* name);

}  // namespace zarv
