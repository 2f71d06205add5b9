// The link thread against a peer playing X-Plane on loopback. Link threads cannot be stopped, so
// every test starts a link of its own and leaves it running; waits poll with generous limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "xplane/xplane.h"
#include "xplane/xplane_peer.h"

namespace zarv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 15s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

struct Seen {
    bool connected = false;
    std::string status;
    std::optional<InstrumentValues> snapshot;
    XPlaneRaw raw{};
};

// What the main loop copies each frame.
Seen look(XPlaneShared& s) {
    std::lock_guard<std::mutex> lock(s.mutex);
    return {s.connected, s.status, s.snapshot, s.raw_values};
}

std::unique_ptr<XPlanePeer> open_peer() {
    auto opened = XPlanePeer::open();
    if (auto* err = std::get_if<std::string>(&opened)) {
        ADD_FAILURE() << "peer: " << *err;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<XPlanePeer>>(opened));
}

std::shared_ptr<XPlaneShared> link_to(const XPlanePeer& peer) {
    XPlaneLinkOptions options;
    options.destination = peer.address();
    return start_xplane_link(options);
}

const std::string& row(int n) {
    static const auto names = [] {
        std::vector<std::string> v;
        for (const char* p : XPLANE_DATAREFS) v.emplace_back(p);
        return v;
    }();
    return names[static_cast<size_t>(n)];
}

TEST(XPlaneLink, SubscribesAtOnceAndEveryThreeSeconds) {
    auto peer = open_peer();
    ASSERT_TRUE(peer);
    const auto started = Clock::now();
    auto link = link_to(*peer);

    ASSERT_TRUE(eventually([&] { return peer->subscriptions().size() >= 72; }));
    auto subs = peer->subscriptions();
    EXPECT_LT(subs[71].at - started, 2500ms) << "the first pass subscribes";
    for (int i = 0; i < 72; ++i) {
        EXPECT_EQ(subs[static_cast<size_t>(i)].index, i);
        EXPECT_EQ(subs[static_cast<size_t>(i)].frequency, 30);
        EXPECT_EQ(subs[static_cast<size_t>(i)].path, row(i));
        EXPECT_EQ(subs[static_cast<size_t>(i)].size, 413u);
    }

    // Nobody answers: the link keeps waiting and subscribing.
    ASSERT_TRUE(eventually([&] { return peer->subscriptions().size() >= 144; }));
    subs = peer->subscriptions();
    EXPECT_GT(subs[72].at - subs[0].at, 2500ms);
    for (int i = 0; i < 72; ++i) EXPECT_EQ(subs[72 + static_cast<size_t>(i)].index, i);
    const Seen seen = look(*link);
    EXPECT_FALSE(seen.connected);
    EXPECT_EQ(seen.status, "等待 X-Plane（UDP 49000）…");
    EXPECT_FALSE(seen.snapshot.has_value());
    EXPECT_EQ(peer->unknown_packets(), 0u);
    EXPECT_TRUE(peer->writes().empty());
}

TEST(XPlaneLink, ConnectsLosesAndReconnects) {
    auto peer = open_peer();
    ASSERT_TRUE(peer);
    peer->set(row(0), 120.0f);
    peer->set(row(3), 4500.0f);
    peer->set(row(5), 90.0f);
    peer->set(row(55), 1.0f);
    auto link = link_to(*peer);

    // Replies start while the subscriptions are still coming in; wait for the whole set.
    ASSERT_TRUE(eventually([&] {
        const Seen s = look(*link);
        return s.connected && s.snapshot && s.snapshot->heading_deg == 90.0;
    }));
    Seen seen = look(*link);
    EXPECT_EQ(seen.status, "X-Plane connected");
    ASSERT_TRUE(seen.snapshot.has_value());
    EXPECT_EQ(seen.snapshot->ias_kt, 120.0);
    EXPECT_EQ(seen.snapshot->altitude_ft, 4500.0);
    EXPECT_EQ(seen.snapshot->heading_deg, 90.0);
    EXPECT_EQ(seen.snapshot->baro_inhg, 29.92);  // never sent
    EXPECT_EQ(seen.raw[0], 120.0);
    EXPECT_TRUE(std::isnan(seen.raw[70]));  // never sent

    peer->set_answering(false);
    ASSERT_TRUE(eventually([&] { return !look(*link).connected; }));
    const auto silent_for = Clock::now() - peer->last_reply_at();
    seen = look(*link);
    EXPECT_GE(silent_for, 1900ms);
    EXPECT_EQ(seen.status, "X-Plane 已断开，等待重连…");
    ASSERT_TRUE(seen.snapshot.has_value()) << "the last snapshot stays";
    EXPECT_EQ(seen.snapshot->ias_kt, 120.0);
    EXPECT_EQ(seen.raw[3], 4500.0);

    peer->set(row(0), 95.0f);
    peer->set_answering(true);
    ASSERT_TRUE(eventually([&] {
        const Seen s = look(*link);
        return s.connected && s.snapshot && s.snapshot->ias_kt == 95.0;
    }));
    EXPECT_EQ(look(*link).status, "X-Plane connected");
}

