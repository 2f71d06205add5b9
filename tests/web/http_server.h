#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 and an ephemeral port for the request tests: it answers every
// request with one canned reply and keeps what it received. Each connection is bounded in time.
// POSIX sockets only; the tests that need it skip on Windows, where no curl runs under wine.
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarv::test {

struct HttpRequest {
    std::string method, target, headers, body;
};

class HttpServer {
public:
    explicit HttpServer(std::string reply_body, int status = 200) : reply_(std::move(reply_body)), status_(status) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }

    // Replies go out `bytes` at a time with a pause between, like a slow network (an endless one
    // pauses after every 64 KiB).
    void pace(size_t bytes, std::chrono::milliseconds pause) {
        pace_bytes_ = bytes;
        pace_pause_ = pause;
    }

    // Replies wait until `ready` holds (checked every 50 ms, at most `most`), so that a test can
    // choose when its client hears back.
    void hold(std::function<bool()> ready, std::chrono::milliseconds most) {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = std::move(ready);
        hold_most_ = most;
    }

    // Replies carry no length and a body that never ends: the client has to stop reading.
    void endless() { endless_ = true; }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<HttpRequest> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            timeval tv{5, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            handle(c);
            close(c);
        }
    }

    void handle(int c) {
        std::string in;
        char buf[8192];
        size_t head_end = std::string::npos;
        while (head_end == std::string::npos) {
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
            head_end = in.find("\r\n\r\n");
        }
        HttpRequest r;
        const std::string head = in.substr(0, head_end);
        const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        r.method = head.substr(0, sp1);
        r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        r.headers = head.substr(head.find("\r\n") + 2);
        size_t length = 0;
        std::string lower = r.headers;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (const size_t at = lower.find("content-length:"); at != std::string::npos)
            length = std::stoul(lower.substr(at + 15));
        r.body = in.substr(head_end + 4);
        while (r.body.size() < length) {
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            r.body.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(r);
        }
        wait_until_ready();
        if (endless_) {
            const std::string head = "HTTP/1.1 200 X\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"notes\":\"";
            if (send(c, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
            const std::string fill(65536, 'x');
            while (!stop_ && send(c, fill.data(), fill.size(), MSG_NOSIGNAL) >= 0) {
                if (pace_bytes_) std::this_thread::sleep_for(pace_pause_.load());
            }
            return;
        }
        const std::string out = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(reply_.size()) + "\r\nConnection: close\r\n\r\n" + reply_;
        const size_t step = pace_bytes_ ? pace_bytes_.load() : out.size();
        for (size_t at = 0; at < out.size() && !stop_; at += step) {
            if (send(c, out.data() + at, std::min(step, out.size() - at), MSG_NOSIGNAL) < 0) return;
            if (pace_bytes_) std::this_thread::sleep_for(pace_pause_.load());
        }
    }

    void wait_until_ready() {
        std::function<bool()> ready;
        std::chrono::milliseconds most{0};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready = ready_;
            most = hold_most_;
        }
        if (!ready) return;
        const auto until = std::chrono::steady_clock::now() + most;
        while (!stop_ && !ready() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::string reply_;
    int status_;
    std::function<bool()> ready_;
    std::chrono::milliseconds hold_most_{0};
    std::atomic<bool> endless_{false};
    std::atomic<size_t> pace_bytes_{0};
    std::atomic<std::chrono::milliseconds> pace_pause_{std::chrono::milliseconds(0)};
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

}  // namespace zarv::test
#endif
