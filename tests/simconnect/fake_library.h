#pragma once
// The test's side of our own SimConnect library: its path as the link must see it, its control
// functions, its call log and small helpers for timing and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"
#include "fake_records.h"
#include "platform/dynlib.h"
#include "simconnect/simconnect.h"

namespace zarv::testing {

// Under wine the test is a Windows program: a Unix path is reachable through drive Z.
inline std::string native_path(std::string p) {
#if defined(_WIN32)
    // For example /tmp/a.dll becomes Z:\tmp\a.dll. A path without a leading slash gets no drive
    // and just has its slashes turned.
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
#endif
    return p;
}

inline std::string fake_path() { return native_path(FAKE_SIMCONNECT_PATH); }
inline std::string fake_partial_path() { return native_path(FAKE_SIMCONNECT_PARTIAL_PATH); }

using test::set_env;
using test::unset_env;

// The pointers are null until fake() has bound them, so a default-made object must not be called.
struct FakeControl {
    void (*reset)() = nullptr;
    void (*set_open_result)(std::int32_t) = nullptr;
    void (*set_auto_open)(int) = nullptr;
    void (*set_dispatch_failing)(int) = nullptr;
    void (*set_streaming)(int) = nullptr;
    void (*set_value)(const char*, double) = nullptr;
    void (*remove_value)(const char*) = nullptr;
    void (*clear_values)() = nullptr;
    void (*refuse_definition)(const char*) = nullptr;
    void (*queue_record)(const void*, std::uint32_t) = nullptr;
    void (*refuse_client_data_name)(const char*) = nullptr;
    void (*set_client_data_result)(std::int32_t) = nullptr;
    double (*call_ms)(std::uint32_t) = nullptr;
    std::uint32_t (*log)(char*, std::uint32_t) = nullptr;
    std::uint64_t (*dispatch_calls)() = nullptr;

    std::vector<std::string> calls() const {
        // The first call passes no buffer and just asks for the length. The second gets one more
        // byte for the terminator, which the resize then drops.
        const std::uint32_t n = log(nullptr, 0);
        std::string buf(n + 1, '\0');
        log(buf.data(), n + 1);
        buf.resize(n);
        std::vector<std::string> out;
        std::istringstream in(buf);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The calls whose line starts with `prefix`.
    std::vector<std::string> calls_starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls()) {
            // Searching backwards from position 0 can match at the start alone, which makes this a
            // prefix test.
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        }
        return out;
    }

    void queue(const std::vector<unsigned char>& r) const { queue_record(r.data(), static_cast<std::uint32_t>(r.size())); }
};

template <typename F>
void bind(DynLib lib, const char* name, F& fn) {
    // The cast takes the signature from the field and nothing verifies it, so the types in
    // FakeControl must match the library's exported functions.
    fn = reinterpret_cast<F>(dynlib_symbol(lib, name));
    // A failed assertion leaves bind but not its caller, so the remaining names are still tried
    // and every missing one is reported.
    ASSERT_NE(fn, nullptr) << name;
}

// The same library the link loads through ZARV_SIMCONNECT_DLL: one copy in the process.
inline const FakeControl& fake() {
    static const FakeControl control = [] {
        FakeControl c;
        const std::optional<DynLib> lib = dynlib_load(fake_path()).lib;
        EXPECT_TRUE(lib.has_value()) << fake_path();
        if (!lib) return c;
        bind(*lib, "fake_reset", c.reset);
        bind(*lib, "fake_set_open_result", c.set_open_result);
        bind(*lib, "fake_set_auto_open", c.set_auto_open);
        bind(*lib, "fake_set_dispatch_failing", c.set_dispatch_failing);
        bind(*lib, "fake_set_streaming", c.set_streaming);
        bind(*lib, "fake_set_value", c.set_value);
        bind(*lib, "fake_remove_value", c.remove_value);
        bind(*lib, "fake_clear_values", c.clear_values);
        bind(*lib, "fake_refuse_definition", c.refuse_definition);
        bind(*lib, "fake_queue_record", c.queue_record);
        bind(*lib, "fake_refuse_client_data_name", c.refuse_client_data_name);
        bind(*lib, "fake_set_client_data_result", c.set_client_data_result);
        bind(*lib, "fake_call_ms", c.call_ms);
        bind(*lib, "fake_log", c.log);
        bind(*lib, "fake_dispatch_calls", c.dispatch_calls);
        return c;
    }();
    return control;
}

// Waits short enough for a quick test, long enough for a slow emulated run.
inline SimConnectTimings quick_timings() {
    using std::chrono::milliseconds;
    SimConnectTimings t;
    t.not_found_retry = milliseconds(20);
    t.reconnect_wait = milliseconds(20);
    t.open_timeout = milliseconds(3000);
    t.open_poll = milliseconds(5);
    t.first_data_timeout = milliseconds(3000);
    t.data_timeout = milliseconds(3000);
    t.iteration_sleep = milliseconds(2);
    return t;
}

inline SimConnectLinkConfig fake_config(SimConnectTimings t = quick_timings()) {
    SimConnectLinkConfig c;
    c.timings = t;
    // The sole candidate is the fake, so the list offers the link no installed SimConnect.
    c.candidates = [] { return std::vector<std::string>{fake_path()}; };
    return c;
}

// Polls until `done` holds; false after `limit`.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look after the deadline catches a condition that came true during the final sleep.
    return done();
}

// Runs passes of the link on a thread of its own; joined when the runner goes.
class PassRunner {
public:
    PassRunner(SimConnectShared& state, SimConnectLinkConfig config, int passes = 1)
        : thread_([&state, config = std::move(config), passes] {
              for (int i = 0; i < passes; ++i) simconnect_link_pass(state, config);
          }) {}
    ~PassRunner() { join(); }
    void join() {
        // The check allows an explicit join before the destructor's own, since joining a finished
        // std::thread twice throws.
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

template <typename T>
T read(SimConnectShared& s, T SimConnectShared::*field) {
    // The field is copied out while the lock is held, so the caller gets a consistent value and
    // must not already hold the mutex.
    std::lock_guard lock(s.mutex);
    return s.*field;
}

}  // namespace zarv::testing
