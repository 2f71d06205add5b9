/*
 * Stands in for the child processes, clocks, environment and log of an update, so it can run in a
 * test without a network or real waiting. A test fills the queues and fields of a FakeWorld and
 * passes it to fake_io, whose closures share it through a shared_ptr and take from the front of
 * those queues. What the code under test asked for gathers in calls and log, to be compared
 * afterwards. Steady time moves when that code sleeps and a download grows when it is polled, so a
 * run does not depend on the machine's speed.
 */
#pragma once
// An UpdateIo whose children, clocks and log are all in the test's hands.
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "update/update_io.h"
#include "zip_fixture.h"

namespace zarv::test {

inline CapturedRun exited(int code, std::string out = "", std::string err = "") {
    CapturedRun r;
    r.status = CapturedRun::Status::exited;
    r.exit_code = code;
    r.out = std::move(out);
    r.err = std::move(err);
    return r;
}
inline CapturedRun not_started(std::string why) {
    CapturedRun r;
    r.status = CapturedRun::Status::start_failed;
    r.error = std::move(why);
    return r;
}

// Shared by the test and the closures of fake_io, which may run on another thread. The mutex
// guards the queues, lists and clocks. It is not recursive, so take, reply and log_copy must not
// be called while it is held.
struct FakeWorld {
    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<std::string> calls;                          // "<tool> <args>" in order
    std::map<std::string, std::deque<CapturedRun>> replies;  // by tool name; empty: exit 0, no output
    // Starts at the clock's epoch, so its time_since_epoch is the total time slept.
    std::chrono::steady_clock::time_point now{};
    std::int64_t unix_now = 1700000000;
    std::map<std::string, std::string> env;
    std::function<void()> on_sleep;  // runs at every sleep of the code under test

    // A download child: writes `bytes` into the zip over `polls` looks, then exits.
    struct Download {
        std::optional<std::string> start_error;
        std::string bytes;
        // Looks that report running before the one that reports the exit: 2 gives running,
        // running, exited.
        int polls = 2;
        int exit_code = 0;
        std::optional<std::string> poll_error;
        std::uint64_t sparse_size = 0;  // when set, the finished file is stretched to it with a hole
    };
    std::map<std::string, std::deque<Download>> downloads;  // by tool name
    std::deque<CapturedRun> unpacks;                        // empty: unpack for real, exit 0
    std::vector<std::uint64_t> curl_download_limits;        // the most each curl download may write
    std::optional<std::string> updater_error;

