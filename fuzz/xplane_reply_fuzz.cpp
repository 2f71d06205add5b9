// Datagrams from the X-Plane port, in any order and shape, through the link's reply handling.
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "fuzz_input.h"
#include "xplane/xplane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarv;
    XPlaneClock::time_point now{};
    XPlaneLinkState link(now);
    for (std::span<const uint8_t> datagram : fuzz::length_prefixed(data, size)) {
        now += std::chrono::milliseconds(33);
        const bool stored = xplane_store_reply(link, datagram, now);
        // A datagram of records is stored, anything else is not a packet.
        if (stored == parse_rref_reply(datagram).empty()) std::abort();
        xplane_subscription_due(link, now);
        xplane_silence_is_loss(link, now);
        const InstrumentValues v = xplane_filtered_values(link, now);
        (void)v;
    }
    return 0;
}
