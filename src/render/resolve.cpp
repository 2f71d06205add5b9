#include "render/resolve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/numbers.h"
#include "platform/window.h"
#include "render/workers.h"

namespace zarv {
namespace {

constexpr uint64_t MAX_WORKERS = 4;
// Below these sizes a thread start costs more than it saves.
constexpr uint64_t RESOLVE_SPLIT_ROWS = 256;
constexpr uint64_t DIRTY_SPLIT_ROWS = 128;
constexpr uint64_t DIM_SPLIT_PIXELS = 2000000;


// Gamma-2 resolve of window rows [row0, row1) and columns [col0, col1), both already clipped so
// that every frame pixel read and window pixel written lies inside its array.
struct ChannelSums {
    uint32_t r = 0, g = 0, b = 0;
};

inline void add_squares(ChannelSums& s, const uint32_t* sq, uint32_t v) {
    s.r += sq[(v >> 16) & 0xFF];
    s.g += sq[(v >> 8) & 0xFF];
    s.b += sq[v & 0xFF];
}

#if defined(__SSE2__)
// The k = 2 resolve of window columns [col0, col1) of one row, four window pixels at a time:
// the squares are taken and summed in 32-bit lanes (i * i is the square table's entry), the
// roots still come from the table. Columns left over go through `rest`.
uint64_t resolve_row_2_sse2(const uint32_t* a, const uint32_t* b, uint32_t* out, uint64_t col0, uint64_t col1,
                            const uint8_t* rt) {
    const __m128i zero = _mm_setzero_si128();
    alignas(16) uint32_t sums[16];
    uint64_t c = col0;
    for (; c + 4 <= col1; c += 4) {
        const uint64_t x = 2 * c;
        for (int half = 0; half < 2; ++half) {
            const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x + 4 * half));
            const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x + 4 * half));
            // Bytes to 16-bit lanes: pixels 0 and 1 (lo), 2 and 3 (hi); 255 * 255 still fits.
            __m128i alo = _mm_unpacklo_epi8(pa, zero), ahi = _mm_unpackhi_epi8(pa, zero);
            __m128i blo = _mm_unpacklo_epi8(pb, zero), bhi = _mm_unpackhi_epi8(pb, zero);
            alo = _mm_mullo_epi16(alo, alo), ahi = _mm_mullo_epi16(ahi, ahi);
            blo = _mm_mullo_epi16(blo, blo), bhi = _mm_mullo_epi16(bhi, bhi);
            // Window pixel 0 of this half: frame pixels 0 and 1 of both rows; pixel 1: 2 and 3.
            const __m128i s0 = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(alo, zero), _mm_unpackhi_epi16(alo, zero)),
                                             _mm_add_epi32(_mm_unpacklo_epi16(blo, zero), _mm_unpackhi_epi16(blo, zero)));
            const __m128i s1 = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(ahi, zero), _mm_unpackhi_epi16(ahi, zero)),
                                             _mm_add_epi32(_mm_unpacklo_epi16(bhi, zero), _mm_unpackhi_epi16(bhi, zero)));
            _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8 * half), _mm_srli_epi32(s0, 2));
            _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8 * half + 4), _mm_srli_epi32(s1, 2));
        }
        for (int i = 0; i < 4; ++i) {
            const uint32_t* m = sums + 4 * i;  // blue, green, red, top
            out[c + i] = (uint32_t{rt[m[2]]} << 16) | (uint32_t{rt[m[1]]} << 8) | rt[m[0]];
        }
    }
    return c;
}
#endif

template <uint64_t K>
void resolve_block_fixed(const uint32_t* src, uint64_t src_width, uint32_t* dst, uint64_t dst_width,
                         uint64_t row0, uint64_t row1, uint64_t col0, uint64_t col1) {
    static_assert(K == 2 || K == 3);
    const uint32_t* sq = square_table().data();
    const uint8_t* rt = sqrt_table().data();
    constexpr uint32_t n = static_cast<uint32_t>(K * K);
    for (uint64_t r = row0; r < row1; ++r) {
        const uint32_t* a = src + K * r * src_width;
        const uint32_t* b = a + src_width;
        const uint32_t* c3 = K == 3 ? b + src_width : b;
        uint32_t* out = dst + r * dst_width;
        uint64_t first = col0;
#if defined(__SSE2__)
        if constexpr (K == 2) first = resolve_row_2_sse2(a, b, out, col0, col1, rt);
#endif
        for (uint64_t c = first; c < col1; ++c) {
            const uint64_t x = K * c;
            ChannelSums s;
            add_squares(s, sq, a[x]);
            add_squares(s, sq, a[x + 1]);
            add_squares(s, sq, b[x]);
            add_squares(s, sq, b[x + 1]);
            if constexpr (K == 3) {
                add_squares(s, sq, a[x + 2]);
                add_squares(s, sq, b[x + 2]);
                add_squares(s, sq, c3[x]);
                add_squares(s, sq, c3[x + 1]);
                add_squares(s, sq, c3[x + 2]);
            }
            out[c] = (uint32_t{rt[s.r / n]} << 16) | (uint32_t{rt[s.g / n]} << 8) | rt[s.b / n];
        }
    }
}