    void reply(const std::string& tool, CapturedRun r) {
        std::lock_guard lock(mutex);
        replies[tool].push_back(std::move(r));
    }
    // Records the call first, so it shows up even when no reply was queued. An empty queue answers
    // exit 0 with no output, which means a test has to queue a reply for a tool whose output
    // matters.
    CapturedRun take(const std::string& tool, const std::string& args) {
        std::lock_guard lock(mutex);
        calls.push_back(tool + " " + args);
        auto& q = replies[tool];
        if (q.empty()) return exited(0);
        CapturedRun r = std::move(q.front());
        q.pop_front();
        return r;
    }
    std::vector<std::string> log_copy() {
        std::lock_guard lock(mutex);
        return log;
    }
};

inline UpdateIo fake_io(std::shared_ptr<FakeWorld> w) {
    UpdateIo io;
    io.fetch_curl = [w](const std::string& url) { return w->take("fetch_curl", url); };
    io.fetch_powershell = [w](const std::string& url) { return w->take("fetch_powershell", url); };
    io.probe_size = [w](const std::string& url) { return w->take("probe_size", url); };
    io.log = [w](const std::string& m) {
        std::lock_guard lock(w->mutex);
        w->log.push_back(m);
    };
    io.unix_now = [w] {
        std::lock_guard lock(w->mutex);
        return w->unix_now;
    };
    io.steady_now = [w] {
        std::lock_guard lock(w->mutex);
        return w->now;
    };
    io.sleep = [w](std::chrono::milliseconds ms) {
        {
            std::lock_guard lock(w->mutex);
            w->now += ms;
        }
        // Runs after the lock is released, so the hook may use the world's locking methods itself.
        if (w->on_sleep) w->on_sleep();
    };
    // Makes the launcher for one tool; the name is both the key into downloads and the word
    // written to calls.
    auto download = [w](const std::string& tool) {
        return [w, tool](const std::string& url, const std::string& zip) {
            // The reply is dropped, since the outcome comes from downloads. The call stands
            // outside the lock below because take locks the same mutex.
            w->take(tool, url + " -> " + zip);
            // With nothing queued this default stays: no bytes, two running looks, then exit 0.
            FakeWorld::Download d;
            {
                std::lock_guard lock(w->mutex);
                auto& q = w->downloads[tool];
                if (!q.empty()) {
                    d = q.front();
                    q.pop_front();
                }
            }
            ChildLaunch launch;
            launch.start_error = d.start_error;
            // Held by pointer so that copies of the poll closure go on counting the same looks.
            auto looks = std::make_shared<int>(0);
            launch.poll = [d, zip, looks]() {
                ChildPoll c;
                if (d.poll_error) {
                    c.status = ChildPoll::Status::failed;
                    c.error = *d.poll_error;
                    return c;
                }
                ++*looks;
                // The file grows by an equal share per look: 3000 bytes with polls 2 show 1000,
                // then 2000, and the whole 3000 at the look that reports the exit.
                const size_t upto =
                    *looks > d.polls ? d.bytes.size() : d.bytes.size() * size_t(*looks) / size_t(d.polls + 1);
                // The temporary stream closes at the end of the statement, so the bytes are
                // written out before the resize below and before the caller measures the file.
                std::ofstream(path_from_utf8(zip), std::ios::binary | std::ios::trunc) << d.bytes.substr(0, upto);
                if (*looks > d.polls && d.sparse_size) std::filesystem::resize_file(path_from_utf8(zip), d.sparse_size);
                c.status = *looks > d.polls ? ChildPoll::Status::exited : ChildPoll::Status::running;
                c.exit_code = d.exit_code;
                return c;
            };
            // Leaves a trace in calls, which tells a child that was ended from one that exited by
            // itself.
            launch.end = [w, tool] {
                std::lock_guard lock(w->mutex);
                w->calls.push_back("end " + tool);
            };
            return launch;
        };
    };
    io.download_curl = [w, curl = download("download_curl")](const std::string& url, const std::string& zip,
                                                           std::uint64_t max_bytes) {
        {
            std::lock_guard lock(w->mutex);
            // The limit is noted, not enforced: the fake child writes its bytes whatever the limit
            // is.
            w->curl_download_limits.push_back(max_bytes);
        }
        return curl(url, zip);
    };
    io.download_powershell = download("download_powershell");
    io.unpack = [w](const std::string& zip, const std::string& dest) {
        w->take("unpack", zip + " -> " + dest);
        CapturedRun r = exited(0);
        {
            std::lock_guard lock(w->mutex);
            // A queued result replaces the unpacking, so nothing is written to dest whatever its
            // exit code says.
            if (!w->unpacks.empty()) {
                r = w->unpacks.front();
                w->unpacks.pop_front();
                return r;
            }
        }
        std::ifstream in(path_from_utf8(zip), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        r.exit_code = unpack_stored_zip(bytes, path_from_utf8(dest)) ? 0 : 1;
        return r;
    };
    io.start_updater = [w](const std::string& script, const std::string& new_exe, const std::string& target,
                           std::uint32_t pid) -> std::optional<std::string> {
        // Must finish before the lock on the next line, or the thread would wait for itself.
        w->take("start_updater", script + " | " + new_exe + " | " + target + " | " + std::to_string(pid));
        std::lock_guard lock(w->mutex);
        return w->updater_error;
    };
    io.env = [w](const char* name) -> std::optional<std::string> {
        std::lock_guard lock(w->mutex);
        auto it = w->env.find(name);
        if (it == w->env.end()) return std::nullopt;
        return it->second;
    };
    // A build with an update service; the checks never leave the fakes.
    io.builtin_manifest_url = "https://updates.zarv-gauges.invalid/zarv-gauges-version.json";
    return io;
}

}  // namespace zarv::test
