#pragma once
// The part of a frame buffer that drawing on this thread may write, and this thread's drawing
// settings kept for a scope.
//
// Every drawer is handed the raster API's four values (see raster.h) and makes a Canvas of them;
// the rows and columns its loops visit come from rows() and cols(), so that all of them clip
// alike: to the buffer, to this thread's RENDER_BAND and to the i32 pixel coordinates. A pixel
// count below width x height holds only its whole rows; the rows after them, a part row among
// them, are never written.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/raster.h"

namespace zarv {

// Inclusive index range; empty when lo > hi. 64-bit so that stepping past INT32_MAX cannot wrap.
struct Range {
    int64_t lo;
    int64_t hi;
    bool empty() const { return lo > hi; }
};

inline Range intersect(Range a, Range b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// The pixel indices floor(lo)..ceil(hi), as i32 coordinates, that lie within `limit`.
inline Range pixel_range(double lo, double hi, Range limit) {
    return {std::max<int64_t>(saturate_i32(std::floor(lo)), limit.lo),
            std::min<int64_t>(saturate_i32(std::ceil(hi)), limit.hi)};
}

// The indices of [lo, hi] where `holds` is true, for a test whose answer changes at most once
// over the range (false then true, or true then false). Found with the test itself, so the run
// is exactly the indices a test of each would take; a drawer that knows such a run visits only
// it. Pixel tests built of sums, products, quotients and square roots that grow (or shrink) with
// the column are of this kind: IEEE rounding keeps them monotonic. `near`, when a number, is
// about where the answer changes: the search starts there.
template <typename Test>
Range monotone_run(int64_t lo, int64_t hi, Test holds, double near = NAN) {
    if (lo > hi) return {1, 0};
    const bool first = holds(lo), last = holds(hi);
    if (first == last) return first ? Range{lo, hi} : Range{1, 0};
    // holds(a) == first and holds(b) == last throughout.
    int64_t a = lo, b = hi;
    if (std::isfinite(near)) {
        // Steps of 1, 2, 4, ... from the guess until the change lies between a and b.
        const int64_t g = std::clamp<int64_t>(static_cast<int64_t>(std::clamp(std::floor(near), -4e18, 4e18)), lo, hi);
        const bool towards_hi = holds(g) == first;
        (towards_hi ? a : b) = g;
        for (int64_t step = 1; b - a > 1; step *= 2) {
            const int64_t n = towards_hi ? a + step : b - step;
            if (n <= a || n >= b) break;
            if ((holds(n) == first) == towards_hi) {
                (towards_hi ? a : b) = n;
            } else {
                (towards_hi ? b : a) = n;
                break;
            }
        }
    }
    while (b - a > 1) {
        const int64_t m = a + (b - a) / 2;
        (holds(m) == first ? a : b) = m;
    }
    return first ? Range{lo, a} : Range{b, hi};
}

struct Canvas {
    uint32_t* px;
    uint64_t len, width, height;  // as given, for the raster calls a drawer makes with them
    int64_t w, h;                 // the buffer's columns and the whole rows it holds
    // The columns and rows that may be written: the buffer's, those of RENDER_BAND as it was when
    // the canvas was made, and those of a clip.
    Range col_limit, row_limit;

    // Inline: every primitive and many single-pixel blends make one.
    Canvas(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height)
        : px(pixels), len(len), width(width), height(height) {
        constexpr uint64_t kMax = 2147483648ull;
        w = static_cast<int64_t>(std::min(width, kMax));
        const uint64_t rows_in_len = width == 0 ? 0 : len / width;
        h = pixels == nullptr || w == 0 ? 0 : static_cast<int64_t>(std::min({height, rows_in_len, kMax}));
        const RenderBand band = RENDER_BAND;
        col_limit = {0, w - 1};
        row_limit = {std::max<int64_t>(band.y0, 0), std::min<int64_t>(int64_t{band.y1} - 1, h - 1)};
    }

    uint32_t* row(int64_t r) const { return px + static_cast<uint64_t>(r) * width; }

    // Rows floor(top)..ceil(bottom) that may be written.
    Range rows(double top, double bottom) const { return pixel_range(top, bottom, row_limit); }
    // Columns floor(left)..ceil(right) that may be written.
    Range cols(double left, double right) const { return pixel_range(left, right, col_limit); }
    Range rows() const { return row_limit; }
    Range cols() const { return col_limit; }
    bool holds(int64_t x, int64_t y) const {
        return x >= col_limit.lo && x <= col_limit.hi && y >= row_limit.lo && y <= row_limit.hi;
    }

    // The same buffer with only the pixels of rows(top, bottom) x cols(left, right) writable.
    Canvas clipped(double left, double top, double right, double bottom) const {
        Canvas out = *this;
        out.col_limit = cols(left, right);
        out.row_limit = rows(top, bottom);
        return out;
    }

    // The blend rule on pixel (x, y), which must be writable.
    void blend(int64_t x, int64_t y, uint32_t colour, double coverage) const {
        uint32_t& p = row(y)[x];
        p = blend_value(p, colour, coverage);
    }
    // The same for any pixel: one that may not be written, or a coverage that is not above 0,
    // leaves the buffer as it is.
    void blend_pixel(int64_t x, int64_t y, uint32_t colour, double coverage) const {
        if (coverage > 0.0 && holds(x, y)) blend(x, y, colour, coverage);
    }

    // A copy of the writable pixels of rows(y0, y1) x cols(x0, x1). Rows of other bands are left
    // out: other workers may write them meanwhile, and restore_outside never needs them.
    SavedRegion save(double x0, double y0, double x1, double y1) const;
    // Writes back every saved pixel for which outside(row, col) holds, so that whatever was drawn
    // since the save shows only where outside is false.
    template <typename Outside>
    void restore_outside(const SavedRegion& saved, Outside outside) const {
        if (saved.pixels.empty()) return;
        const int64_t n = int64_t{saved.x1} - saved.x0 + 1;
        for (int64_t y = saved.y0; y <= saved.y1; ++y) {
            const uint32_t* src = saved.pixels.data() + (y - saved.y0) * n;
            uint32_t* dst = row(y);
            for (int64_t x = saved.x0; x <= saved.x1; ++x)
                if (outside(y, x)) dst[x] = src[x - saved.x0];
        }
    }
};

// This thread's RENDER_BAND and SS_SCALE as they were when it was made, put back however its
// scope is left: a part that draws with settings of its own sets them after making one.
struct ThreadSettings {
    RenderBand band = RENDER_BAND;
    double scale = SS_SCALE;
    ThreadSettings() = default;
    ThreadSettings(const ThreadSettings&) = delete;
    ThreadSettings& operator=(const ThreadSettings&) = delete;
    ~ThreadSettings() {
        RENDER_BAND = band;
        SS_SCALE = scale;
    }
};

}  // namespace zarv
