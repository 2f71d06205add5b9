#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <string>

#include "platform/udp.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace zarv {
namespace {

bool winsock_ready() {
    static const bool ready = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

std::wstring widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string error_text(int code) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n != 0 && buf != nullptr) text = narrow(buf);
    if (buf != nullptr) LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) return "socket error " + std::to_string(code);
    return text + " (" + std::to_string(code) + ")";
}

SOCKET sock(const UdpSocket& s) { return static_cast<SOCKET>(s.handle); }

struct AddrList {
    ADDRINFOW* head = nullptr;
    ~AddrList() {
        if (head != nullptr) FreeAddrInfoW(head);
    }
};

std::optional<std::string> resolve(const std::string& address, int family, bool passive, AddrList& out) {
    if (!winsock_ready()) return error_text(WSASYSNOTREADY);
    const auto parts = split_host_port(address);
    if (!parts) return "invalid socket address: " + address;
    ADDRINFOW hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    if (passive) hints.ai_flags = AI_PASSIVE;
    const int rc = GetAddrInfoW(widen(parts->host).c_str(), widen(parts->port).c_str(), &hints, &out.head);
    if (rc != 0) return error_text(rc);
    if (out.head == nullptr) return "no address for " + address;
    return std::nullopt;
}

int socket_family(SOCKET s) {
    sockaddr_storage ss{};
    int len = sizeof ss;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return AF_UNSPEC;
    return ss.ss_family;
}

std::string numeric_address(const sockaddr* sa, int len) {
    wchar_t host[NI_MAXHOST] = {};
    wchar_t port[NI_MAXSERV] = {};
    if (GetNameInfoW(sa, len, host, NI_MAXHOST, port, NI_MAXSERV, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return std::string();
    }
    return join_host_port(narrow(host), narrow(port));
}

}  // namespace

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        if (handle != -1) closesocket(sock(*this));
        handle = other.handle;
        other.handle = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (handle != -1) closesocket(sock(*this));
}

std::variant<UdpSocket, std::string> udp_bind(const std::string& address) {
    AddrList list;
    if (auto err = resolve(address, AF_UNSPEC, true, list)) return *err;
    std::string last_error;
    for (const ADDRINFOW* ai = list.head; ai != nullptr; ai = ai->ai_next) {
        // Receive time-outs only take effect on an overlapped socket.
        const SOCKET s = WSASocketW(ai->ai_family, ai->ai_socktype, ai->ai_protocol, nullptr, 0,
                                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            last_error = error_text(WSAGetLastError());
            continue;
        }
        UdpSocket owned(static_cast<std::intptr_t>(s));
        if (bind(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
            last_error = error_text(WSAGetLastError());
            continue;
        }
        // Without this, a datagram that found no listener makes a later receive fail at once.
        BOOL report = FALSE;
        DWORD returned = 0;
        WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
        return owned;
    }
    return last_error;
}

bool udp_set_receive_timeout(UdpSocket& socket, int milliseconds) {
    const DWORD ms = static_cast<DWORD>(milliseconds);
    return setsockopt(sock(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}

uint16_t udp_local_port(const UdpSocket& socket) {
    sockaddr_storage ss{};
    int len = sizeof ss;
    if (getsockname(sock(socket), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
    return 0;
}

std::optional<std::string> udp_send_to(UdpSocket& socket, const std::string& address,
                                       std::span<const uint8_t> bytes) {
    AddrList list;
    if (auto err = resolve(address, socket_family(sock(socket)), false, list)) return err;
    const int n = sendto(sock(socket), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
                         list.head->ai_addr, static_cast<int>(list.head->ai_addrlen));
    if (n == SOCKET_ERROR) return error_text(WSAGetLastError());
    return std::nullopt;
}

UdpReceive udp_receive(UdpSocket& socket, std::span<uint8_t> buffer) {
    UdpReceive r;
    sockaddr_storage from{};
    int from_len = sizeof from;
    const int n = recvfrom(sock(socket), reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_len);
    const int code = n == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (n != SOCKET_ERROR || code == WSAEMSGSIZE) {
        // A datagram longer than the buffer arrives cut to it, as BSD sockets deliver it.
        r.kind = UdpReceive::Kind::Datagram;
        r.size = n == SOCKET_ERROR ? buffer.size() : static_cast<size_t>(n);
        r.from = numeric_address(reinterpret_cast<const sockaddr*>(&from), from_len);
        return r;
    }
    if (code == WSAETIMEDOUT || code == WSAEWOULDBLOCK || code == WSAECONNRESET || code == WSAEINTR) {
        r.kind = UdpReceive::Kind::TimedOut;
        return r;
    }
    r.kind = UdpReceive::Kind::Error;
    r.error = error_text(code);
    return r;
}

}  // namespace zarv
