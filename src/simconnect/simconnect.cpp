#include "simconnect/simconnect.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/angles.h"
#include "base/utf8.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "simconnect/mobiflight.h"
#include "simconnect/msfs_values.h"

namespace zarv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* CLIENT_NAME = "ZARV Gauges";
constexpr const char* LIBRARY_NAME = "SimConnect.dll";

#if defined(_WIN32)
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

constexpr const char* SIMULATOR_FOLDERS[10] = {
    "C:\\Program Files\\Microsoft Flight Simulator",
    "C:\\Program Files (x86)\\Steam\\steamapps\\common\\MicrosoftFlightSimulator",
    "C:\\XboxGames\\Microsoft Flight Simulator\\Content",
    "D:\\SteamLibrary\\steamapps\\common\\MicrosoftFlightSimulator",
    "E:\\SteamLibrary\\steamapps\\common\\MicrosoftFlightSimulator",
    "C:\\Program Files\\Microsoft Flight Simulator 2024",
    "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Microsoft Flight Simulator 2024",
    "C:\\XboxGames\\Microsoft Flight Simulator 2024\\Content",
    "D:\\SteamLibrary\\steamapps\\common\\Microsoft Flight Simulator 2024",
    "E:\\SteamLibrary\\steamapps\\common\\Microsoft Flight Simulator 2024",
};

struct ClientEvent {
    sc::DWORD id;
    const char* name;
};
constexpr ClientEvent CLIENT_EVENTS[3] = {
    {EVENT_HEADING_BUG_SET, "HEADING_BUG_SET"},
    {EVENT_HEADING_BUG_INC, "HEADING_BUG_INC"},
    {EVENT_HEADING_BUG_DEC, "HEADING_BUG_DEC"},
};
constexpr sc::DWORD EVENT_GROUP = 1;
constexpr int BUG_REPEATS = 7;
// The first keep-alive check after a connect finds the last pong long overdue.
constexpr std::chrono::seconds PONG_BEFORE_CONNECT{60};

// Enough to drain a burst of per-frame data without starving the rest of the iteration.
constexpr int MAX_MESSAGES_PER_ITERATION = 4097;
constexpr std::size_t SIMOBJECT_DATA_MIN_SIZE = sc::DATA_FIRST_DATUM_AT + 8;

// The name of the first entry point the library lacks, or null when it has all of them.
const char* resolve_entry_points(DynLib lib, SimConnectApi& api) {
    void* p[13];
    for (int i = 0; i < 13; ++i) {
        p[i] = dynlib_symbol(lib, SIMCONNECT_ENTRY_POINTS[i]);
        if (p[i] == nullptr) return SIMCONNECT_ENTRY_POINTS[i];
    }
    api.open = reinterpret_cast<sc::Open>(p[0]);
    api.close = reinterpret_cast<sc::Close>(p[1]);
    api.add_to_data_definition = reinterpret_cast<sc::AddToDataDefinition>(p[2]);
    api.request_data_on_sim_object = reinterpret_cast<sc::RequestDataOnSimObject>(p[3]);
    api.get_next_dispatch = reinterpret_cast<sc::GetNextDispatch>(p[4]);
    api.map_client_event_to_sim_event = reinterpret_cast<sc::MapClientEventToSimEvent>(p[5]);
    api.transmit_client_event = reinterpret_cast<sc::TransmitClientEvent>(p[6]);
    api.set_data_on_sim_object = reinterpret_cast<sc::SetDataOnSimObject>(p[7]);
    api.map_client_data_name_to_id = reinterpret_cast<sc::MapClientDataNameToID>(p[8]);
    api.create_client_data = reinterpret_cast<sc::CreateClientData>(p[9]);
    api.add_to_client_data_definition = reinterpret_cast<sc::AddToClientDataDefinition>(p[10]);
    api.request_client_data = reinterpret_cast<sc::RequestClientData>(p[11]);
    api.set_client_data = reinterpret_cast<sc::SetClientData>(p[12]);
    return nullptr;
}

// Everything of one connection; a new one for every pass, so nothing survives a reconnect.
struct SimConnectContext {
    SimConnectApi api;
    std::string dll_path;
    sc::HANDLE handle = nullptr;
    bool open_succeeded = false;

    MsfsValues values{};
    MsfsReceived received{};
    Clock::time_point connect_instant{};
    std::optional<Clock::time_point> last_snapshot;
    HeadingBugChoice bug_choice;

