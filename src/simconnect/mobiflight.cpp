#include "simconnect/mobiflight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/numbers.h"


namespace zarv {

MobiflightBlock mobiflight_command_block(std::string_view text) {
    MobiflightBlock block{};
    const std::size_t n = std::min(text.size(), MF_BLOCK_SIZE - 1);
    std::copy_n(text.begin(), n, block.begin());
    return block;
}

std::string heading_bug_set_command(double heading) {
    char code[64];
    std::snprintf(code, sizeof code, "%.1f (>K:HEADING_BUG_SET)", heading);
    return std::string("MF.SimVars.Set.") + code;
}

int knob_event_steps(double delta) {
    if (std::isnan(delta)) return 0;
    const double n = std::clamp(std::round(delta), -static_cast<double>(MAX_KNOB_STEPS), static_cast<double>(MAX_KNOB_STEPS));
    return static_cast<int>(n);
}

sc::DWORD heading_bug_event_data(double heading) {
    return trunc_saturating<sc::DWORD>(std::round(heading)) % 360u;
}

bool client_data_has_pong(const unsigned char* record, std::size_t size) {
    if (size <= sc::DATA_FIRST_DATUM_AT) return false;
    // Lossy UTF-8 decoding keeps every ASCII byte where it is, so the marker is found in the raw bytes.
    const std::size_t n = std::min(size - sc::DATA_FIRST_DATUM_AT, MF_BLOCK_SIZE);
    const std::string_view area(reinterpret_cast<const char*>(record + sc::DATA_FIRST_DATUM_AT), n);
    return area.find("MF.Pong") != std::string_view::npos;
}

}  // namespace zarv
