// Records as SimConnect's dispatch hands them over (any size, any content), read as the link
// reads them, then turned into what the panel shows.
#include <cstdlib>

#include "fuzz_input.h"
#include "simconnect/mobiflight.h"
#include "simconnect/msfs_values.h"
#include "simconnect/simconnect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarv;
    MsfsValues values{};
    MsfsReceived received{};
    HeadingBugChoice choice{};
    for (std::span<const uint8_t> record : fuzz::length_prefixed(data, size)) {
        if (record.size() < sc::RECV_HEADER_SIZE) continue;  // the link drops these unread
        switch (sc::record_u32(record.data(), sc::RECV_ID_AT)) {
            case sc::RECV_ID_EXCEPTION:
                (void)exception_from_record(record.data(), record.size());
                break;
            case sc::RECV_ID_SIMOBJECT_DATA:
                store_simvar_record(values, received, record.data(), record.size());
                break;
            case sc::RECV_ID_CLIENT_DATA:
                (void)client_data_has_pong(record.data(), record.size());
                break;
            default:
                break;
        }
        (void)convert_msfs_values(values, received, choice);
    }
    return 0;
}
