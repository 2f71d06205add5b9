#include "render/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace zarv {
namespace {

// Set on pool threads only; a plain bool, so no destructor runs when a thread would end.
thread_local bool ON_POOL_THREAD = false;

struct Pool {
    std::mutex calls;  // one call at a time owns the pool

    std::mutex m;
    std::condition_variable wake;
    std::condition_variable done;
    uint64_t started = 0;
    uint64_t generation = 0;  // counts calls; a thread works once per generation
    const std::function<void(uint64_t)>* task = nullptr;
    uint64_t tasks = 0;
    uint64_t workers = 0;  // threads 0 .. workers - 1 take part in this generation
    uint64_t finished = 0;
    std::string failure;
    std::atomic<uint64_t> next{0};
};

// Never destroyed: its threads wait on it until the process ends.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

void pool_thread(Pool& p, uint64_t index) {
    ON_POOL_THREAD = true;
    uint64_t seen = 0;
    {
        std::lock_guard<std::mutex> lock(p.m);
        seen = p.generation;  // a thread started for a call joins that call's generation below
        if (seen > 0) --seen;
    }
    for (;;) {
        std::unique_lock<std::mutex> lock(p.m);
        p.wake.wait(lock, [&] { return p.generation != seen; });
        seen = p.generation;
        if (index >= p.workers) continue;
        const std::function<void(uint64_t)>& task = *p.task;
        const uint64_t tasks = p.tasks;
        lock.unlock();
        std::string failure;
        for (;;) {
            const uint64_t i = p.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= tasks) break;
            try {
                task(i);
            } catch (const std::exception& e) {
                if (failure.empty()) failure = std::string("render worker failed: ") + e.what();
            } catch (...) {
                if (failure.empty()) failure = "render worker failed";
            }
        }
        lock.lock();
        if (!failure.empty() && p.failure.empty()) p.failure = std::move(failure);
        if (++p.finished == p.workers) p.done.notify_one();
    }
}

}  // namespace

std::string run_on_workers(uint64_t tasks, uint64_t workers, const std::function<void(uint64_t)>& task) {
    if (tasks == 0) return {};
    if (ON_POOL_THREAD) {
        // A task that splits its own work: the pool is busy with the call it belongs to.
        for (uint64_t i = 0; i < tasks; ++i) task(i);
        return {};
    }
    if (workers == 0) workers = 1;
    if (workers > tasks) workers = tasks;
    Pool& p = pool();
    std::lock_guard<std::mutex> call(p.calls);
    std::unique_lock<std::mutex> lock(p.m);
    while (p.started < workers) {
        try {
            std::thread(pool_thread, std::ref(p), p.started).detach();
        } catch (const std::system_error& e) {
            return std::string("cannot start a render thread: ") + e.what();
        }
        ++p.started;
    }
    p.task = &task;
    p.tasks = tasks;
    p.workers = workers;
    p.finished = 0;
    p.failure.clear();
    p.next.store(0, std::memory_order_relaxed);
    ++p.generation;
    p.wake.notify_all();
    p.done.wait(lock, [&] { return p.finished == p.workers; });
    p.task = nullptr;
    return std::move(p.failure);
}

std::string run_pieces_on_workers(uint64_t first, uint64_t last, uint64_t piece, uint64_t workers,
                                  const std::function<void(uint64_t, uint64_t)>& body) {
    if (first >= last) return {};
    const uint64_t total = last - first;
    const uint64_t pieces = total / piece + (total % piece != 0);
    return run_on_workers(pieces, workers, [&](uint64_t i) {
        const uint64_t begin = first + i * piece;
        body(begin, begin + std::min(piece, last - begin));
    });
}

}  // namespace zarv