void resolve_block_any(const uint32_t* src, uint64_t src_width, uint32_t* dst, uint64_t dst_width,
                       uint64_t k, uint64_t row0, uint64_t row1, uint64_t col0, uint64_t col1) {
    const uint32_t* sq = square_table().data();
    const uint8_t* rt = sqrt_table().data();
    const uint64_t n = k * k;
    for (uint64_t r = row0; r < row1; ++r) {
        for (uint64_t c = col0; c < col1; ++c) {
            uint64_t sr = 0, sg = 0, sb = 0;
            for (uint64_t i = 0; i < k; ++i) {
                const uint32_t* p = src + (k * r + i) * src_width + k * c;
                for (uint64_t j = 0; j < k; ++j) {
                    sr += sq[(p[j] >> 16) & 0xFF];
                    sg += sq[(p[j] >> 8) & 0xFF];
                    sb += sq[p[j] & 0xFF];
                }
            }
            dst[r * dst_width + c] =
                (uint32_t{rt[sr / n]} << 16) | (uint32_t{rt[sg / n]} << 8) | rt[sb / n];
        }
    }
}

// Clips the window area [row0, row1) x [col0, col1) to what both arrays hold, then resolves it.
void resolve_area(const uint32_t* src, uint64_t src_len, uint64_t src_width, uint32_t* dst,
                  uint64_t dst_len, uint64_t dst_width, uint64_t dst_height, uint64_t k,
                  uint64_t row0, uint64_t row1, uint64_t col0, uint64_t col1) {
    if (k < 2 || src_width == 0 || dst_width == 0) return;
    row1 = std::min({row1, dst_height, dst_len / dst_width, (src_len / src_width) / k});
    col1 = std::min({col1, dst_width, src_width / k});
    if (row0 >= row1 || col0 >= col1) return;
    switch (k) {
        case 2: resolve_block_fixed<2>(src, src_width, dst, dst_width, row0, row1, col0, col1); break;
        case 3: resolve_block_fixed<3>(src, src_width, dst, dst_width, row0, row1, col0, col1); break;
        default: resolve_block_any(src, src_width, dst, dst_width, k, row0, row1, col0, col1); break;
    }
}

// The first `count` pixels (at most what both arrays hold), copied unchanged.
void copy_pixels(const uint32_t* src, uint64_t src_len, uint32_t* dst, uint64_t dst_len, uint64_t count) {
    count = std::min({count, src_len, dst_len});
    if (count > 0) std::memcpy(dst, src, count * sizeof(uint32_t));
}

constexpr uint32_t DIM_TARGET_RB = 0x050007;
constexpr uint32_t DIM_TARGET_G = 0x000600;

// Red and blue share one multiply and green takes another; each channel's product stays below
// 1 << 16, so the lanes never carry into each other and the result is exact per channel.
inline uint32_t dim_one(uint32_t p, uint32_t keep, uint32_t target_rb, uint32_t target_g) {
    const uint32_t rb = ((p & 0xFF00FFu) * keep + target_rb) >> 8;
    const uint32_t g = ((p & 0x00FF00u) * keep + target_g) >> 8;
    return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

void dim_run(uint32_t* pixels, uint64_t count, uint32_t a) {
    const uint32_t keep = 256 - a;
    const uint32_t trb = DIM_TARGET_RB * a;
    const uint32_t tg = DIM_TARGET_G * a;
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        pixels[i] = dim_one(pixels[i], keep, trb, tg);
        pixels[i + 1] = dim_one(pixels[i + 1], keep, trb, tg);
        pixels[i + 2] = dim_one(pixels[i + 2], keep, trb, tg);
        pixels[i + 3] = dim_one(pixels[i + 3], keep, trb, tg);
    }
    for (; i < count; ++i) pixels[i] = dim_one(pixels[i], keep, trb, tg);
}

}  // namespace

