#pragma once
// Records as the simulator sends them, built for our own SimConnect library and for the tests.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "simconnect/simconnect_api.h"

namespace zarv::testing {

inline void put_u32(std::vector<unsigned char>& r, std::size_t at, std::uint32_t v) { std::memcpy(r.data() + at, &v, 4); }

inline std::vector<unsigned char> record(std::uint32_t id, std::size_t size) {
    std::vector<unsigned char> r(size, 0);
    const std::uint32_t header[3] = {static_cast<std::uint32_t>(size), 6, id};
    std::memcpy(r.data(), header, std::min(size, sizeof header));
    return r;
}

inline std::vector<unsigned char> exception_record(std::uint32_t code, std::uint32_t send_id, std::uint32_t index) {
    auto r = record(sc::RECV_ID_EXCEPTION, sc::EXCEPTION_RECORD_SIZE);
    put_u32(r, sc::EXCEPTION_CODE_AT, code);
    put_u32(r, sc::EXCEPTION_SEND_ID_AT, send_id);
    put_u32(r, sc::EXCEPTION_INDEX_AT, index);
    return r;
}

// One SimVar value as the answer to a data request; `size` below 48 makes a record cut short.
inline std::vector<unsigned char> data_record(std::uint32_t request, double value, std::size_t size = 48,
                                              std::uint32_t define = 0) {
    std::vector<unsigned char> r = record(sc::RECV_ID_SIMOBJECT_DATA, std::max<std::size_t>(size, 48));
    put_u32(r, sc::DATA_REQUEST_ID_AT, request);
    put_u32(r, 20, define);  // dwDefineID
    put_u32(r, 28, 1);  // entry 1 of 1
    put_u32(r, 32, 1);
    put_u32(r, 36, 1);  // one datum
    std::memcpy(r.data() + sc::DATA_FIRST_DATUM_AT, &value, 8);
    r.resize(size);
    if (size >= 4) put_u32(r, 0, static_cast<std::uint32_t>(size));
    return r;
}

// A client-data area's bytes as the simulator delivers them; `size` 0 means header plus the bytes.
inline std::vector<unsigned char> client_data_record(const std::string& area_bytes, std::size_t size = 0) {
    if (size == 0) size = sc::DATA_FIRST_DATUM_AT + area_bytes.size();
    std::vector<unsigned char> r = record(sc::RECV_ID_CLIENT_DATA, std::max(size, sc::DATA_FIRST_DATUM_AT));
    r.resize(std::max(size, sc::DATA_FIRST_DATUM_AT + area_bytes.size()));
    std::memcpy(r.data() + sc::DATA_FIRST_DATUM_AT, area_bytes.data(), area_bytes.size());
    r.resize(size);
    return r;
}

}  // namespace zarv::testing