    std::array<bool, HEADING_BUG_VAR_COUNT> heading_bug_var_accepted{};
    sc::DWORD command_area = MF_AREA_COMMAND;
    std::string channel_label;
    std::uint64_t sent_count = 0;
    sc::HRESULT last_hresult = 0;
    std::string last_command;
    std::uint64_t register_count = 0;
    Clock::time_point last_pong{};
    Clock::time_point last_ping{};
    Clock::time_point last_registration{};
    double repeat_heading = 0.0;
    int repeats_left = 0;
    Clock::time_point next_repeat{};
};

struct Message {
    const unsigned char* bytes;
    std::size_t size;
    sc::DWORD id;
};

std::optional<Message> next_message(SimConnectContext& ctx) {
    void* record = nullptr;
    sc::DWORD size = 0;
    if (ctx.api.get_next_dispatch(ctx.handle, &record, &size) != sc::S_OK) return std::nullopt;
    if (record == nullptr || size < sc::RECV_HEADER_SIZE) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(record);
    return Message{bytes, size, sc::record_u32(bytes, sc::RECV_ID_AT)};
}

// Waits for the simulator's OPEN message; false when the simulator quits or the time runs out.
bool await_open(SimConnectContext& ctx, const SimConnectTimings& t, Clock::time_point opened) {
    const Clock::time_point deadline = opened + t.open_timeout;
    for (;;) {
        if (Clock::now() >= deadline) return false;
        const std::optional<Message> m = next_message(ctx);
        if (!m) {
            std::this_thread::sleep_for(t.open_poll);
            continue;
        }
        if (m->id == sc::RECV_ID_OPEN) return true;
        if (m->id == sc::RECV_ID_QUIT) return false;
    }
}

void define_heading_bug_vars(SimConnectContext& ctx) {
    for (std::size_t i = 0; i < HEADING_BUG_VAR_COUNT; ++i) {
        const sc::DWORD id = FIRST_HEADING_BUG_VAR_ID + static_cast<sc::DWORD>(i);
        ctx.heading_bug_var_accepted[i] =
            ctx.api.add_to_data_definition(ctx.handle, id, HEADING_BUG_VARS[i].name, HEADING_BUG_VARS[i].unit,
                                           sc::DATATYPE_FLOAT64, 0.0f, sc::UNUSED) == sc::S_OK;
    }
}

void mobiflight_send(SimConnectContext& ctx, sc::DWORD area, const std::string& text) {
    MobiflightBlock block = mobiflight_command_block(text);
    ctx.last_hresult = ctx.api.set_client_data(ctx.handle, area, MF_CLIENT_DATA_DEFINITION, 0, 0,
                                               static_cast<sc::DWORD>(block.size()), block.data());
    ++ctx.sent_count;
    ctx.last_command = text;
}

// The text to the command channel in use and, when that is this program's own, to the shared one too.
void mobiflight_send_everywhere(SimConnectContext& ctx, const std::string& text) {
    mobiflight_send(ctx, ctx.command_area, text);
    if (ctx.command_area != MF_AREA_COMMAND) mobiflight_send(ctx, MF_AREA_COMMAND, text);
}

void publish_link_diagnostics(const SimConnectContext& ctx, SimConnectShared& state, const std::string& label) {
    std::lock_guard lock(state.mutex);
    state.sent_count = ctx.sent_count;
    state.last_hresult = ctx.last_hresult;
    state.last_command = ctx.last_command;
    state.register_count = ctx.register_count;
    if (!label.empty()) state.channel_label = label;
}

void announce_client(SimConnectContext& ctx) {
    ++ctx.register_count;
    mobiflight_send(ctx, MF_AREA_COMMAND, MF_DUMMY);
    mobiflight_send(ctx, MF_AREA_COMMAND, MF_REGISTER);
}

