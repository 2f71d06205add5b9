// settings.ini as a user (or another program) may leave it.
#include <cstdlib>

#include "fuzz_input.h"
#include "main/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarv;
    const Settings s = parse_settings(fuzz::as_text(data, size));
    if (s.engine_mode > 2) std::abort();
    // What the program writes back reads as the same settings.
    const std::string text = format_settings(s.fullscreen, s.topmost, s.engine_mode, s.nav_hsi, s.preview);
    if (!(parse_settings(text) == s)) std::abort();
    return 0;
}
