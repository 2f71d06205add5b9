#pragma once
// The X-Plane link: one detached thread subscribes to X-Plane's datarefs over UDP, turns the
// replies into an InstrumentValues snapshot and writes the heading bug back. The main loop reads
// what the thread publishes in XPlaneShared and hands heading-bug values to it.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panel/instrument_values.h"
#include "platform/udp.h"

namespace zarv {

inline constexpr int XPLANE_DATAREF_COUNT = 72;
using XPlaneRaw = std::array<double, XPLANE_DATAREF_COUNT>;

// Row n is subscribed under index n, which is also its place in the raw array.
inline constexpr std::array<const char*, XPLANE_DATAREF_COUNT> XPLANE_DATAREFS = {
    "sim/flightmodel/position/indicated_airspeed",
    "sim/flightmodel/position/theta",
    "sim/flightmodel/position/phi",
    "sim/cockpit2/gauges/indicators/altitude_ft_pilot",
    "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot",
    "sim/cockpit2/gauges/indicators/heading_vacuum_deg_mag_pilot",
    "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot",
    "sim/cockpit2/gauges/indicators/vvi_fpm_pilot",
    "sim/cockpit2/gauges/indicators/slip_deg",
    "sim/cockpit2/engine/indicators/engine_speed_rpm[0]",
    "sim/cockpit2/engine/indicators/oil_temperature_deg_C[0]",
    "sim/cockpit2/engine/indicators/oil_pressure_psi[0]",
    "sim/cockpit2/engine/indicators/fuel_flow_kg_sec[0]",
    "sim/flightmodel/weight/m_fuel_total",
    "sim/cockpit2/radios/actuators/nav1_obs_deg_mag_pilot",
    "sim/cockpit2/radios/indicators/nav1_hdef_dots_pilot",
    "sim/cockpit2/radios/indicators/nav1_flag_from_to_pilot",
    "sim/cockpit2/radios/indicators/nav1_vdef_dots_pilot",
    "sim/cockpit2/radios/actuators/nav2_obs_deg_mag_pilot",
    "sim/cockpit2/radios/indicators/nav2_hdef_dots_pilot",
    "sim/cockpit2/radios/indicators/nav2_flag_from_to_pilot",
    "sim/cockpit2/radios/indicators/nav2_vdef_dots_pilot",
    "sim/cockpit2/radios/actuators/com1_frequency_hz",
    "sim/cockpit2/radios/actuators/com1_standby_frequency_hz",
    "sim/cockpit2/radios/actuators/com2_frequency_hz",
    "sim/cockpit2/radios/actuators/com2_standby_frequency_hz",
    "sim/cockpit2/radios/actuators/nav1_frequency_hz",
    "sim/cockpit2/radios/actuators/nav1_standby_frequency_hz",
    "sim/cockpit2/radios/actuators/nav2_frequency_hz",
    "sim/cockpit2/radios/actuators/nav2_standby_frequency_hz",
    "sim/cockpit2/radios/actuators/adf1_frequency_hz",
    "sim/cockpit2/radios/indicators/adf1_relative_bearing_deg",
    "sim/cockpit2/radios/actuators/transponder_code",
    "sim/cockpit2/radios/actuators/transponder_mode",
    "sim/time/local_time_sec",
    "sim/time/sim_speed",
    "sim/cockpit2/engine/indicators/EGT_deg_C[0]",
    "sim/cockpit2/engine/indicators/CHT_deg_C[0]",
    "sim/cockpit2/electrical/bus_volts[0]",
    "sim/aircraft/view/acf_Vso",
    "sim/aircraft/view/acf_Vs",
    "sim/aircraft/view/acf_Vfe",
    "sim/aircraft/view/acf_Vno",
    "sim/aircraft/view/acf_Vne",
    "sim/time/hobbs_time",
    "sim/cockpit2/gauges/indicators/compass_heading_deg_mag",
    "sim/cockpit2/gauges/indicators/heading_electric_deg_mag_pilot",
    "sim/cockpit2/gauges/indicators/heading_AHARS_deg_mag_pilot",
    "sim/cockpit2/engine/indicators/engine_speed_rpm[1]",
    "sim/cockpit2/engine/indicators/oil_temperature_deg_C[1]",
    "sim/cockpit2/engine/indicators/oil_pressure_psi[1]",
    "sim/cockpit2/engine/indicators/fuel_flow_kg_sec[1]",
    "sim/cockpit2/engine/indicators/EGT_deg_C[1]",
    "sim/cockpit2/engine/indicators/CHT_deg_C[1]",
    "sim/cockpit2/electrical/bus_volts[1]",
    "sim/aircraft/engine/acf_num_engines",
    "sim/flightmodel/weight/m_fuel[0]",
    "sim/flightmodel/weight/m_fuel[1]",
    "sim/aircraft/weight/acf_m_fuel_tot",
    "sim/aircraft/overflow/acf_tank_rat[0]",
    "sim/aircraft/overflow/acf_tank_rat[1]",
    "sim/aircraft/overflow/acf_num_tanks",
    "sim/flightmodel/position/y_agl",
    "sim/cockpit2/engine/indicators/EGT_deg_cel[0]",
    "sim/cockpit2/engine/indicators/CHT_deg_cel[0]",
    "sim/cockpit2/engine/indicators/EGT_deg_cel[1]",
    "sim/cockpit2/engine/indicators/CHT_deg_cel[1]",
    "sim/cockpit2/fuel/fuel_quantity[0]",
    "sim/cockpit2/fuel/fuel_quantity[1]",
    "sim/aircraft/electrical/acf_nom_gen_volt",
    "sim/cockpit2/gauges/indicators/pitch_vacuum_deg_pilot",
    "sim/cockpit2/gauges/indicators/roll_vacuum_deg_pilot",
};

inline constexpr const char* XPLANE_HEADING_BUG_DATAREF = "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot";

// Where X-Plane listens, and what the link binds to (any address, a port the system picks).
inline constexpr const char* XPLANE_ADDRESS = "127.0.0.1:49000";
inline constexpr const char* XPLANE_BIND_ADDRESS = "0.0.0.0:0";

inline constexpr size_t RREF_REQUEST_SIZE = 413;
inline constexpr size_t RREF_PATH_FIELD = 400;
inline constexpr size_t DREF_PACKET_SIZE = 509;
inline constexpr size_t DREF_PATH_FIELD = 500;
inline constexpr int32_t RREF_FREQUENCY = 30;  // replies per second asked of X-Plane
inline constexpr int XPLANE_RECEIVE_TIMEOUT_MS = 500;
inline constexpr size_t XPLANE_RECEIVE_BUFFER = 8192;

inline constexpr const char* XPLANE_STATUS_WAITING = "等待 X-Plane（UDP 49000）…";
inline constexpr const char* XPLANE_STATUS_CONNECTED = "X-Plane connected";
inline constexpr const char* XPLANE_STATUS_LOST = "X-Plane 已断开，等待重连…";
inline constexpr const char* XPLANE_STATUS_BIND_FAILED = "X-Plane UDP 绑定失败: ";  // followed by the system's text

// Shared between the link thread and the main loop; lock `mutex` only to copy or replace fields.
struct XPlaneShared {
    std::mutex mutex;
    std::string status = XPLANE_STATUS_WAITING;
    XPlaneRaw raw_values{};                    // the thread's raw rows as of the last packet
    std::optional<double> pending_heading_bug;  // at most one value waits; a newer one replaces it
    std::optional<InstrumentValues> snapshot;   // absent until the first reply; kept when the link is lost
    bool connected = false;                     // this link's live flag
};

// The product always uses the defaults; tests point the link at a peer of their own.
struct XPlaneLinkOptions {
    std::string bind_address = XPLANE_BIND_ADDRESS;
    std::string destination = XPLANE_ADDRESS;
};

// Makes the shared record and starts the link thread (detached; it ends with the process).
std::shared_ptr<XPlaneShared> start_xplane_link(const XPlaneLinkOptions& options = {});

// Hands a heading-bug value (degrees) to the thread, normalised into [0, 360); replaces one not
// yet sent.
void xplane_queue_heading_bug(XPlaneShared& state, double heading);

// The thread body: returns only when the socket cannot be bound.
void xplane_link_thread(std::shared_ptr<XPlaneShared> state, XPlaneLinkOptions options);

// Wire formats, little-endian.
std::array<uint8_t, RREF_REQUEST_SIZE> build_rref_request(int32_t index, std::string_view path);
std::array<uint8_t, DREF_PACKET_SIZE> build_dref_heading_bug(float value);
struct RrefRecord {
    int32_t index;
    float value;
};
std::vector<RrefRecord> parse_rref_reply(std::span<const uint8_t> bytes);

// One datagram to X-Plane; the address is resolved on every call. Nothing on success.
std::optional<std::string> send_to_xplane(UdpSocket& socket, std::span<const uint8_t> bytes,
                                          const std::string& destination = XPLANE_ADDRESS);
void copy_raw_values(const XPlaneRaw& raw, XPlaneRaw& shared);

// Raw rows into panel units. Turn rate (slot 11) is left 0 and the ball unfiltered: both need
// the time between packets, which the thread keeps (xplane_filtered_values).
InstrumentValues xplane_to_instrument_values(const XPlaneRaw& raw);

// What the link thread keeps to itself between passes.
using XPlaneClock = std::chrono::steady_clock;
struct XPlaneLinkState {
    XPlaneRaw raw{};
    XPlaneClock::time_point subscription_clock;
    std::optional<XPlaneClock::time_point> last_packet;
    std::optional<XPlaneClock::time_point> heading_timer;
    double previous_heading = 0.0;
    double turn_rate_average = 0.0;
    std::optional<XPlaneClock::time_point> ball_timer;
    double filtered_ball = 0.0;

    // Pitch and bank rows start as not-a-number, so attitude falls back to the flight model's
    // angles until the vacuum instruments report; the first pass subscribes at once.
    explicit XPlaneLinkState(XPlaneClock::time_point start);
};

// True (and the clock restarted) when the next burst of subscriptions is due.
bool xplane_subscription_due(XPlaneLinkState& link, XPlaneClock::time_point now);
// Stores a reply's records into the raw rows; false when it holds none (not a packet).
bool xplane_store_reply(XPlaneLinkState& link, std::span<const uint8_t> bytes, XPlaneClock::time_point now);
// After a receive that brought no reply: has the link been silent long enough to count as lost?
bool xplane_silence_is_loss(const XPlaneLinkState& link, XPlaneClock::time_point now);
// The conversion with the turn rate measured from heading changes and the ball smoothed.
InstrumentValues xplane_filtered_values(XPlaneLinkState& link, XPlaneClock::time_point now);

}  // namespace zarv
