#pragma once
// Turning the supersampled frame into the window buffer, and darkening a buffer.
//
// The frame is k times the window in each direction (k = 1, 2 or 3). Each window pixel is the
// gamma-2 mean of its k x k block: channels are squared, averaged, and the root of the mean is
// stored, so a light/dark mix stays as bright as it looks at full resolution.
//
// Large jobs are split over at most four of the render workers; every call returns after all
// of its parts have finished.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace zarv {

// A rectangle in supersampled-frame pixels.
struct DirtyRect {
    uint64_t x;
    uint64_t y;
    uint64_t w;
    uint64_t h;
};

// Entry i is i * i. Built on first use, shared by the whole process.
const std::array<uint32_t, 256>& square_table();
// Entry x is round(sqrt(x)) for x = 0 .. 255 * 255. Built on first use, shared by the process.
const std::array<uint8_t, 65026>& sqrt_table();

// Fills the whole dst_width x dst_height window buffer from the frame (src_width = k * dst_width).
void resolve_supersampled(const uint32_t* src, uint64_t src_len, uint64_t src_width,
                          uint32_t* dst, uint64_t dst_len, uint64_t dst_width, uint64_t dst_height,
                          uint64_t k);

// Refreshes only the window pixels that the listed frame rectangles touch (rounded outwards);
// all other window pixels keep their values.
void resolve_dirty_rects(const uint32_t* src, uint64_t src_len, uint64_t src_width,
                         uint32_t* dst, uint64_t dst_len, uint64_t dst_width, uint64_t dst_height,
                         uint64_t k, const std::vector<DirtyRect>& rects);

// Copies the listed rectangles (cut at the buffers' edges) from one width x height buffer into
// another: the restore of the frame's moving parts from its background.
void copy_dirty_rects(const uint32_t* from, uint64_t from_len, uint32_t* to, uint64_t to_len, uint64_t width,
                      uint64_t height, const std::vector<DirtyRect>& rects);

// The gamma-2 resolve of window rows first_row .. first_row + row_count - 1 (k >= 2), all columns.
void resolve_rows(const uint32_t* src, uint64_t src_len, uint64_t src_width,
                  uint32_t* dst, uint64_t dst_len, uint64_t dst_width, uint64_t dst_height,
                  uint64_t k, uint64_t first_row, uint64_t row_count);

// Moves each of the len pixels toward 0x050607 by amount (0 keeps them, 1 replaces them).
void dim_buffer(uint32_t* pixels, uint64_t len, double amount);

// How a job of `total` units (rows or pixels) is cut for threads: the size of each part, the last
// one shorter. 0 means the job is not split. A job is split only from `threshold` units and with
// at least two processors, into min(processors, 4) parts.
uint64_t thread_part_size(uint64_t total, uint64_t threshold, uint64_t processors);

// std::thread::hardware_concurrency(), the `processors` every split of the renderer uses, or the
// override when one is set (0 clears it): benchmarks pin a whole frame to a thread count with it.
uint64_t processor_count();
void set_processor_count_override(uint64_t processors);

// Runs body(begin, count) over [0, total) in parts of part_size (the last shorter), each on its
// own render worker, and returns once every part is done; part_size 0 means one part, on the
// calling thread. A worker that cannot be started stops the program.
void run_parts(uint64_t total, uint64_t part_size, const std::function<void(uint64_t, uint64_t)>& body);

}  // namespace zarv
