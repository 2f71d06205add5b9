#pragma once
// The MSFS link: one detached thread that finds the SimConnect library, connects, turns the
// simulator's data into InstrumentValues and reconnects whenever the connection ends. The main loop
// reads SimConnectShared under its mutex once per frame and never waits for the thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "panel/instrument_values.h"
#include "simconnect/msfs_values.h"
#include "simconnect/simconnect_api.h"
#include "wasm_module/wasm_module.h"

namespace zarv {

inline constexpr const char* SIMCONNECT_STATUS_SEARCHING = "正在寻找 SimConnect.dll…";
inline constexpr const char* SIMCONNECT_STATUS_NOT_FOUND =
    "未找到 SimConnect.dll（请先启动 MSFS，或把 SimConnect.dll 放到程序同目录）";
inline constexpr const char* SIMCONNECT_STATUS_NOT_CONNECTED = "未连接模拟器（请先启动 MSFS 并进入飞行）";
inline constexpr const char* SIMCONNECT_STATUS_WAITING_DATA = "已连接 MSFS，等待飞行数据…";
inline constexpr const char* SIMCONNECT_STATUS_CONNECTED = "已连接 MSFS";
inline constexpr const char* SIMCONNECT_STATUS_EXITED = "模拟器已退出，等待重新连接…";

struct SimConnectExceptionInfo {
    std::uint32_t exception = 0;
    std::uint32_t send_id = 0;
    std::uint32_t index = 0;
};

// A heading-bug knob command: the new bug heading and the signed number of knob steps.
struct HeadingCommand {
    double heading = 0.0;
    double delta = 0.0;
};

struct SimConnectShared {
    std::mutex mutex;
    std::string status = SIMCONNECT_STATUS_SEARCHING;
    std::vector<double> raw_values;  // the SimVar values of the last publish, in table order
    std::string dll_path;  // the library candidate that loaded
    std::vector<HeadingCommand> pending_command;  // at most one; a newer command replaces it
    std::vector<std::uint64_t> missing;  // SimVar rows not yet received, ascending
    std::string installer_message;
    std::string last_command;
    std::string channel_label;
    std::optional<SimConnectExceptionInfo> last_exception;
    // This connection's last values: a lost link leaves them for the display's grace, a new
    // connection starts without any.
    std::optional<InstrumentValues> snapshot;
    std::uint64_t add_fail_count = 0;
    std::uint64_t data_count = 0;
    std::uint64_t exception_count = 0;
    std::uint64_t sent_count = 0;
    // Knob commands given when no connection could take them in time: the display's latch
    // follows the simulator again after each.
    std::uint64_t dropped_commands = 0;
    // When the last connection that was set up ended; the link's own record across passes.
    std::optional<std::chrono::steady_clock::time_point> connection_ended;
    std::uint64_t pong_count = 0;
    std::uint64_t register_count = 0;
    std::int32_t last_hresult = 0;
    bool live = false;
    bool mobiflight_alive = false;
};

// The link's waits. The defaults are the product's; tests shorten them.
struct SimConnectTimings {
    std::chrono::milliseconds not_found_retry{5000};
    std::chrono::milliseconds reconnect_wait{2000};
    std::chrono::milliseconds open_timeout{15000};  // Open until the simulator's OPEN message
    std::chrono::milliseconds open_poll{50};
    std::chrono::milliseconds first_data_timeout{15000};  // connect until the first snapshot
    std::chrono::milliseconds data_timeout{20000};  // between two snapshots
    std::chrono::milliseconds iteration_sleep{15};
    // MobiFlight: without a pong for this long the link registers again, at most once per
    // re-registration interval; while pongs come, a ping goes out once per ping interval.
    std::chrono::milliseconds pong_timeout{30000};
    std::chrono::milliseconds reregister_interval{5000};
    std::chrono::milliseconds ping_interval{10000};
    std::chrono::milliseconds bug_repeat_interval{120};  // between the absolute sets after a knob turn
    // As long as the display keeps a lost link's last values as live: a knob command not yet sent
    // when a connection ends waits that long for the next one, and is dropped after.
    std::chrono::milliseconds command_grace{5000};
};

// Library candidates in the order they are tried: ZARV_SIMCONNECT_DLL, the executable's folder,
// the usual simulator folders, then the bare name for the system's own search.
std::vector<std::string> simconnect_library_candidates();
// The same list from given inputs; `env` is the variable's value, `exe_dir` may be empty.
std::vector<std::string> simconnect_library_candidates(const std::optional<std::string>& env,
                                                       const std::string& exe_dir);

struct SimConnectLinkConfig {
    SimConnectTimings timings;
    std::function<std::vector<std::string>()> candidates = [] { return simconnect_library_candidates(); };
    // Run by start_simconnect_link before the thread starts; a non-empty result is the installer message.
    std::function<std::string()> installer = [] { return install_mobiflight_module(); };
};

struct FoundSimConnect {
    SimConnectApi api;
    std::string path;
};

// A library file that is there but of no use: it does not load, for the system's reason, or it
// lacks one of the entry points.
std::string simconnect_status_unloadable(const std::string& path, const std::string& reason);
std::string simconnect_status_lacks_entry(const std::string& path, const std::string& entry_point);

struct SimConnectSearch {
    std::optional<FoundSimConnect> found;
    std::string status;  // without a library: what the link reports
};

// The first candidate that loads, with all 13 entry points. A candidate that loads but lacks one
// ends the search. Without a library the status names the first candidate file that is there
// but would not load, else the one that lacks an entry point; with neither, nothing was found.
// Loaded libraries stay loaded.
SimConnectSearch find_simconnect_library(const std::vector<std::string>& candidates);

// What the link reads from one dispatched record (of the size the library gives, which may be
// anything): an EXCEPTION record's fields, 0 for those it is too short for.
SimConnectExceptionInfo exception_from_record(const unsigned char* record, std::size_t size);
// A SIMOBJECT_DATA record's value into the row it was requested for; false when it is too
// short or answers no request of ours.
bool store_simvar_record(MsfsValues& values, MsfsReceived& received, const unsigned char* record,
                         std::size_t size);

// Creates the shared record and starts the link thread; called once at start-up.
std::shared_ptr<SimConnectShared> start_simconnect_link();
std::shared_ptr<SimConnectShared> start_simconnect_link(SimConnectLinkConfig config);

// Replaces any pending knob command with (heading in [0, 360), delta).
void simconnect_queue_heading_command(SimConnectShared& state, double heading, double delta);

void set_link_status(SimConnectShared& state, bool live, const std::string& text);

// How many knob commands the link has dropped so far.
std::uint64_t simconnect_dropped_commands(SimConnectShared& state);

// One pass of the cycle: search, open, handshake, data until the connection ends, then the wait
// before the next pass. The link thread runs passes forever.
void simconnect_link_pass(SimConnectShared& state, const SimConnectLinkConfig& config);
void simconnect_link_thread(std::shared_ptr<SimConnectShared> state, SimConnectLinkConfig config);

}  // namespace zarv