const std::array<uint32_t, 256>& square_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) t[i] = i * i;
        return t;
    }();
    return table;
}

const std::array<uint8_t, 65026>& sqrt_table() {
    static const std::array<uint8_t, 65026> table = [] {
        std::array<uint8_t, 65026> t{};
        for (uint32_t x = 0; x < t.size(); ++x) {
            const double root = std::round(std::sqrt(static_cast<double>(x)));
            t[x] = static_cast<uint8_t>(std::min(root, 255.0));
        }
        return t;
    }();
    return table;
}

namespace {
std::atomic<uint64_t>& processor_override() {
    static std::atomic<uint64_t> value{0};
    return value;
}
}  // namespace

uint64_t processor_count() {
    const uint64_t forced = processor_override().load(std::memory_order_relaxed);
    return forced != 0 ? forced : std::thread::hardware_concurrency();
}

void set_processor_count_override(uint64_t processors) {
    processor_override().store(processors, std::memory_order_relaxed);
}

void run_parts(uint64_t total, uint64_t part_size, const std::function<void(uint64_t, uint64_t)>& body) {
    if (total == 0) return;
    if (part_size == 0) {
        body(0, total);
        return;
    }
    // As many workers as parts.
    const std::string failure = run_pieces_on_workers(0, total, part_size, UINT64_MAX,
                                                      [&](uint64_t begin, uint64_t end) { body(begin, end - begin); });
    if (!failure.empty()) fatal_stop(failure);
}

uint64_t thread_part_size(uint64_t total, uint64_t threshold, uint64_t processors) {
    if (processors < 2 || total < threshold || total == 0) return 0;
    const uint64_t parts = std::min(processors, MAX_WORKERS);
    return (total + parts - 1) / parts;
}

void resolve_rows(const uint32_t* src, uint64_t src_len, uint64_t src_width, uint32_t* dst,
                  uint64_t dst_len, uint64_t dst_width, uint64_t dst_height, uint64_t k,
                  uint64_t first_row, uint64_t row_count) {
    const uint64_t end = first_row + std::min(row_count, dst_height - std::min(first_row, dst_height));
    resolve_area(src, src_len, src_width, dst, dst_len, dst_width, dst_height, k, first_row, end, 0,
                 dst_width);
}

void resolve_supersampled(const uint32_t* src, uint64_t src_len, uint64_t src_width, uint32_t* dst,
                          uint64_t dst_len, uint64_t dst_width, uint64_t dst_height, uint64_t k) {
    if (k == 0) return;
    if (k == 1) {
        copy_pixels(src, src_len, dst, dst_len, dst_width * dst_height);
        return;
    }
    square_table();  // built here, before any worker can race to build it
    sqrt_table();
    const uint64_t part = thread_part_size(dst_height, RESOLVE_SPLIT_ROWS, processor_count());
    run_parts(dst_height, part, [&](uint64_t begin, uint64_t count) {
        resolve_rows(src, src_len, src_width, dst, dst_len, dst_width, dst_height, k, begin, count);
    });
}

namespace {

// A rectangle of whole rows and columns [x0, x1) x [y0, y1), already clipped to its arrays.
struct RowRect {
    uint64_t x0, y0, x1, y1;
};

// Rows are taken in chunks of this many, so that workers that get lighter rows take more.
constexpr uint64_t DIRTY_CHUNK_ROWS = 32;

// Runs span(row, x0, x1) once for every row and every run of columns that the rectangles
// cover, overlaps merged, over one split of all their rows: threads wake once per call, not
// once per rectangle, and no pixel is done twice.
void over_dirty_spans(const std::vector<RowRect>& rects, const std::function<void(uint64_t, uint64_t, uint64_t)>& span) {
    uint64_t lo = UINT64_MAX, hi = 0;
    for (const RowRect& r : rects) {
        lo = std::min(lo, r.y0);
        hi = std::max(hi, r.y1);
    }
    if (lo >= hi) return;
    const uint64_t rows = hi - lo;
    const auto chunk = [&](uint64_t y0, uint64_t y1) {
        std::vector<std::pair<uint64_t, uint64_t>> runs;
        for (uint64_t y = y0; y < y1; ++y) {
            runs.clear();
            for (const RowRect& r : rects)
                if (y >= r.y0 && y < r.y1) runs.emplace_back(r.x0, r.x1);
            std::sort(runs.begin(), runs.end());
            for (size_t i = 0; i < runs.size();) {
                uint64_t a = runs[i].first, b = runs[i].second;
                for (++i; i < runs.size() && runs[i].first <= b; ++i) b = std::max(b, runs[i].second);
                span(y, a, b);
            }
        }
    };
    const uint64_t processors = processor_count();
    if (thread_part_size(rows, DIRTY_SPLIT_ROWS, processors) == 0) {
        chunk(lo, hi);
        return;
    }
    const std::string failure =
        run_pieces_on_workers(lo, hi, DIRTY_CHUNK_ROWS, std::min(processors, MAX_WORKERS), chunk);
    if (!failure.empty()) fatal_stop(failure);
}

}  // namespace

