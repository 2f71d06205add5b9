// A SimConnect library of our own: the 13 entry points the link resolves, driven by the test
// through extra exported functions. The process loads it once, so the test and the link share its
// state. Every call the link makes is written to a log the test reads back.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fake_records.h"
#include "simconnect/simconnect_api.h"

#if defined(_WIN32)
// C linkage keeps the names unmangled, so a lookup by a plain string such as "fake_reset" or
// "SimConnect_Open" finds the function.
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps these names in the dynamic symbol table even when the library is built
// with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace zarv;
using sc::DWORD;
using sc::HANDLE;
using sc::HRESULT;
using zarv::testing::data_record;
using zarv::testing::record;

namespace {

// All state of the library. Each exported function locks `mutex` before touching the other fields.
// The helpers below take a Fake& and expect the lock to be held: the mutex is not recursive, so
// they must not call an exported function.
struct Fake {
    std::mutex mutex;
    HRESULT open_result = sc::S_OK;
    bool auto_open = true;
    bool dispatch_failing = false;
    bool streaming = false;
    // Set once a streaming frame has been queued, cleared by the dispatch that finds the queue
    // drained. That dispatch must fail instead of starting the next frame, or a caller that reads
    // until nothing is pending would never stop.
    bool round_pending = false;
    // Successful opens since the last reset. The count doubles as the handle value, so handles
    // start at 1 and 0 is free to mean no connection.
    std::uintptr_t handles_given = 0;
    std::uintptr_t current = 0;  // 0: no connection
    std::deque<std::vector<unsigned char>> queue;
    std::vector<unsigned char> delivered;  // valid until the next dispatch, as the real one
    std::map<DWORD, std::string> definitions;  // definition id -> SimVar name
    // Ordered by request id, which is therefore the order of the records within a streaming frame.
    std::map<DWORD, DWORD> requests;  // request id -> definition id
    std::map<std::string, double> values;
    // SimVar names whose definition fails. Like `values`, these outlive an Open, so a test can set
    // them before the link connects.
    std::set<std::string> refused;
    std::set<std::string> refused_areas;  // client-data names that do not map
    HRESULT set_client_data_result = sc::S_OK;
    std::vector<std::string> log;
    // Must grow and be cleared together with `log`, because fake_call_ms looks up a time by the
    // index of its log line.
    std::vector<std::chrono::steady_clock::time_point> log_times;  // one per log line
    std::chrono::steady_clock::time_point reset_at = std::chrono::steady_clock::now();
    std::uint64_t dispatch_calls = 0;
    long script_done = 0;  // bytes of the script file already run
};

// Built on the first call, whichever thread makes it; the language makes that initialization
// thread-safe.
Fake& fake() {
    static Fake f;
    return f;
}

// Handles are small integers cast to pointers, so the second successful open after a reset reads
// "h2" in the log, and a null handle reads "h0".
std::string handle_name(HANDLE h) { return "h" + std::to_string(reinterpret_cast<std::uintptr_t>(h)); }

// %g keeps six significant digits: 0.5 is logged as "0.5", but 1234567 as "1.23457e+06".
std::string fmt_float(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", x);
    return buf;
}

// Joins the name and the arguments with '|', as in "Close|h1". Pass numbers through u() or
// fmt_float(): a bare integer would compile, but would be appended as a single character.
template <typename... Args>
void log_call(Fake& f, const char* name, const Args&... args) {
    std::string line = name;
    ((line += '|', line += args), ...);
    f.log.push_back(line);
    f.log_times.push_back(std::chrono::steady_clock::now());
}

std::string u(DWORD v) { return std::to_string(v); }

// The test against 0 matters after a close, when a null handle would otherwise equal `current`. A
// handle from an earlier Open fails too, as its number is lower than the current one.
bool connected(const Fake& f, HANDLE h) {
    return f.current != 0 && reinterpret_cast<std::uintptr_t>(h) == f.current;
}

// One line of the script: "set NAME=VALUE", "remove NAME", "clear", "stream 0|1" or "quit".
void run_script_line(Fake& f, std::string line) {
    // The script is read in binary, so a file with CRLF line ends leaves a '\r' here that would
    // keep "quit" from matching.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first space separates the command, so names may contain spaces. Without a space,
    // npos makes the whole line the word.
    const std::size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (word == "set") {
        // Splits at the last '=': "set PLANE ALTITUDE=1500" stores 1500 under "PLANE ALTITUDE". A
        // line without '=' is ignored, and a value that is no number is stored as 0.
        const std::size_t eq = rest.rfind('=');
        if (eq != std::string::npos) f.values[rest.substr(0, eq)] = std::strtod(rest.c_str() + eq + 1, nullptr);
    } else if (word == "remove") {
        f.values.erase(rest);
    } else if (word == "clear") {
        f.values.clear();
    } else if (word == "stream") {
        f.streaming = rest == "1";
    } else if (word == "quit") {
        // Twelve bytes are just the header of three 32-bit fields. The record goes behind whatever
        // is already queued.
        f.queue.push_back(record(sc::RECV_ID_QUIT, 12));
    }
}

// A program that loads this library through its own search cannot be driven by calls: with
// FAKE_SIMCONNECT_SCRIPT naming a file, each whole line added to that file is run on the link's
// next call, so a window test can play the simulator.
void poll_script(Fake& f) {
    const char* path = std::getenv("FAKE_SIMCONNECT_SCRIPT");
    if (path == nullptr || *path == '\0') return;
    // Binary mode keeps file offsets equal to the bytes counted in `script_done`. A file that does
    // not exist yet is no error: the next call tries again.
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return;
    std::string text;
    if (std::fseek(in, f.script_done, SEEK_SET) == 0) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
    }
    std::fclose(in);
    std::size_t start = 0;
    // Runs only lines that already have their newline. If the file holds "set A=1\nset B=", the
    // first line runs and the offset moves by 8; the unfinished tail is read again on the next
    // poll.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        run_script_line(f, text.substr(start, nl - start));
    }
    f.script_done += static_cast<long>(start);
}

}  // namespace

