// The update manifest as fetched, and version texts compared both ways.
#include <cstdlib>

#include "base/json_fields.h"
#include "base/numbers.h"
#include "base/version.h"
#include "fuzz_input.h"
#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarv;
    (void)read_manifest(fuzz::as_text(data, size));
    const auto [a, b] = fuzz::two_texts(data, size);
    (void)json_string_field(a, b);
    (void)parse_version(a);
    (void)parse_unsigned_decimal(a);
    // Strictly newer is an order: never both ways, never a version newer than itself.
    if (version_newer(a, a)) std::abort();
    if (version_newer(a, b) && version_newer(b, a)) std::abort();
    return 0;
}