void resolve_dirty_rects(const uint32_t* src, uint64_t src_len, uint64_t src_width, uint32_t* dst,
                         uint64_t dst_len, uint64_t dst_width, uint64_t dst_height, uint64_t k,
                         const std::vector<DirtyRect>& rects) {
    if (k == 0 || dst_width == 0 || src_width == 0) return;
    if (k >= 2) {
        square_table();
        sqrt_table();
    }
    // Window rows and columns that both arrays hold in full.
    const uint64_t rows_held = std::min({dst_height, dst_len / dst_width, (src_len / src_width) / k});
    const uint64_t cols_held = std::min(dst_width, src_width / k);
    std::vector<RowRect> clipped;
    for (const DirtyRect& rect : rects) {
        // Saturating ends, so a rectangle near the top of the u64 range cannot wrap round.
        const uint64_t x_end = rect.w > UINT64_MAX - rect.x ? UINT64_MAX : rect.x + rect.w;
        const uint64_t y_end = rect.h > UINT64_MAX - rect.y ? UINT64_MAX : rect.y + rect.h;
        const RowRect r{rect.x / k, rect.y / k, std::min(x_end / k + (x_end % k != 0), cols_held),
                        std::min(y_end / k + (y_end % k != 0), rows_held)};
        if (r.x0 < r.x1 && r.y0 < r.y1) clipped.push_back(r);
    }
    over_dirty_spans(clipped, [&](uint64_t y, uint64_t x0, uint64_t x1) {
        if (k == 1) {
            std::memcpy(dst + y * dst_width + x0, src + y * src_width + x0, (x1 - x0) * sizeof(uint32_t));
        } else {
            resolve_area(src, src_len, src_width, dst, dst_len, dst_width, dst_height, k, y, y + 1, x0, x1);
        }
    });
}

void copy_dirty_rects(const uint32_t* from, uint64_t from_len, uint32_t* to, uint64_t to_len, uint64_t width,
                      uint64_t height, const std::vector<DirtyRect>& rects) {
    if (width == 0) return;
    const uint64_t rows_held = std::min({height, from_len / width, to_len / width});
    std::vector<RowRect> clipped;
    for (const DirtyRect& rect : rects) {
        const uint64_t x_end = rect.w > UINT64_MAX - rect.x ? UINT64_MAX : rect.x + rect.w;
        const uint64_t y_end = rect.h > UINT64_MAX - rect.y ? UINT64_MAX : rect.y + rect.h;
        const RowRect r{rect.x, rect.y, std::min(x_end, width), std::min(y_end, rows_held)};
        if (r.x0 < r.x1 && r.y0 < r.y1) clipped.push_back(r);
    }
    over_dirty_spans(clipped, [&](uint64_t y, uint64_t x0, uint64_t x1) {
        std::memcpy(to + y * width + x0, from + y * width + x0, (x1 - x0) * sizeof(uint32_t));
    });
}

void dim_buffer(uint32_t* pixels, uint64_t len, double amount) {
    // More than the whole way would make the kept share negative; stop at the target colour.
    const uint32_t a = std::min(trunc_saturating<uint32_t>(amount * 256.0), 256u);
    const uint64_t part = thread_part_size(len, DIM_SPLIT_PIXELS, processor_count());
    run_parts(len, part, [&](uint64_t begin, uint64_t count) { dim_run(pixels + begin, count, a); });
}

}  // namespace zarv
