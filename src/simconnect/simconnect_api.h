#pragma once
// The SimConnect client library as this program uses it: the 13 entry points it resolves by name,
// the constants it passes and where it finds things in the records the library hands back.
// Declared here from the library's published interface; nothing else of it is relied on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define ZARV_SIMCONNECT_CALL __stdcall
#else
#define ZARV_SIMCONNECT_CALL
#endif

namespace zarv {

namespace sc {

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;
using HANDLE = void*;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

inline constexpr DWORD OBJECT_ID_USER = 0;
inline constexpr DWORD UNUSED = 0xFFFFFFFFu;
inline constexpr DWORD DATATYPE_FLOAT64 = 4;
inline constexpr DWORD PERIOD_SIM_FRAME = 3;
// Asks for client-data messages whenever the area is written; only their arrival matters.
inline constexpr DWORD CLIENT_DATA_PERIOD_VALUE = 5;

// Record kinds (the header's dwID).
inline constexpr DWORD RECV_ID_EXCEPTION = 1;
inline constexpr DWORD RECV_ID_OPEN = 2;
inline constexpr DWORD RECV_ID_QUIT = 3;
inline constexpr DWORD RECV_ID_SIMOBJECT_DATA = 8;
inline constexpr DWORD RECV_ID_CLIENT_DATA = 16;

// Byte positions inside a record. Every record starts with dwSize, dwVersion, dwID.
inline constexpr std::size_t RECV_HEADER_SIZE = 12;
inline constexpr std::size_t RECV_ID_AT = 8;
inline constexpr std::size_t EXCEPTION_CODE_AT = 12;
inline constexpr std::size_t EXCEPTION_SEND_ID_AT = 16;
inline constexpr std::size_t EXCEPTION_INDEX_AT = 20;
inline constexpr std::size_t EXCEPTION_RECORD_SIZE = 24;
inline constexpr std::size_t DATA_REQUEST_ID_AT = 12;
inline constexpr std::size_t DATA_FIRST_DATUM_AT = 40;  // SIMOBJECT_DATA and CLIENT_DATA alike

// A little-endian u32 read from any byte position of a record.
inline DWORD record_u32(const unsigned char* record, std::size_t at) {
    DWORD v;
    std::memcpy(&v, record + at, sizeof v);
    return v;
}

using Open = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE* out_handle, const char* name, void* window,
                                            DWORD user_event, HANDLE event_handle, DWORD config_index);
using Close = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h);
using AddToDataDefinition = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD define_id, const char* datum_name,
                                                           const char* units_name, DWORD datum_type,
                                                           float epsilon, DWORD datum_id);
using RequestDataOnSimObject = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD request_id, DWORD define_id,
                                                              DWORD object_id, DWORD period, DWORD flags,
                                                              DWORD origin, DWORD interval, DWORD limit);
using GetNextDispatch = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, void** out_record, DWORD* out_size);
using MapClientEventToSimEvent = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD event_id, const char* event_name);
using TransmitClientEvent = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD object_id, DWORD event_id, DWORD data,
                                                           DWORD group_id, DWORD flags);
using SetDataOnSimObject = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD define_id, DWORD object_id, DWORD flags,
                                                          DWORD array_count, DWORD unit_size, void* data);
using MapClientDataNameToID = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, const char* area_name, DWORD area_id);
using CreateClientData = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD area_id, DWORD size, DWORD flags);
using AddToClientDataDefinition = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD define_id, DWORD offset,
                                                                 DWORD size_or_type, float epsilon, DWORD datum_id);
using RequestClientData = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD area_id, DWORD request_id,
                                                         DWORD define_id, DWORD period, DWORD flags,
                                                         DWORD origin, DWORD interval, DWORD limit);
using SetClientData = HRESULT(ZARV_SIMCONNECT_CALL*)(HANDLE h, DWORD area_id, DWORD define_id, DWORD flags,
                                                     DWORD reserved, DWORD unit_size, void* data);

}  // namespace sc

// The resolved entry points, in the order they are looked up.
struct SimConnectApi {
    sc::Open open = nullptr;
    sc::Close close = nullptr;
    sc::AddToDataDefinition add_to_data_definition = nullptr;
    sc::RequestDataOnSimObject request_data_on_sim_object = nullptr;
    sc::GetNextDispatch get_next_dispatch = nullptr;
    sc::MapClientEventToSimEvent map_client_event_to_sim_event = nullptr;
    sc::TransmitClientEvent transmit_client_event = nullptr;
    sc::SetDataOnSimObject set_data_on_sim_object = nullptr;
    sc::MapClientDataNameToID map_client_data_name_to_id = nullptr;
    sc::CreateClientData create_client_data = nullptr;
    sc::AddToClientDataDefinition add_to_client_data_definition = nullptr;
    sc::RequestClientData request_client_data = nullptr;
    sc::SetClientData set_client_data = nullptr;
};

inline constexpr const char* SIMCONNECT_ENTRY_POINTS[13] = {
    "SimConnect_Open",
    "SimConnect_Close",
    "SimConnect_AddToDataDefinition",
    "SimConnect_RequestDataOnSimObject",
    "SimConnect_GetNextDispatch",
    "SimConnect_MapClientEventToSimEvent",
    "SimConnect_TransmitClientEvent",
    "SimConnect_SetDataOnSimObject",
    "SimConnect_MapClientDataNameToID",
    "SimConnect_CreateClientData",
    "SimConnect_AddToClientDataDefinition",
    "SimConnect_RequestClientData",
    "SimConnect_SetClientData",
};

}  // namespace zarv
