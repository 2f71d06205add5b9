#include "render/resolve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/window.h"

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
        for (uint64_t c = col0; c < col1; ++c) {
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

void run_parts(uint64_t total, uint64_t part_size, bool single_on_worker,
               const std::function<void(uint64_t, uint64_t)>& body) {
    if (total == 0) return;
    if (part_size == 0 && !single_on_worker) {
        body(0, total);
        return;
    }
    if (part_size == 0) part_size = total;
    std::vector<std::thread> workers;
    bool start_failed = false;
    for (uint64_t begin = 0; begin < total; begin += part_size) {
        const uint64_t count = std::min(part_size, total - begin);
        try {
            workers.emplace_back([&body, begin, count] { body(begin, count); });
        } catch (const std::system_error&) {
            start_failed = true;
            break;
        }
    }
    for (std::thread& w : workers) w.join();
    if (start_failed) {
        fatal_stop("render worker thread could not be started");
    }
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
    run_parts(dst_height, part, false, [&](uint64_t begin, uint64_t count) {
        resolve_rows(src, src_len, src_width, dst, dst_len, dst_width, dst_height, k, begin, count);
    });
}

void resolve_dirty_rects(const uint32_t* src, uint64_t src_len, uint64_t src_width, uint32_t* dst,
                         uint64_t dst_len, uint64_t dst_width, uint64_t dst_height, uint64_t k,
                         const std::vector<DirtyRect>& rects) {
    if (k == 0 || dst_width == 0) return;
    if (k >= 2) {
        square_table();
        sqrt_table();
    }
    const uint64_t processors = processor_count();
    for (const DirtyRect& rect : rects) {
        // Saturating ends, so a rectangle near the top of the u64 range cannot wrap round.
        const uint64_t x_end = rect.w > UINT64_MAX - rect.x ? UINT64_MAX : rect.x + rect.w;
        const uint64_t y_end = rect.h > UINT64_MAX - rect.y ? UINT64_MAX : rect.y + rect.h;
        if (k == 1) {
            const uint64_t x1 = std::min(x_end, dst_width);
            const uint64_t y1 = std::min(y_end, dst_height);
            for (uint64_t y = rect.y; y < y1 && rect.x < x1; ++y) {
                const uint64_t d = y * dst_width + rect.x;
                const uint64_t s = y * src_width + rect.x;
                if (d >= dst_len || s >= src_len) break;
                copy_pixels(src + s, src_len - s, dst + d, dst_len - d, x1 - rect.x);
            }
            continue;
        }
        const uint64_t x0 = rect.x / k;
        const uint64_t y0 = rect.y / k;
        const uint64_t x1 = std::min(x_end / k + (x_end % k != 0), dst_width);
        const uint64_t y1 = std::min(y_end / k + (y_end % k != 0), dst_height);
        if (x0 >= x1 || y0 >= y1) continue;
        const uint64_t rows = y1 - y0;
        run_parts(rows, thread_part_size(rows, DIRTY_SPLIT_ROWS, processors), true,
                  [&](uint64_t begin, uint64_t count) {
                      resolve_area(src, src_len, src_width, dst, dst_len, dst_width, dst_height, k,
                                   y0 + begin, y0 + begin + count, x0, x1);
                  });
    }
}

void dim_buffer(uint32_t* pixels, uint64_t len, double amount) {
    const double scaled = std::fmin(std::fmax(amount * 256.0, 0.0), 4294967295.0);
    // More than the whole way would make the kept share negative; stop at the target colour.
    const uint32_t a = std::min(static_cast<uint32_t>(scaled), 256u);
    const uint64_t part = thread_part_size(len, DIM_SPLIT_PIXELS, processor_count());
    run_parts(len, part, false, [&](uint64_t begin, uint64_t count) { dim_run(pixels + begin, count, a); });
}

}  // namespace zarv
