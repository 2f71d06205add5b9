#include "xplane/xplane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <variant>

#include "base/angles.h"

namespace zarv {
namespace {

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The packet kind, its zero byte, then the payload; the rest of the packet stays zero.
template <size_t N>
std::array<uint8_t, N> packet_with_header(const char (&kind)[5]) {
    std::array<uint8_t, N> p{};
    std::memcpy(p.data(), kind, 4);
    return p;
}

}  // namespace

std::array<uint8_t, RREF_REQUEST_SIZE> build_rref_request(int32_t index, std::string_view path) {
    auto p = packet_with_header<RREF_REQUEST_SIZE>("RREF");
    put_u32(p.data() + 5, static_cast<uint32_t>(RREF_FREQUENCY));
    put_u32(p.data() + 9, static_cast<uint32_t>(index));
    // One byte of the field is always left for the terminating zero.
    std::memcpy(p.data() + 13, path.data(), std::min(path.size(), RREF_PATH_FIELD - 1));
    return p;
}

std::array<uint8_t, DREF_PACKET_SIZE> build_dref_heading_bug(float value) {
    auto p = packet_with_header<DREF_PACKET_SIZE>("DREF");
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(p.data() + 5, bits);
    std::memcpy(p.data() + 9, XPLANE_HEADING_BUG_DATAREF, std::strlen(XPLANE_HEADING_BUG_DATAREF));
    return p;
}

std::vector<RrefRecord> parse_rref_reply(std::span<const uint8_t> bytes) {
    std::vector<RrefRecord> records;
    if (bytes.size() <= 12 || std::memcmp(bytes.data(), "RREF", 4) != 0) return records;
    const size_t count = (bytes.size() - 5) / 8;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rec = bytes.data() + 5 + 8 * i;
        const uint32_t value_bits = get_u32(rec + 4);
        float value = 0.0f;
        std::memcpy(&value, &value_bits, sizeof value);
        records.push_back({static_cast<int32_t>(get_u32(rec)), value});
    }
    return records;
}

std::optional<std::string> send_to_xplane(UdpSocket& socket, std::span<const uint8_t> bytes,
                                          const std::string& destination) {
    return udp_send_to(socket, destination, bytes);
}

void copy_raw_values(const XPlaneRaw& raw, XPlaneRaw& shared) { shared = raw; }

void xplane_queue_heading_bug(XPlaneShared& state, double heading) {
    // A bug of not-a-number would be written into the simulator as it is.
    if (!std::isfinite(heading)) return;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pending_heading_bug = norm360(heading);
}

XPlaneLinkState::XPlaneLinkState(XPlaneClock::time_point start) : subscription_clock(start - std::chrono::seconds(10)) {
    raw[70] = std::numeric_limits<double>::quiet_NaN();
    raw[71] = std::numeric_limits<double>::quiet_NaN();
}

bool xplane_subscription_due(XPlaneLinkState& link, XPlaneClock::time_point now) {
    if (std::chrono::duration_cast<std::chrono::seconds>(now - link.subscription_clock).count() < 3) return false;
    link.subscription_clock = now;
    return true;
}

bool xplane_store_reply(XPlaneLinkState& link, std::span<const uint8_t> bytes, XPlaneClock::time_point now) {
    const std::vector<RrefRecord> records = parse_rref_reply(bytes);
    if (records.empty()) return false;
    for (const RrefRecord& r : records) {
        if (r.index >= 0 && r.index < XPLANE_DATAREF_COUNT) link.raw[static_cast<size_t>(r.index)] = r.value;
    }
    link.last_packet = now;
    return true;
}

bool xplane_silence_is_loss(const XPlaneLinkState& link, XPlaneClock::time_point now) {
    if (!link.last_packet) return true;
    return std::chrono::duration_cast<std::chrono::seconds>(now - *link.last_packet).count() >= 2;
}

void xplane_link_thread(std::shared_ptr<XPlaneShared> state, XPlaneLinkOptions options) {
    auto bound = udp_bind(options.bind_address);
    if (auto* error = std::get_if<std::string>(&bound)) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->status = XPLANE_STATUS_BIND_FAILED + *error;
        return;
    }
    UdpSocket socket = std::move(std::get<UdpSocket>(bound));
    udp_set_receive_timeout(socket, XPLANE_RECEIVE_TIMEOUT_MS);

    XPlaneLinkState link(XPlaneClock::now());
    std::vector<uint8_t> buffer(XPLANE_RECEIVE_BUFFER);

    for (;;) {
        if (xplane_subscription_due(link, XPlaneClock::now())) {
            for (int32_t row = 0; row < XPLANE_DATAREF_COUNT; ++row) {
                send_to_xplane(socket, build_rref_request(row, XPLANE_DATAREFS[static_cast<size_t>(row)]),
                               options.destination);
            }
        }

        std::optional<double> bug;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            bug.swap(state->pending_heading_bug);
        }
        if (bug) send_to_xplane(socket, build_dref_heading_bug(static_cast<float>(*bug)), options.destination);

        const UdpReceive got = udp_receive(socket, buffer);
        const auto now = XPlaneClock::now();
        // Only a reply with records keeps the link alive. The silence is measured on the clock
        // after every receive, so a stream of datagrams that are no replies (which never lets the
        // receive time out) still ends in a loss instead of showing the last values as live.
        if (got.kind != UdpReceive::Kind::Datagram ||
            !xplane_store_reply(link, std::span<const uint8_t>(buffer.data(), got.size), now)) {
            if (!xplane_silence_is_loss(link, now)) continue;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->connected) {
                    state->connected = false;
                    state->status = XPLANE_STATUS_LOST;
                }
            }
            link.ball_timer.reset();
            continue;
        }
        const InstrumentValues values = xplane_filtered_values(link, now);

        std::lock_guard<std::mutex> lock(state->mutex);
        state->snapshot = values;
        state->connected = true;
        state->status = XPLANE_STATUS_CONNECTED;
        copy_raw_values(link.raw, state->raw_values);
    }
}

std::shared_ptr<XPlaneShared> start_xplane_link(const XPlaneLinkOptions& options) {
    auto state = std::make_shared<XPlaneShared>();
    std::thread(xplane_link_thread, state, options).detach();
    return state;
}

}  // namespace zarv