void register_mobiflight(SimConnectContext& ctx, SimConnectShared& state) {
    ctx.sent_count = 0;
    ctx.last_hresult = 0;
    ctx.last_command.clear();
    ctx.register_count = 0;
    ctx.command_area = MF_AREA_COMMAND;
    const sc::HANDLE h = ctx.handle;
    ctx.api.map_client_data_name_to_id(h, "MobiFlight.Command", MF_AREA_COMMAND);
    ctx.api.map_client_data_name_to_id(h, "MobiFlight.Response", MF_AREA_RESPONSE);
    ctx.api.create_client_data(h, MF_AREA_COMMAND, MF_BLOCK_SIZE, 0);
    ctx.api.create_client_data(h, MF_AREA_RESPONSE, MF_BLOCK_SIZE, 0);
    ctx.api.add_to_client_data_definition(h, MF_CLIENT_DATA_DEFINITION, 0, MF_BLOCK_SIZE, 0.0f, sc::UNUSED);
    announce_client(ctx);

    const bool own_channel = ctx.api.map_client_data_name_to_id(h, "ZARVG.Command", MF_AREA_OWN_COMMAND) == sc::S_OK &&
                             ctx.api.map_client_data_name_to_id(h, "ZARVG.Response", MF_AREA_OWN_RESPONSE) == sc::S_OK &&
                             ctx.api.map_client_data_name_to_id(h, "ZARVG.LVars", MF_AREA_OWN_LVARS) == sc::S_OK;
    if (own_channel) {
        ctx.api.create_client_data(h, MF_AREA_OWN_COMMAND, MF_BLOCK_SIZE, 0);
        ctx.api.create_client_data(h, MF_AREA_OWN_RESPONSE, MF_BLOCK_SIZE, 0);
        ctx.api.create_client_data(h, MF_AREA_OWN_LVARS, MF_LVARS_SIZE, 0);
        ctx.command_area = MF_AREA_OWN_COMMAND;
    }
    ctx.channel_label = own_channel ? "ZARVG+DEF" : "DEF";
    ctx.api.request_client_data(h, MF_AREA_OWN_RESPONSE, MF_REQUEST_OWN_RESPONSE, MF_CLIENT_DATA_DEFINITION,
                                sc::CLIENT_DATA_PERIOD_VALUE, 0, 0, 0, 0);
    ctx.api.request_client_data(h, MF_AREA_RESPONSE, MF_REQUEST_RESPONSE, MF_CLIENT_DATA_DEFINITION,
                                sc::CLIENT_DATA_PERIOD_VALUE, 0, 0, 0, 0);
    mobiflight_send(ctx, ctx.command_area, MF_DUMMY);
    mobiflight_send_everywhere(ctx, MF_PING);
    publish_link_diagnostics(ctx, state, ctx.channel_label);
}

void check_pong(SimConnectContext& ctx, SimConnectShared& state, const unsigned char* record, std::size_t size) {
    if (!client_data_has_pong(record, size)) return;
    ctx.last_pong = Clock::now();
    std::lock_guard lock(state.mutex);
    state.mobiflight_alive = true;
    ++state.pong_count;
}

void keep_mobiflight_alive(SimConnectContext& ctx, SimConnectShared& state, const SimConnectTimings& t) {
    const Clock::time_point now = Clock::now();
    if (now - ctx.last_pong > t.pong_timeout) {
        if (now - ctx.last_registration <= t.reregister_interval) return;
        ctx.last_registration = now;
        announce_client(ctx);
        mobiflight_send_everywhere(ctx, MF_PING);
        {
            std::lock_guard lock(state.mutex);
            state.mobiflight_alive = false;
        }
        publish_link_diagnostics(ctx, state, std::string());
    } else if (now - ctx.last_ping > t.ping_interval) {
        ctx.last_ping = now;
        mobiflight_send(ctx, ctx.command_area, MF_PING);
        publish_link_diagnostics(ctx, state, std::string());
    }
}

// The absolute set, through all three channels: the module's calculator code, the variables and the event.
void set_heading_bug(SimConnectContext& ctx, double heading) {
    double h = norm360(heading);
    const std::string command = heading_bug_set_command(h);
    mobiflight_send(ctx, ctx.command_area, command);
    mobiflight_send(ctx, ctx.command_area, MF_DUMMY);
    if (ctx.command_area != MF_AREA_COMMAND) {
        mobiflight_send(ctx, MF_AREA_COMMAND, command);
        mobiflight_send(ctx, MF_AREA_COMMAND, MF_DUMMY);
    }
    for (std::size_t i = 0; i < HEADING_BUG_VAR_COUNT; ++i) {
        if (!ctx.heading_bug_var_accepted[i]) continue;
        ctx.api.set_data_on_sim_object(ctx.handle, FIRST_HEADING_BUG_VAR_ID + static_cast<sc::DWORD>(i),
                                       sc::OBJECT_ID_USER, 0, 1, sizeof h, &h);
    }
    ctx.api.transmit_client_event(ctx.handle, sc::OBJECT_ID_USER, EVENT_HEADING_BUG_SET, heading_bug_event_data(h),
                                  EVENT_GROUP, 0);
}

