#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/udp.h"

namespace zarv {
namespace {

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

struct AddrList {
    addrinfo* head = nullptr;
    ~AddrList() {
        if (head != nullptr) freeaddrinfo(head);
    }
};

// Resolves "host:port"; family AF_UNSPEC takes every kind of address.
std::optional<std::string> resolve(const std::string& address, int family, bool passive, AddrList& out) {
    const auto parts = split_host_port(address);
    if (!parts) return "invalid socket address: " + address;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    if (passive) hints.ai_flags = AI_PASSIVE;
    const int rc = getaddrinfo(parts->host.c_str(), parts->port.c_str(), &hints, &out.head);
    if (rc != 0) return std::string(rc == EAI_SYSTEM ? errno_text(errno) : gai_strerror(rc));
    if (out.head == nullptr) return "no address for " + address;
    return std::nullopt;
}

int socket_family(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return AF_UNSPEC;
    return ss.ss_family;
}

std::string numeric_address(const sockaddr* sa, socklen_t len) {
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    if (getnameinfo(sa, len, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return std::string();
    }
    return join_host_port(host, port);
}

}  // namespace

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        if (handle != -1) close(static_cast<int>(handle));
        handle = other.handle;
        other.handle = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (handle != -1) close(static_cast<int>(handle));
}

std::variant<UdpSocket, std::string> udp_bind(const std::string& address) {
    AddrList list;
    if (auto err = resolve(address, AF_UNSPEC, true, list)) return *err;
    std::string last_error;
    for (const addrinfo* ai = list.head; ai != nullptr; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            last_error = errno_text(errno);
            continue;
        }
        UdpSocket s(fd);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0) return s;
        last_error = errno_text(errno);
    }
    return last_error;
}

bool udp_set_receive_timeout(UdpSocket& socket, int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(static_cast<int>(socket.handle), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

uint16_t udp_local_port(const UdpSocket& socket) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getsockname(static_cast<int>(socket.handle), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
    return 0;
}

std::optional<std::string> udp_send_to(UdpSocket& socket, const std::string& address,
                                       std::span<const uint8_t> bytes) {
    const int fd = static_cast<int>(socket.handle);
    AddrList list;
    if (auto err = resolve(address, socket_family(fd), false, list)) return err;
    const ssize_t n = sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, list.head->ai_addr, list.head->ai_addrlen);
    if (n < 0) return errno_text(errno);
    return std::nullopt;
}

UdpReceive udp_receive(UdpSocket& socket, std::span<uint8_t> buffer) {
    UdpReceive r;
    sockaddr_storage from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = recvfrom(static_cast<int>(socket.handle), buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n >= 0) {
        r.kind = UdpReceive::Kind::Datagram;
        r.size = static_cast<size_t>(n);
        r.from = numeric_address(reinterpret_cast<const sockaddr*>(&from), from_len);
        return r;
    }
    const int code = errno;
    if (code == EAGAIN || code == EWOULDBLOCK || code == ECONNREFUSED || code == EINTR) {
        r.kind = UdpReceive::Kind::TimedOut;
        return r;
    }
    r.kind = UdpReceive::Kind::Error;
    r.error = errno_text(code);
    return r;
}

}  // namespace zarv
