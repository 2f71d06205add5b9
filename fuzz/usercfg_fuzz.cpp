// MSFS's UserCfg.opt, read for the packages folder the module is installed into.
#include <cstdlib>

#include "fuzz_input.h"
#include "wasm_module/wasm_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarv;
    const std::optional<std::string> path = usercfg_packages_path(fuzz::as_text(data, size));
    if (path && path->size() > size) std::abort();
    if (path) (void)package_file_path(*path, "Community/module.wasm");
    return 0;
}