void run_knob_command(SimConnectContext& ctx, SimConnectShared& state, const SimConnectTimings& t) {
    std::optional<HeadingCommand> command;
    {
        std::lock_guard lock(state.mutex);
        if (!state.pending_command.empty()) {
            command = state.pending_command.back();
            state.pending_command.pop_back();
        }
    }
    if (command) {
        const int n = knob_event_steps(command->delta);
        const sc::DWORD event = n >= 0 ? EVENT_HEADING_BUG_INC : EVENT_HEADING_BUG_DEC;
        for (int i = 0; i < std::abs(n); ++i) {
            ctx.api.transmit_client_event(ctx.handle, sc::OBJECT_ID_USER, event, 1, EVENT_GROUP, 0);
        }
        set_heading_bug(ctx, command->heading);
        publish_link_diagnostics(ctx, state, std::string());
        ctx.repeat_heading = command->heading;
        ctx.repeats_left = BUG_REPEATS;
        ctx.next_repeat = Clock::now() + t.bug_repeat_interval;
    } else if (ctx.repeats_left > 0 && Clock::now() >= ctx.next_repeat) {
        set_heading_bug(ctx, ctx.repeat_heading);
        --ctx.repeats_left;
        ctx.next_repeat = Clock::now() + t.bug_repeat_interval;
    }
}

// A command is kept for the next connection only within the grace after the last one ended.
// Under the lock.
void drop_late_command(SimConnectShared& state, const SimConnectTimings& t, Clock::time_point now) {
    if (state.pending_command.empty()) return;
    if (state.connection_ended && now - *state.connection_ended < t.command_grace) return;
    state.pending_command.clear();
    ++state.dropped_commands;
}

void define_simvars_and_reset(SimConnectContext& ctx, SimConnectShared& state, const SimConnectTimings& t) {
    std::uint64_t failed = 0;
    for (std::size_t i = 0; i < MSFS_SIMVAR_COUNT; ++i) {
        const sc::DWORD id = FIRST_SIMVAR_ID + static_cast<sc::DWORD>(i);
        const bool defined = ctx.api.add_to_data_definition(ctx.handle, id, MSFS_SIMVARS[i].name, MSFS_SIMVARS[i].unit,
                                                            sc::DATATYPE_FLOAT64, 0.0f, sc::UNUSED) == sc::S_OK;
        const bool requested = defined && ctx.api.request_data_on_sim_object(ctx.handle, id, id, sc::OBJECT_ID_USER,
                                                                             sc::PERIOD_SIM_FRAME, 0, 0, 0, 0) == sc::S_OK;
        if (!requested) ++failed;
    }
    {
        std::lock_guard lock(state.mutex);
        state.add_fail_count = failed;
        state.last_exception.reset();
        state.dll_path = ctx.dll_path;
        state.mobiflight_alive = false;
        state.pong_count = 0;
        drop_late_command(state, t, Clock::now());
        // What the last connection showed is not this one's.
        state.snapshot.reset();
        state.raw_values.clear();
        state.data_count = 0;
        state.exception_count = 0;
        state.missing.clear();
        for (std::uint64_t i = 0; i < MSFS_SIMVAR_COUNT; ++i) state.missing.push_back(i);
    }
    set_link_status(state, true, SIMCONNECT_STATUS_WAITING_DATA);
    ctx.connect_instant = Clock::now();
    ctx.values = {};
    ctx.received = {};
    ctx.last_pong = ctx.connect_instant - PONG_BEFORE_CONNECT;
    ctx.last_ping = ctx.connect_instant;
    ctx.last_registration = ctx.connect_instant;
    ctx.repeats_left = 0;
}

void record_exception(SimConnectShared& state, const Message& m) {
    const SimConnectExceptionInfo info = exception_from_record(m.bytes, m.size);
    std::lock_guard lock(state.mutex);
    state.last_exception = info;
    ++state.exception_count;
}

// True when the record carried a value of one of the requested rows.
bool take_simvar_data(SimConnectContext& ctx, SimConnectShared& state, const Message& m) {
    if (!store_simvar_record(ctx.values, ctx.received, m.bytes, m.size)) return false;
    std::lock_guard lock(state.mutex);
    ++state.data_count;
    return true;
}

bool key_rows_received(const SimConnectContext& ctx) {
    for (const std::size_t row : MSFS_KEY_ROWS) {
        if (!ctx.received[row]) return false;
    }
    return true;
}