// ---- control, called by the test ----

FAKE_EXPORT void fake_reset() {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    f.open_result = sc::S_OK;
    f.auto_open = true;
    f.dispatch_failing = false;
    f.streaming = false;
    f.round_pending = false;
    // Numbering starts over, so the first open after a reset is "h1" again and expected log lines
    // do not depend on earlier tests.
    f.handles_given = 0;
    f.current = 0;
    f.queue.clear();
    f.definitions.clear();
    f.requests.clear();
    f.values.clear();
    // Both refusal sets are lifted only here; opening a new connection keeps them.
    f.refused.clear();
    f.refused_areas.clear();
    f.set_client_data_result = sc::S_OK;
    f.log.clear();
    f.log_times.clear();
    f.reset_at = std::chrono::steady_clock::now();
    f.dispatch_calls = 0;
}

FAKE_EXPORT void fake_set_open_result(HRESULT hr) {
    std::lock_guard lock(fake().mutex);
    fake().open_result = hr;
}

// With auto-open the simulator's OPEN message is waiting as soon as Open returns.
FAKE_EXPORT void fake_set_auto_open(int on) {
    std::lock_guard lock(fake().mutex);
    fake().auto_open = on != 0;
}

// A failing dispatch reports nothing pending, whatever is queued.
FAKE_EXPORT void fake_set_dispatch_failing(int on) {
    std::lock_guard lock(fake().mutex);
    fake().dispatch_failing = on != 0;
}

// While streaming, every dispatch that finds the queue empty starts a new simulation frame: one
// data record per requested SimVar that has a value, then one "nothing pending".
FAKE_EXPORT void fake_set_streaming(int on) {
    std::lock_guard lock(fake().mutex);
    fake().streaming = on != 0;
}

// Takes effect from the next frame: a record already queued keeps the value it was built with. The
// name need not be defined yet.
FAKE_EXPORT void fake_set_value(const char* simvar, double value) {
    std::lock_guard lock(fake().mutex);
    fake().values[simvar] = value;
}