// Datagrams that are no replies arrive far more often than the receive times out; they must not
// keep a link alive whose simulator has stopped answering.
TEST(XPlaneLink, OnlyInvalidDatagramsLoseTheLink) {
    auto peer = open_peer();
    ASSERT_TRUE(peer);
    peer->set(row(0), 120.0f);
    auto link = link_to(*peer);
    ASSERT_TRUE(eventually([&] { return look(*link).connected; }));

    peer->set_answering(false);
    const std::vector<std::vector<uint8_t>> invalid = {
        {},                                                  // empty
        {'R', 'R', 'E', 'F', 0, 0, 0, 0, 0, 0, 0, 0},        // 12 bytes: no whole record
        {'D', 'A', 'T', 'A', 0, 3, 0, 0, 0, 1, 2, 3, 4, 5},  // another kind of packet
        std::vector<uint8_t>(600, 0xAB),                     // noise
    };
    // About 20 a second, for longer than the loss time and a generous margin for a loaded machine.
    const auto stop_at = Clock::now() + 8s;
    size_t sent = 0;
    while (Clock::now() < stop_at && look(*link).connected) {
        peer->send_raw(invalid[sent++ % invalid.size()]);
        std::this_thread::sleep_for(50ms);
    }
    const auto silent_for = Clock::now() - peer->last_reply_at();
    const Seen seen = look(*link);
    EXPECT_FALSE(seen.connected) << "still connected after " << sent << " invalid datagrams";
    EXPECT_EQ(seen.status, "X-Plane 已断开，等待重连…");
    EXPECT_GE(silent_for, 1900ms);
    ASSERT_TRUE(seen.snapshot.has_value()) << "the last snapshot stays";
    EXPECT_EQ(seen.snapshot->ias_kt, 120.0);

    peer->set_answering(true);
    EXPECT_TRUE(eventually([&] { return look(*link).connected; }));
}

TEST(XPlaneLink, HeadingBugGoesOutAsOneWrite) {
    auto peer = open_peer();
    ASSERT_TRUE(peer);
    peer->set_answering(false);
    auto link = link_to(*peer);
    ASSERT_TRUE(eventually([&] { return peer->subscriptions().size() >= 72; }));

    xplane_queue_heading_bug(*link, -10.0);
    ASSERT_TRUE(eventually([&] { return !peer->writes().empty(); }));
    auto writes = peer->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, 350.0f);
    EXPECT_EQ(writes[0].path, "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot");
    EXPECT_EQ(writes[0].size, 509u);

    // Several values queued before the thread's next pass: only the last one is sent.
    xplane_queue_heading_bug(*link, 10.0);
    xplane_queue_heading_bug(*link, 20.0);
    xplane_queue_heading_bug(*link, 385.0);
    ASSERT_TRUE(eventually([&] { return peer->writes().size() >= 2; }));
    std::this_thread::sleep_for(1200ms);  // more than two passes: nothing else follows
    writes = peer->writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].value, 25.0f);
    EXPECT_EQ(peer->unknown_packets(), 0u);

    // The simulator took the write; its echo comes back in the snapshot.
    peer->set_answering(true);
    ASSERT_TRUE(eventually([&] {
        const Seen s = look(*link);
        return s.snapshot && s.snapshot->heading_bug_deg == 25.0;
    }));
}

TEST(XPlaneLink, BindFailureEndsTheLink) {
    auto peer = open_peer();
    ASSERT_TRUE(peer);
    auto taken = udp_bind("127.0.0.1:0");
    ASSERT_TRUE(std::holds_alternative<UdpSocket>(taken));
    const uint16_t port = udp_local_port(std::get<UdpSocket>(taken));

    XPlaneLinkOptions options;
    options.bind_address = "127.0.0.1:" + std::to_string(port);
    options.destination = peer->address();
    auto link = start_xplane_link(options);

    const std::string prefix = "X-Plane UDP 绑定失败: ";
    ASSERT_TRUE(eventually([&] { return look(*link).status.rfind(prefix, 0) == 0; }));
    const Seen seen = look(*link);
    EXPECT_GT(seen.status.size(), prefix.size()) << "carries the system's reason";
    EXPECT_FALSE(seen.connected);
    EXPECT_FALSE(seen.snapshot.has_value());
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(peer->subscriptions().empty());
}

TEST(XPlaneLink, SurvivesGarbage) {
    auto peer = open_peer();
    ASSERT_TRUE(peer);
    peer->set(row(0), 100.0f);
    auto link = link_to(*peer);
    ASSERT_TRUE(eventually([&] { return look(*link).connected; }));

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 1500);
    std::uniform_int_distribution<int> index(-4, 75);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> p;
        switch (i % 3) {
            case 0:  // noise
                p.resize(static_cast<size_t>(length(rng)));
                for (auto& b : p) b = static_cast<uint8_t>(byte(rng));
                break;
            case 1: {  // well-formed records of any value, NaN and infinities included
                std::vector<std::pair<int32_t, float>> recs;
                for (int k = 0; k < 1 + i % 40; ++k) {
                    const uint32_t b = bits(rng);
                    float f;
                    std::memcpy(&f, &b, 4);
                    recs.emplace_back(index(rng), f);
                }
                p = XPlanePeer::rref_reply(recs);
                break;
            }
            default:  // a record cut short
                p = XPlanePeer::rref_reply({{static_cast<int32_t>(i % 72), 1.0f}});
                p.resize(static_cast<size_t>(i % 14));
                break;
        }
        peer->send_raw(p);
        if (i % 200 == 0) std::this_thread::sleep_for(5ms);
    }

    // Still alive and converting: good values take over again.
    peer->set(row(0), 77.0f);
    peer->set(row(5), 45.0f);
    peer->set(row(8), 0.0f);
    ASSERT_TRUE(eventually([&] {
        const Seen s = look(*link);
        return s.connected && s.snapshot && s.snapshot->ias_kt == 77.0 && s.snapshot->heading_deg == 45.0;
    }));
    std::this_thread::sleep_for(300ms);
    const Seen seen = look(*link);
    EXPECT_TRUE(std::isfinite(seen.snapshot->turn_rate_dps));
    EXPECT_TRUE(std::isfinite(seen.snapshot->slip_ball));
}

}  // namespace
}  // namespace zarv
