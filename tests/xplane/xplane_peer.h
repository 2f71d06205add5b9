#pragma once
// X-Plane's side of the UDP data interface, on loopback: answers RREF subscriptions with RREF
// replies at the asked rate from a table of dataref values, applies and records DREF writes.
// Header-only so the tests and the hand-run tool (tools/xplane_peer.cpp) share it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/udp.h"

namespace zarv {

class XPlanePeer {
public:
    using Clock = std::chrono::steady_clock;

    struct Subscription {
        std::string from;  // the subscriber's "host:port"
        int32_t frequency = 0;
        int32_t index = 0;
        std::string path;  // up to the first zero byte of the path field
        size_t size = 0;   // of the whole datagram
        Clock::time_point at;
    };
    struct Write {
        std::string from;
        float value = 0.0f;
        std::string path;
        size_t size = 0;
        Clock::time_point at;
    };

    // Binds the peer (a port of 0 lets the system choose) and starts answering.
    static std::variant<std::unique_ptr<XPlanePeer>, std::string> open(const std::string& address = "127.0.0.1:0") {
        auto bound = udp_bind(address);
        if (auto* err = std::get_if<std::string>(&bound)) return *err;
        return std::unique_ptr<XPlanePeer>(new XPlanePeer(std::move(std::get<UdpSocket>(bound))));
    }

    ~XPlanePeer() {
        stop_ = true;
        worker_.join();
        // Link threads cannot be stopped and keep subscribing to this port after their test;
        // holding the port until the process ends keeps a later peer from inheriting them.
        static std::mutex retired_mutex;
        static std::vector<UdpSocket> retired;
        std::lock_guard<std::mutex> lock(retired_mutex);
        retired.push_back(std::move(socket_));
    }

    XPlanePeer(const XPlanePeer&) = delete;
    XPlanePeer& operator=(const XPlanePeer&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // The simulator's current value of a dataref; only datarefs with a value are answered.
    void set(const std::string& path, float value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_[path] = value;
    }
    void clear_values() {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.clear();
    }
    std::optional<float> value(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = values_.find(path);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

    // A silent peer still takes subscriptions and writes but sends nothing, like a paused or
    // closed simulator.
    void set_answering(bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        answering_ = on;
    }

    std::vector<Subscription> subscriptions() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return subscriptions_;
    }
    std::vector<Write> writes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    // Datagrams of kinds other than RREF and DREF (none are expected).
    size_t unknown_packets() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return unknown_;
    }
    size_t replies_sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return replies_sent_;
    }
    Clock::time_point last_reply_at() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_reply_at_;
    }

    // Sends bytes as they are to every subscriber, for feeding malformed traffic.
    void send_raw(const std::vector<uint8_t>& bytes) {
        std::vector<std::string> to;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& [client, subs] : clients_) to.push_back(client);
        }
        for (const std::string& client : to) udp_send_to(socket_, client, bytes);
    }

    // One RREF reply datagram from records.
    static std::vector<uint8_t> rref_reply(const std::vector<std::pair<int32_t, float>>& records) {
        std::vector<uint8_t> p = {'R', 'R', 'E', 'F', 0};
        for (const auto& [index, value] : records) {
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            put_u32(p, static_cast<uint32_t>(index));
            put_u32(p, bits);
        }
        return p;
    }

private:
    // Per subscriber: index -> (path, frequency).
    struct Sub {
        std::string path;
        int32_t frequency = 0;
    };
    struct Client {
        std::map<int32_t, Sub> subs;
        Clock::time_point next_reply{};
    };

    static constexpr size_t RECORDS_PER_REPLY = 64;

    explicit XPlanePeer(UdpSocket socket) : socket_(std::move(socket)) {
        port_ = udp_local_port(socket_);
        udp_set_receive_timeout(socket_, 5);
        worker_ = std::thread([this] { run(); });
    }

    static void put_u32(std::vector<uint8_t>& p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static int32_t get_i32(const uint8_t* p) {
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    static std::string zero_terminated(const uint8_t* p, size_t max) {
        size_t n = 0;
        while (n < max && p[n] != 0) ++n;
        return std::string(reinterpret_cast<const char*>(p), n);
    }

    void take(const uint8_t* p, size_t n, const std::string& from) {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        if (n >= 13 && std::memcmp(p, "RREF", 4) == 0) {
            Subscription s{from, get_i32(p + 5), get_i32(p + 9), zero_terminated(p + 13, n - 13), n, now};
            Client& c = clients_[from];
            if (s.frequency <= 0) {
                c.subs.erase(s.index);
            } else {
                c.subs[s.index] = Sub{s.path, s.frequency};
            }
            subscriptions_.push_back(std::move(s));
        } else if (n >= 9 && std::memcmp(p, "DREF", 4) == 0) {
            float value = 0.0f;
            std::memcpy(&value, p + 5, sizeof value);
            Write w{from, value, zero_terminated(p + 9, n - 9), n, now};
            values_[w.path] = value;
            writes_.push_back(std::move(w));
        } else {
            ++unknown_;
        }
    }

    // Replies due now, built under the lock and sent outside it.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> due_replies(Clock::time_point now) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!answering_) return out;
        for (auto& [client, c] : clients_) {
            if (c.subs.empty() || now < c.next_reply) continue;
            int32_t rate = 1;
            std::vector<std::pair<int32_t, float>> records;
            for (const auto& [index, sub] : c.subs) {
                rate = std::max(rate, sub.frequency);
                const auto v = values_.find(sub.path);
                if (v != values_.end()) records.emplace_back(index, v->second);
            }
            c.next_reply = now + std::chrono::microseconds(1000000 / rate);
            for (size_t i = 0; i < records.size(); i += RECORDS_PER_REPLY) {
                const auto end = records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), i + RECORDS_PER_REPLY));
                out.emplace_back(client, rref_reply({records.begin() + static_cast<std::ptrdiff_t>(i), end}));
            }
            if (!records.empty()) {
                replies_sent_ += 1;
                last_reply_at_ = now;
            }
        }
        return out;
    }

    void run() {
        std::vector<uint8_t> buffer(65536);
        while (!stop_) {
            const UdpReceive got = udp_receive(socket_, buffer);
            if (got.kind == UdpReceive::Kind::Datagram) take(buffer.data(), got.size, got.from);
            for (const auto& [client, bytes] : due_replies(Clock::now())) udp_send_to(socket_, client, bytes);
        }
    }

    UdpSocket socket_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread worker_;

    mutable std::mutex mutex_;
    std::map<std::string, float> values_;
    std::map<std::string, Client> clients_;
    bool answering_ = true;
    std::vector<Subscription> subscriptions_;
    std::vector<Write> writes_;
    size_t unknown_ = 0;
    size_t replies_sent_ = 0;
    Clock::time_point last_reply_at_{};
};

}  // namespace zarv
