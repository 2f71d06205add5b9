#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/resolve.h"

namespace zarv {
namespace {

using Pixels = std::vector<uint32_t>;

Pixels random_frame(uint64_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    Pixels p(count);
    for (uint32_t& v : p) v = gen() & 0xFFFFFF;
    return p;
}

// Resolves one k x k block given row by row.
uint32_t resolve_block(const Pixels& block, uint64_t k) {
    uint32_t out = 0xDEADBEEF;
    resolve_supersampled(block.data(), block.size(), k, &out, 1, 1, 1, k);
    return out;
}

TEST(Resolve, GammaTwoBlocks) {
    struct Case { Pixels block; uint64_t k; uint32_t expected; };
    const Case cases[] = {
        {{0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}, 2, 0xB4B4B4},  // mean square 32512, not 0x7F7F7F
        {{0xFF0000, 0x00FF00, 0x0000FF, 0x000000}, 2, 0x7F7F7F},  // 65025 / 4 = 16256, root 127.499
        {{0x0A0A0A, 0x0A0A0A, 0x0A0A0A, 0x0A0A0A, 0x0A0A0A, 0x0A0A0A, 0x0A0A0A, 0x0A0A0A, 0x000000},
         3, 0x090909},  // 800 / 9 truncates to 88, root 9.38
        {{0xFF102030, 0x102030, 0x102030, 0x102030}, 2, 0x102030},  // top byte dropped
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_block(c.block, c.k), c.expected) << std::hex << c.expected;
}

TEST(Resolve, UniformBlocksKeepTheirColourForEveryLevel) {
    for (uint64_t k : {2, 3, 4}) {
        // One window row of 256 pixels, pixel v a uniform block of level v in all channels
        // (and v, 255 - v, v / 2 per channel to catch channel mix-ups).
        const uint64_t w = 256;
        Pixels frame(w * k * k);
        for (uint64_t y = 0; y < k; ++y)
            for (uint64_t x = 0; x < w * k; ++x) {
                const uint32_t v = static_cast<uint32_t>(x / k);
                frame[y * w * k + x] = (v << 16) | ((255 - v) << 8) | (v / 2);
            }
        Pixels window(w, 0xDEADBEEF);
        resolve_supersampled(frame.data(), frame.size(), w * k, window.data(), window.size(), w, 1, k);
        for (uint32_t v = 0; v < 256; ++v)
            ASSERT_EQ(window[v], (v << 16) | ((255 - v) << 8) | (v / 2)) << "k " << k << " level " << v;
    }
}

TEST(Resolve, TablesMatchTheirDefinition) {
    const auto& sq = square_table();
    const auto& rt = sqrt_table();
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(sq[i], i * i);
    for (uint32_t x = 0; x < rt.size(); ++x)
        ASSERT_EQ(rt[x], static_cast<uint32_t>(std::lround(std::sqrt(x)))) << x;
}

TEST(Resolve, FactorOneCopies) {
    const uint64_t w = 7, h = 5;
    const Pixels frame = random_frame(w * h, 1);
    Pixels whole(w * h, 0);
    resolve_supersampled(frame.data(), frame.size(), w, whole.data(), whole.size(), w, h, 1);
    EXPECT_EQ(whole, frame);

    // Rectangles are copied row by row and cut at the window's edges.
    Pixels part(w * h, 0);
    resolve_dirty_rects(frame.data(), frame.size(), w, part.data(), part.size(), w, h, 1,
                        {{1, 1, 2, 2}, {5, 3, 10, 10}});
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const bool inside = (x >= 1 && x < 3 && y >= 1 && y < 3) || (x >= 5 && y >= 3);
            EXPECT_EQ(part[y * w + x], inside ? frame[y * w + x] : 0u) << x << "," << y;
        }
}

TEST(Resolve, DirtyRectsRoundOutwardsAndClip) {
    const uint64_t w = 4, h = 4, k = 2;
    const Pixels frame = random_frame(w * k * h * k, 2);
    Pixels full(w * h);
    resolve_supersampled(frame.data(), frame.size(), w * k, full.data(), full.size(), w, h, k);

    struct Case { DirtyRect rect; uint64_t x0, y0, x1, y1; };  // expected window area, half-open
    const Case cases[] = {
        {{3, 3, 2, 2}, 1, 1, 3, 3},   // straddles four blocks
        {{2, 2, 2, 2}, 1, 1, 2, 2},   // exactly one block
        {{6, 0, 100, 1}, 3, 0, 4, 1},  // runs past the right edge
        {{8, 0, 4, 4}, 0, 0, 0, 0},    // wholly right of the window
        {{0, 8, 4, 4}, 0, 0, 0, 0},    // wholly below it
        {{2, 2, 0, 5}, 0, 0, 0, 0},    // no width
        {{UINT64_MAX - 1, 0, 5, 2}, 0, 0, 0, 0},  // end would wrap round
    };
    for (const Case& c : cases) {
        Pixels window(w * h, 0xDEADBEEF);
        resolve_dirty_rects(frame.data(), frame.size(), w * k, window.data(), window.size(), w, h, k, {c.rect});
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t x = 0; x < w; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                EXPECT_EQ(window[y * w + x], inside ? full[y * w + x] : 0xDEADBEEF)
                    << "rect " << c.rect.x << "," << c.rect.y << " at " << x << "," << y;
            }
    }
}