// The SimVar stays defined and requested, but later frames carry no record for it.
FAKE_EXPORT void fake_remove_value(const char* simvar) {
    std::lock_guard lock(fake().mutex);
    fake().values.erase(simvar);
}

FAKE_EXPORT void fake_clear_values() {
    std::lock_guard lock(fake().mutex);
    fake().values.clear();
}

// The name must match the one in the definition call exactly. The refused call still appears in
// the log.
FAKE_EXPORT void fake_refuse_definition(const char* simvar) {
    std::lock_guard lock(fake().mutex);
    fake().refused.insert(simvar);
}

FAKE_EXPORT void fake_refuse_client_data_name(const char* area_name) {
    std::lock_guard lock(fake().mutex);
    fake().refused_areas.insert(area_name);
}

// What every SetClientData on the open connection returns.
FAKE_EXPORT void fake_set_client_data_result(HRESULT hr) {
    std::lock_guard lock(fake().mutex);
    fake().set_client_data_result = hr;
}

// When log line `index` was written, in milliseconds since the last reset; -1 past the end.
FAKE_EXPORT double fake_call_ms(std::uint32_t index) {
    std::lock_guard lock(fake().mutex);
    if (index >= fake().log_times.size()) return -1.0;
    return std::chrono::duration<double, std::milli>(fake().log_times[index] - fake().reset_at).count();
}

// Queues a record exactly as given; it is delivered only on the open connection.
FAKE_EXPORT void fake_queue_record(const void* bytes, DWORD size) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::lock_guard lock(fake().mutex);
    // The bytes are copied, so the caller's buffer may go after the call. The size is not compared
    // with the header, which lets a test send records cut short. Queue after the link has opened,
    // since a successful Open empties the queue.
    fake().queue.emplace_back(b, b + size);
}

// The log as lines joined by '\n'; returns the full length, copying at most cap - 1 bytes.
FAKE_EXPORT std::uint32_t fake_log(char* out, std::uint32_t cap) {
    std::lock_guard lock(fake().mutex);
    std::string all;
    for (const std::string& line : fake().log) {
        all += line;
        all += '\n';
    }
    // A first call with cap 0 may pass a null `out` and just gets the length. The check also keeps
    // cap - 1 from wrapping.
    if (cap > 0) {
        // With a log of 10 bytes and cap 4, three bytes and a terminator are written and 10 is
        // returned.
        const std::size_t n = std::min<std::size_t>(all.size(), cap - 1);
        std::memcpy(out, all.data(), n);
        out[n] = '\0';
    }
    return static_cast<std::uint32_t>(all.size());
}

// Counts failed dispatches as well. Dispatches are not written to the log, so this is how a test
// sees that the link is polling.
FAKE_EXPORT std::uint64_t fake_dispatch_calls() {
    std::lock_guard lock(fake().mutex);
    return fake().dispatch_calls;
}