void publish(SimConnectContext& ctx, SimConnectShared& state) {
    const InstrumentValues snapshot = convert_msfs_values(ctx.values, ctx.received, ctx.bug_choice);
    ctx.last_snapshot = Clock::now();
    std::lock_guard lock(state.mutex);
    state.raw_values.assign(ctx.values.begin(), ctx.values.end());
    state.snapshot = snapshot;
    state.live = true;
    state.status = SIMCONNECT_STATUS_CONNECTED;
    state.missing.clear();
    for (std::uint64_t i = 0; i < MSFS_SIMVAR_COUNT; ++i) {
        if (!ctx.received[i]) state.missing.push_back(i);
    }
}

bool data_timed_out(const SimConnectContext& ctx, const SimConnectTimings& t, Clock::time_point now) {
    if (!ctx.last_snapshot) return now - ctx.connect_instant > t.first_data_timeout;
    return now - *ctx.last_snapshot > t.data_timeout;
}

// Runs until the simulator quits or its data stops coming.
void dispatch_loop(SimConnectContext& ctx, SimConnectShared& state, const SimConnectTimings& t) {
    for (;;) {
        if (data_timed_out(ctx, t, Clock::now())) return;
        bool has_data = false;
        for (int n = 0; n < MAX_MESSAGES_PER_ITERATION; ++n) {
            const std::optional<Message> m = next_message(ctx);
            if (!m) break;
            switch (m->id) {
                case sc::RECV_ID_EXCEPTION:
                    record_exception(state, *m);
                    break;
                case sc::RECV_ID_OPEN:
                    set_link_status(state, true, SIMCONNECT_STATUS_CONNECTED);
                    break;
                case sc::RECV_ID_QUIT:
                    return;
                case sc::RECV_ID_SIMOBJECT_DATA:
                    if (take_simvar_data(ctx, state, *m)) has_data = true;
                    break;
                case sc::RECV_ID_CLIENT_DATA:
                    check_pong(ctx, state, m->bytes, m->size);
                    break;
                default:
                    break;
            }
        }
        if (has_data && key_rows_received(ctx)) publish(ctx, state);
        keep_mobiflight_alive(ctx, state, t);
        run_knob_command(ctx, state, t);
        std::this_thread::sleep_for(t.iteration_sleep);
    }
}

void simconnect_thread_entry(std::shared_ptr<SimConnectShared> state, SimConnectLinkConfig config) {
    simconnect_link_thread(std::move(state), std::move(config));
}

}  // namespace

SimConnectExceptionInfo exception_from_record(const unsigned char* record, std::size_t size) {
    // A record cut short leaves the fields it lacks at 0 rather than reading past its end.
    auto field = [&](std::size_t at) { return at + 4 <= size ? sc::record_u32(record, at) : 0u; };
    return {field(sc::EXCEPTION_CODE_AT), field(sc::EXCEPTION_SEND_ID_AT), field(sc::EXCEPTION_INDEX_AT)};
}

bool store_simvar_record(MsfsValues& values, MsfsReceived& received, const unsigned char* record,
                         std::size_t size) {
    if (size < SIMOBJECT_DATA_MIN_SIZE) return false;
    const sc::DWORD request = sc::record_u32(record, sc::DATA_REQUEST_ID_AT);
    if (request < FIRST_SIMVAR_ID || request >= FIRST_SIMVAR_ID + MSFS_SIMVAR_COUNT) return false;
    const std::size_t row = request - FIRST_SIMVAR_ID;
    std::memcpy(&values[row], record + sc::DATA_FIRST_DATUM_AT, sizeof(double));
    received[row] = true;
    return true;
}

std::vector<std::string> simconnect_library_candidates(const std::optional<std::string>& env,
                                                       const std::string& exe_dir) {
    std::vector<std::string> out;
    if (env && !env->empty() && is_valid_utf8(*env)) out.push_back(*env);
    if (!exe_dir.empty()) out.push_back(exe_dir + PATH_SEPARATOR + LIBRARY_NAME);
    for (const char* folder : SIMULATOR_FOLDERS) out.push_back(std::string(folder) + "\\" + LIBRARY_NAME);
    out.push_back(LIBRARY_NAME);
    return out;
}

std::vector<std::string> simconnect_library_candidates() {
    return simconnect_library_candidates(get_env("ZARV_SIMCONNECT_DLL"), executable_dir());
}

