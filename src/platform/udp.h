#pragma once
// One IPv4/IPv6 UDP datagram socket, the same on every OS. Addresses are texts "host:port"
// ("127.0.0.1:49000", "0.0.0.0:0"), resolved on each call that takes one.
// Implemented once per OS backend.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace zarv {

// Owns the OS socket; closed when the last owner lets go. Move-only.
struct UdpSocket {
    std::intptr_t handle = -1;

    UdpSocket() = default;
    explicit UdpSocket(std::intptr_t h) : handle(h) {}
    UdpSocket(UdpSocket&& other) noexcept : handle(other.handle) { other.handle = -1; }
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    bool is_open() const { return handle != -1; }
};

// Binds a socket to the first resolved address of `address` that accepts it. A port of 0 lets the
// system choose. On failure: the system's error text.
std::variant<UdpSocket, std::string> udp_bind(const std::string& address);

// Receives wait at most this long; false when the system refused the setting.
bool udp_set_receive_timeout(UdpSocket& socket, int milliseconds);

// The port the socket is bound to (0 when unknown).
uint16_t udp_local_port(const UdpSocket& socket);

// Sends one datagram to `address`; nothing on success, else the error text.
std::optional<std::string> udp_send_to(UdpSocket& socket, const std::string& address,
                                       std::span<const uint8_t> bytes);

struct UdpReceive {
    enum class Kind { Datagram, TimedOut, Error };
    Kind kind = Kind::Error;
    size_t size = 0;      // bytes stored in the buffer (a longer datagram is cut to the buffer)
    std::string from;     // sender as "host:port" (a datagram only)
    std::string error;    // the system's text (an error only)
};

// Waits for one datagram (at most the receive time-out). A sign from the system that an earlier
// send found nobody listening is reported as a time-out: it says nothing about this receive.
UdpReceive udp_receive(UdpSocket& socket, std::span<uint8_t> buffer);

// Shared by the backends: "host:port" into its two parts ("[::1]:5" gives "::1" and "5");
// nothing when there is no port.
struct HostPort {
    std::string host;
    std::string port;
};
std::optional<HostPort> split_host_port(const std::string& address);
// The reverse: IPv6 hosts get their brackets back.
std::string join_host_port(const std::string& host, const std::string& port);

}  // namespace zarv
