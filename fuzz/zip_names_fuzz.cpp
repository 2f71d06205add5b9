// A downloaded update package: the names in its central directory, checked before unpacking.
#include <cstdlib>

#include "fuzz_input.h"
#include "update/install.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarv;
    const std::string_view zip = fuzz::as_text(data, size);
    if (const auto names = zip_entry_names(zip)) {
        for (const std::string& name : *names) {
            if (name.size() > size) std::abort();
            (void)zip_entry_name_is_safe(name);
        }
    }
    (void)zip_entry_name_is_safe(zip);
    return 0;
}