std::string simconnect_status_unloadable(const std::string& path, const std::string& reason) {
    return std::string("无法加载 SimConnect.dll（") + path + "：" + reason + "）";
}

std::string simconnect_status_lacks_entry(const std::string& path, const std::string& entry_point) {
    return "SimConnect.dll 缺少入口 " + entry_point + "（" + path + "）";
}

SimConnectSearch find_simconnect_library(const std::vector<std::string>& candidates) {
    SimConnectSearch search;
    // The first file that is there but will not load is what the user has to see to, unless a
    // later candidate works.
    std::string unloadable;
    for (const std::string& path : candidates) {
        if (path.find('\0') != std::string::npos) continue;
        const DynLibLoad load = dynlib_load(path);
        if (!load.lib) {
            if (!load.no_file && unloadable.empty()) unloadable = simconnect_status_unloadable(path, load.error);
            continue;
        }
        FoundSimConnect found;
        if (const char* missing = resolve_entry_points(*load.lib, found.api)) {
            search.status = unloadable.empty() ? simconnect_status_lacks_entry(path, missing) : unloadable;
            return search;
        }
        found.path = path;
        search.found = std::move(found);
        return search;
    }
    search.status = unloadable.empty() ? SIMCONNECT_STATUS_NOT_FOUND : unloadable;
    return search;
}

void set_link_status(SimConnectShared& state, bool live, const std::string& text) {
    std::lock_guard lock(state.mutex);
    state.live = live;
    state.status = text;
}

std::uint64_t simconnect_dropped_commands(SimConnectShared& state) {
    std::lock_guard lock(state.mutex);
    return state.dropped_commands;
}

void simconnect_queue_heading_command(SimConnectShared& state, double heading, double delta) {
    // A bug of not-a-number would be sent to the simulator as it is.
    if (!std::isfinite(heading) || !std::isfinite(delta)) return;
    const double h = norm360(heading);
    std::lock_guard lock(state.mutex);
    state.pending_command.assign(1, HeadingCommand{h, delta});
}

void simconnect_link_pass(SimConnectShared& state, const SimConnectLinkConfig& config) {
    const SimConnectTimings& t = config.timings;
    {
        std::lock_guard lock(state.mutex);
        drop_late_command(state, t, Clock::now());
    }
    const SimConnectSearch search = find_simconnect_library(config.candidates());
    if (!search.found) {
        set_link_status(state, false, search.status);
        std::this_thread::sleep_for(t.not_found_retry);
        return;
    }
    SimConnectContext ctx;
    ctx.api = search.found->api;
    ctx.dll_path = search.found->path;

    bool set_up = false;
    sc::HANDLE handle = nullptr;
    const sc::HRESULT hr = ctx.api.open(&handle, CLIENT_NAME, nullptr, 0, nullptr, 0);
    if (hr == sc::S_OK && handle != nullptr) {
        ctx.handle = handle;
        ctx.open_succeeded = true;
        if (await_open(ctx, t, Clock::now())) {
            for (const ClientEvent& e : CLIENT_EVENTS) ctx.api.map_client_event_to_sim_event(ctx.handle, e.id, e.name);
            define_heading_bug_vars(ctx);
            register_mobiflight(ctx, state);
            define_simvars_and_reset(ctx, state, t);
            dispatch_loop(ctx, state, t);
            set_up = true;
        }
        ctx.api.close(ctx.handle);
    }
    {
        std::lock_guard lock(state.mutex);
        if (set_up) state.connection_ended = Clock::now();
        state.live = false;
        state.status = ctx.open_succeeded ? SIMCONNECT_STATUS_EXITED : SIMCONNECT_STATUS_NOT_CONNECTED;
    }
    std::this_thread::sleep_for(t.reconnect_wait);
}

void simconnect_link_thread(std::shared_ptr<SimConnectShared> state, SimConnectLinkConfig config) {
    for (;;) simconnect_link_pass(*state, config);
}

std::shared_ptr<SimConnectShared> start_simconnect_link(SimConnectLinkConfig config) {
    auto state = std::make_shared<SimConnectShared>();
    const std::string message = config.installer ? config.installer() : std::string();
    if (!message.empty()) {
        std::lock_guard lock(state->mutex);
        state->installer_message = message;
    }
    std::thread(simconnect_thread_entry, state, std::move(config)).detach();
    return state;
}

std::shared_ptr<SimConnectShared> start_simconnect_link() { return start_simconnect_link(SimConnectLinkConfig{}); }

}  // namespace zarv