TEST(Resolve, ShortArraysAreNotOverrun) {
    const uint64_t w = 4, h = 4, k = 2;
    // The frame holds only five of its eight rows: window rows 0 and 1 can be resolved.
    const Pixels frame = random_frame(w * k * 5, 3);
    Pixels window(w * h + 2, 0xDEADBEEF);
    resolve_supersampled(frame.data(), frame.size(), w * k, window.data(), w * h, w, h, k);
    for (uint64_t i = 0; i < window.size(); ++i) {
        if (i < 2 * w) EXPECT_NE(window[i], 0xDEADBEEF) << i;
        else EXPECT_EQ(window[i], 0xDEADBEEF) << i;
    }
    // A window array shorter than W x H: only its whole rows are written.
    Pixels small(w * 2 + 1, 0xDEADBEEF);
    const Pixels big_frame = random_frame(w * k * h * k, 4);
    resolve_dirty_rects(big_frame.data(), big_frame.size(), w * k, small.data(), small.size(), w, h, k,
                        {{0, 0, w * k, h * k}});
    EXPECT_EQ(small[w * 2], 0xDEADBEEF);
    EXPECT_NE(small[w * 2 - 1], 0xDEADBEEF);
}

TEST(Resolve, ThreadSplits) {
    struct Case { uint64_t total, threshold, processors, part; };
    const Case cases[] = {
        {255, 256, 4, 0},    // a window 255 rows high stays on the calling thread
        {256, 256, 4, 64},   // 256 rows on four processors: four parts of 64
        {256, 256, 1, 0},    // one processor never splits
        {256, 256, 0, 0},    // an unknown count counts as one
        {900, 256, 16, 225},  // never more than four parts
        {900, 256, 3, 300},
        {901, 256, 4, 226},  // the last part shorter
        {127, 128, 8, 0},
        {128, 128, 2, 64},
        {1999999, 2000000, 4, 0},
        {2000001, 2000000, 4, 500001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thread_part_size(c.total, c.threshold, c.processors), c.part)
            << c.total << " " << c.threshold << " " << c.processors;
}

// Whichever split the machine takes, the result must be the one the calling thread alone gives.
TEST(Resolve, ThreadedAndSingleThreadedAgree) {
    for (uint64_t k : {2, 3}) {
        const uint64_t w = 301, h = 299;  // above the split thresholds, uneven parts
        const Pixels frame = random_frame(w * k * h * k, static_cast<uint32_t>(k));
        Pixels single(w * h, 0), threaded(w * h, 1), dirty(w * h, 2);
        resolve_rows(frame.data(), frame.size(), w * k, single.data(), single.size(), w, h, k, 0, h);
        resolve_supersampled(frame.data(), frame.size(), w * k, threaded.data(), threaded.size(), w, h, k);
        EXPECT_EQ(threaded, single) << k;
        resolve_dirty_rects(frame.data(), frame.size(), w * k, dirty.data(), dirty.size(), w, h, k,
                            {{0, 0, w * k, h * k}});
        EXPECT_EQ(dirty, single) << k;
    }
}

// Many overlapping rectangles, as the panel's moving parts give, over a frame tall enough to be
// split: inside their union the window is the full resolve (or the frame, at k = 1), outside it
// keeps its old pixels; one thread and four give the same. The restore copies the same union.
TEST(Resolve, OverlappingDirtyRectsOverOneSplit) {
    const uint64_t w = 203, h = 307;
    const std::vector<DirtyRect> frame_rects[] = {
        {{10, 10, 90, 300}, {50, 40, 100, 30}, {60, 20, 20, 500}, {0, 290, 400, 10}, {5, 5, 1, 1}},
        {{100, 0, 2, 2}},
        {},
    };
    for (uint64_t k : {1, 2, 3}) {
        const Pixels frame = random_frame(w * k * h * k, static_cast<uint32_t>(10 + k));
        Pixels full(w * h);
        resolve_supersampled(frame.data(), frame.size(), w * k, full.data(), full.size(), w, h, k);
        for (const auto& base_rects : frame_rects) {
            std::vector<DirtyRect> rects;
            for (const DirtyRect& r : base_rects) rects.push_back({r.x * k, r.y * k, r.w * k, r.h * k});
            std::vector<uint8_t> inside(w * h, 0);
            for (const DirtyRect& r : base_rects)
                for (uint64_t y = r.y; y < std::min(r.y + r.h, h); ++y)
                    for (uint64_t x = r.x; x < std::min(r.x + r.w, w); ++x) inside[y * w + x] = 1;
            for (uint64_t processors : {1, 4}) {
                set_processor_count_override(processors);
                Pixels window(w * h, 0xDEADBEEF);
                resolve_dirty_rects(frame.data(), frame.size(), w * k, window.data(), window.size(), w, h, k, rects);
                Pixels restored(w * k * h * k, 0xDEADBEEF);
                copy_dirty_rects(frame.data(), frame.size(), restored.data(), restored.size(), w * k, h * k, rects);
                set_processor_count_override(0);
                for (uint64_t i = 0; i < w * h; ++i)
                    ASSERT_EQ(window[i], inside[i] ? full[i] : 0xDEADBEEF)
                        << "k " << k << " processors " << processors << " pixel " << i;
                for (uint64_t y = 0; y < h * k; ++y)
                    for (uint64_t x = 0; x < w * k; ++x) {
                        const uint64_t i = y * w * k + x;
                        ASSERT_EQ(restored[i], inside[(y / k) * w + x / k] ? frame[i] : 0xDEADBEEF)
                            << "k " << k << " processors " << processors << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST(Dim, Amounts) {
    struct Case { double amount; uint32_t before, after; };
    const Case cases[] = {
        {0.0, 0xFF123456, 0x123456},  // unchanged but for the top byte
        {1.0, 0xFFFFFF, 0x050607},
        {1.0, 0x000000, 0x050607},
        {0.62, 0xFFFFFF, 0x646565},  // a = 158: red (5 * 158 + 255 * 98) >> 8 = 100
        {0.62, 0x000000, 0x030304},
        {2.0, 0xABCDEF, 0x050607},   // beyond the whole way stops at the target
        {-1.0, 0xABCDEF, 0xABCDEF},
        {std::nan(""), 0xABCDEF, 0xABCDEF},
    };
    for (const Case& c : cases) {
        Pixels p(7, c.before);  // not a multiple of four: the tail is dimmed too
        dim_buffer(p.data(), p.size(), c.amount);
        for (uint32_t v : p) EXPECT_EQ(v, c.after) << c.amount << " " << std::hex << c.before;
    }
}

TEST(Dim, LargeBufferMatchesSmallRuns) {
    const uint64_t len = 2000003;
    const Pixels original = random_frame(len, 9);
    Pixels whole = original, pieces = original;
    dim_buffer(whole.data(), whole.size(), 0.62);
    for (uint64_t i = 0; i < len; i += 1000) dim_buffer(pieces.data() + i, std::min<uint64_t>(1000, len - i), 0.62);
    EXPECT_EQ(whole, pieces);
}

}  // namespace
}  // namespace zarv
