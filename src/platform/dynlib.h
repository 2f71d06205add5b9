#pragma once
// Loading a shared library at run time and finding its functions by name. A library loaded here
// is never released: pointers taken from it may be kept for the life of the process.
#include <optional>
#include <string>

namespace zarv {

struct DynLib {
    void* handle = nullptr;
};

// Loads the library at `path` (its bytes passed to the OS as they are); nothing when it does not
// load. Loading one that is already loaded hands back the same library.
std::optional<DynLib> dynlib_open(const std::string& path);

// The named function of the library, null when it has none.
void* dynlib_symbol(DynLib lib, const char* name);

}  // namespace zarv