// ---- the library ----

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_Open(HANDLE* out_handle, const char* name, void* window,
                                                        DWORD user_event, HANDLE event_handle, DWORD config_index) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    // Runs before the queue is cleared below: a "set" line read here holds for the new connection,
    // while the record of a "quit" line is dropped if the open succeeds.
    poll_script(f);
    *out_handle = nullptr;
    std::string given = "refused";
    // A refused open changes nothing but the log and the returned handle; an earlier connection
    // stays current.
    if (f.open_result == sc::S_OK) {
        // Only the newest handle is current, so a second Open cuts off the first one even without
        // a Close.
        f.current = ++f.handles_given;
        *out_handle = reinterpret_cast<HANDLE>(f.current);
        given = handle_name(*out_handle);
        // Queue, definitions and requests belong to one connection. Values, refusals and the
        // streaming switch stay as the test set them.
        f.queue.clear();
        f.definitions.clear();
        f.requests.clear();
        f.round_pending = false;
        if (f.auto_open) f.queue.push_back(record(sc::RECV_ID_OPEN, 284));
    }
    // Pointers are logged only as present or absent, because their values differ from run to run.
    // A refused open ends in "refused" instead of a handle name.
    log_call(f, "Open", std::string(name ? name : "(null)"), std::string(window ? "window" : "0"), u(user_event),
             std::string(event_handle ? "event" : "0"), u(config_index), given);
    return f.open_result;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_Close(HANDLE h) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    log_call(f, "Close", handle_name(h));
    // A late Close with an old handle is logged and answered with S_OK, but must not drop the
    // newer connection.
    if (connected(f, h)) {
        f.current = 0;
        f.queue.clear();
    }
    return sc::S_OK;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_AddToDataDefinition(HANDLE h, DWORD define_id,
                                                                       const char* datum_name,
                                                                       const char* units_name, DWORD datum_type,
                                                                       float epsilon, DWORD datum_id) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    // Logged before the checks, so refused calls are seen as well. Both names go straight into
    // std::string and must not be null.
    log_call(f, "AddToDataDefinition", handle_name(h), u(define_id), std::string(datum_name),
             std::string(units_name), u(datum_type), fmt_float(epsilon), u(datum_id));
    if (!connected(f, h) || f.refused.count(datum_name)) return sc::E_FAIL;
    // One SimVar per definition id: a second name under the same id replaces the first.
    f.definitions[define_id] = datum_name;
    return sc::S_OK;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_RequestDataOnSimObject(HANDLE h, DWORD request_id,
                                                                          DWORD define_id, DWORD object_id,
                                                                          DWORD period, DWORD flags, DWORD origin,
                                                                          DWORD interval, DWORD limit) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    log_call(f, "RequestDataOnSimObject", handle_name(h), u(request_id), u(define_id), u(object_id), u(period),
             u(flags), u(origin), u(interval), u(limit));
    if (!connected(f, h) || !f.definitions.count(define_id)) return sc::E_FAIL;
    // Repeating a request id replaces its definition, so a frame never carries two records for one
    // request. Period, flags and the rest are only logged; streaming sends each request in every
    // frame whatever they say.
    f.requests[request_id] = define_id;
    return sc::S_OK;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_GetNextDispatch(HANDLE h, void** out_record, DWORD* out_size) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    // Comes before the failure check, so script lines run even while dispatch is set to fail.
    poll_script(f);
    ++f.dispatch_calls;
    *out_record = nullptr;
    *out_size = 0;
    if (!connected(f, h) || f.dispatch_failing) return sc::E_FAIL;
    // Starts a frame. With two requested SimVars that have values, this call and the next return
    // one record each, the third fails as "nothing pending", and the fourth starts the next frame.
    if (f.queue.empty() && f.streaming && !f.round_pending) {
        for (const auto& [request, define] : f.requests) {
            const auto name = f.definitions.find(define);
            if (name == f.definitions.end()) continue;
            const auto value = f.values.find(name->second);
            if (value != f.values.end()) f.queue.push_back(data_record(request, value->second, 48, define));
        }
        // Set even when no SimVar had a value; the check below then clears it at once and the call
        // reports nothing pending.
        f.round_pending = true;
    }
    if (f.queue.empty()) {
        f.round_pending = false;
        return sc::E_FAIL;
    }
    // Moved out of the queue before the pop, so that the pointer handed to the caller stays good
    // until the next record is delivered, even if the queue is cleared meanwhile.
    f.delivered = std::move(f.queue.front());
    f.queue.pop_front();
    *out_record = f.delivered.data();
    *out_size = static_cast<DWORD>(f.delivered.size());
    return sc::S_OK;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_MapClientEventToSimEvent(HANDLE h, DWORD event_id,
                                                                            const char* event_name) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    log_call(f, "MapClientEventToSimEvent", handle_name(h), u(event_id), std::string(event_name));
    // The mapping is not remembered, so TransmitClientEvent accepts any event id on the open
    // connection; a test checks the ids in the log.
    return connected(f, h) ? sc::S_OK : sc::E_FAIL;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_TransmitClientEvent(HANDLE h, DWORD object_id, DWORD event_id,
                                                                       DWORD data, DWORD group_id, DWORD flags) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    log_call(f, "TransmitClientEvent", handle_name(h), u(object_id), u(event_id), u(data), u(group_id), u(flags));
    return connected(f, h) ? sc::S_OK : sc::E_FAIL;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_SetDataOnSimObject(HANDLE h, DWORD define_id, DWORD object_id,
                                                                      DWORD flags, DWORD array_count,
                                                                      DWORD unit_size, void* data) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    double value = 0.0;
    // Only an 8-byte unit is read as a double, which keeps the copy inside the caller's block. Any
    // other size, or null data, is logged as 0.
    if (data != nullptr && unit_size == 8) std::memcpy(&value, data, 8);
    log_call(f, "SetDataOnSimObject", handle_name(h), u(define_id), u(object_id), u(flags), u(array_count),
             u(unit_size), fmt_float(value));
    return connected(f, h) ? sc::S_OK : sc::E_FAIL;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_MapClientDataNameToID(HANDLE h, const char* area_name,
                                                                         DWORD area_id) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    log_call(f, "MapClientDataNameToID", handle_name(h), std::string(area_name), u(area_id));
    // A refused area fails at this call only. The later client-data calls do not check whether
    // their area was mapped.
    return connected(f, h) && !f.refused_areas.count(area_name) ? sc::S_OK : sc::E_FAIL;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_CreateClientData(HANDLE h, DWORD area_id, DWORD size,
                                                                    DWORD flags) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    // Size and flags are only recorded; no area is stored.
    log_call(f, "CreateClientData", handle_name(h), u(area_id), u(size), u(flags));
    return connected(f, h) ? sc::S_OK : sc::E_FAIL;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_AddToClientDataDefinition(HANDLE h, DWORD define_id,
                                                                             DWORD offset, DWORD size_or_type,
                                                                             float epsilon, DWORD datum_id) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    log_call(f, "AddToClientDataDefinition", handle_name(h), u(define_id), u(offset), u(size_or_type),
             fmt_float(epsilon), u(datum_id));
    return connected(f, h) ? sc::S_OK : sc::E_FAIL;
}

FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_RequestClientData(HANDLE h, DWORD area_id, DWORD request_id,
                                                                     DWORD define_id, DWORD period, DWORD flags,
                                                                     DWORD origin, DWORD interval, DWORD limit) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    // No answer follows by itself: streaming covers SimVar requests alone, so a test queues the
    // client-data record with fake_queue_record.
    log_call(f, "RequestClientData", handle_name(h), u(area_id), u(request_id), u(define_id), u(period), u(flags),
             u(origin), u(interval), u(limit));
    return connected(f, h) ? sc::S_OK : sc::E_FAIL;
}

#if !defined(FAKE_SIMCONNECT_LACKS_SET_CLIENT_DATA)
// With FAKE_SIMCONNECT_LACKS_SET_CLIENT_DATA defined, the library has no such symbol, so looking
// it up fails while the other entry points resolve.
FAKE_EXPORT HRESULT ZARV_SIMCONNECT_CALL SimConnect_SetClientData(HANDLE h, DWORD area_id, DWORD define_id,
                                                                 DWORD flags, DWORD reserved, DWORD unit_size,
                                                                 void* data) {
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    std::string text;
    if (data != nullptr) {
        const char* c = static_cast<const char*>(data);
        // Bounded by unit_size, because text that fills the block has no terminator.
        text.assign(c, strnlen(c, unit_size));
    }
    // The block must be zero-filled after the text: anything else would reach the module as garbage.
    bool clean_tail = true;
    if (data != nullptr) {
        const unsigned char* b = static_cast<const unsigned char*>(data);
        // Starts at the first zero: for "ok" in a block of 8, bytes 2 to 7 must all be 0. Text
        // that fills the block leaves nothing to check and counts as "zeros", as does null data.
        for (std::size_t i = text.size(); i < unit_size; ++i) clean_tail = clean_tail && b[i] == 0;
    }
    log_call(f, "SetClientData", handle_name(h), u(area_id), u(define_id), u(flags), u(reserved), u(unit_size), text,
             std::string(clean_tail ? "zeros" : "garbage"));
    return connected(f, h) ? f.set_client_data_result : sc::E_FAIL;
}
#endif
