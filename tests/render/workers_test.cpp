#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "render/workers.h"

namespace zarv {
namespace {

// Every task runs exactly once, never on the caller, on no more threads than asked for.
TEST(Workers, EachTaskOnceOnAtMostTheWorkersAskedFor) {
    struct Case {
        uint64_t tasks, workers;
    };
    const Case cases[] = {{1, 1}, {7, 3}, {64, 4}, {3, 9}, {100, 1}, {5, 0}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> runs(c.tasks);
        std::mutex m;
        std::set<std::thread::id> threads;
        const std::string failure = run_on_workers(c.tasks, c.workers, [&](uint64_t i) {
            runs[i].fetch_add(1);
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(failure, "");
        for (uint64_t i = 0; i < c.tasks; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        EXPECT_LE(threads.size(), std::max<uint64_t>(c.workers, 1));
    }
}

// The pieces of a range cover each item once: whole pieces from its start, the last one shorter,
// on no more threads than asked for. Ranges that end near 2^64 must not wrap.
TEST(Workers, PiecesCoverTheRangeOnce) {
    struct Case {
        uint64_t first, last, piece, workers;
    };
    const Case cases[] = {
        {0, 1, 1, 1}, {0, 10, 3, 2}, {5, 37, 32, 4}, {5, 69, 32, 4}, {0, 1080, 128, 4},
        {3, 3, 4, 4}, {9, 4, 2, 2}, {0, 7, 100, 2},
        {UINT64_MAX - 10, UINT64_MAX, 4, 3}, {0, UINT64_MAX, uint64_t{1} << 63, 2},
    };
    for (const Case& c : cases) {
        std::mutex m;
        std::vector<std::pair<uint64_t, uint64_t>> pieces;
        std::set<std::thread::id> threads;
        const std::string failure =
            run_pieces_on_workers(c.first, c.last, c.piece, c.workers, [&](uint64_t begin, uint64_t end) {
                std::lock_guard<std::mutex> lock(m);
                pieces.emplace_back(begin, end);
                threads.insert(std::this_thread::get_id());
            });
        EXPECT_EQ(failure, "");
        std::sort(pieces.begin(), pieces.end());
        uint64_t at = c.first;
        for (const auto& [begin, end] : pieces) {
            EXPECT_EQ(begin, at) << c.first << ".." << c.last;
            EXPECT_TRUE(end - begin == c.piece || end == c.last) << begin << ".." << end;
            EXPECT_GT(end, begin);
            at = end;
        }
        EXPECT_EQ(at, std::max(c.first, c.last));
        EXPECT_LE(threads.size(), c.workers);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }
}

// A task that splits its own work runs the parts itself, in order; a throwing task is reported
// while the others still run.
TEST(Workers, NestedCallsAndFailures) {
    std::vector<int> order;
    const std::string nested = run_on_workers(1, 1, [&](uint64_t) {
        const std::thread::id self = std::this_thread::get_id();
        run_on_workers(4, 4, [&](uint64_t i) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            order.push_back(static_cast<int>(i));
        });
    });
    EXPECT_EQ(nested, "");
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

    std::atomic<int> ran{0};
    const std::string failure = run_on_workers(8, 4, [&](uint64_t i) {
        ran.fetch_add(1);
        if (i == 5) throw std::runtime_error("band 5");
    });
    EXPECT_EQ(failure, "render worker failed: band 5");
    EXPECT_EQ(ran.load(), 8);
    EXPECT_EQ(run_on_workers(2, 2, [](uint64_t) {}), "");  // the pool goes on working
}

// Calls from several threads at once take turns; none loses a task.
TEST(Workers, CallersTakeTurns) {
    std::atomic<uint64_t> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
                EXPECT_EQ(run_on_workers(6, 3, [&](uint64_t) { total.fetch_add(1); }), "");
        });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(total.load(), 4u * 200u * 6u);
}

}  // namespace
}  // namespace zarv
