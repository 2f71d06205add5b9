#pragma once
// Pixel-buffer convention and anti-aliased raster primitives.
//
// A frame buffer is four values passed first to every operation: pixels (u32 0x00RRGGBB,
// row-major), len (pixel count), width (also the row stride) and height. A len below
// width * height holds only its whole rows, and nothing is drawn in the others (canvas.h).
// Pixel (c, r) is the unit square centred on (c, r); rows grow downwards.
#include <cstdint>
#include <vector>

namespace zarv {

struct Point {
    double x;
    double y;
};

struct Span {
    double x0;
    double x1;
};

struct SavedRegion {
    std::vector<uint32_t> pixels;  // rows y0..y1, each columns x0..x1
    int32_t x0;
    int32_t y0;
    int32_t x1;  // inclusive
    int32_t y1;  // inclusive
};

// The half-open row range [y0, y1) that drawing on this thread may write.
struct RenderBand {
    int32_t y0 = 0;
    int32_t y1 = 2147483647;
};

// Per-thread drawing settings; a thread that never sets them draws every row at factor 1.
extern thread_local RenderBand RENDER_BAND;
extern thread_local double SS_SCALE;

// floor/ceil results converted to i32, saturating; not-a-number becomes 0.
int32_t saturate_i32(double v);

// Mixes each channel by a weight a of 0 to 255: (src a + dst (256 - a)) >> 8. Red and blue
// share one multiply: each channel's sum stays below 2^16, so the fields never carry into each
// other.
inline uint32_t blend_mix(uint32_t dst, uint32_t src, uint32_t a) {
    const uint32_t na = 256u - a;
    const uint32_t rb = (((src & 0x00FF00FFu) * a + (dst & 0x00FF00FFu) * na) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((src & 0x0000FF00u) * a + (dst & 0x0000FF00u) * na) >> 8) & 0x0000FF00u;
    return rb | g;
}

// The blend rule, on one pixel value: c <= 0 keeps dst, c >= 0.999 stores src,
// otherwise each channel mixes by a = trunc(c * 256). Inline: the instruments call it per pixel.
inline uint32_t blend_value(uint32_t dst, uint32_t src, double coverage) {
    if (!(coverage > 0.0)) return dst;
    if (coverage >= 0.999) return src & 0x00FFFFFFu;
    // Below 0.999 the weight is at most 255, so no upper clamp is needed.
    return blend_mix(dst, src, static_cast<uint32_t>(coverage * 256.0));
}

void fill_rounded_rect(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                       double x, double y, double w, double h, double radius,
                       uint32_t colour_top, uint32_t colour_bottom, double alpha);
SavedRegion capture_region(const uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                           double x0, double y0, double x1, double y1);
void fill_circle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                 double cx, double cy, double r, uint32_t colour, double alpha);
void fill_polygon(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                  const std::vector<Point>& points, uint32_t colour, double alpha);
void draw_line(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
               double x0, double y0, double x1, double y1, double line_width,
               uint32_t colour, double alpha);
void draw_ring(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
               double cx, double cy, double r, double ring_width, uint32_t colour);
void fill_rect_aa(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                  double x, double y, double w, double h, uint32_t colour);
void blend_pixel(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                 int32_t x, int32_t y, uint32_t colour, double coverage);

// Appends 10 points of the short circular arc from the path's last point to (x, y).
void path_arc_to(std::vector<Point>& path, double x, double y, double r, bool sweep);
// Inside intervals of the (implicitly closed) polygon on the horizontal line y.
std::vector<Span> polygon_row_crossings(const std::vector<Point>& points, double y);

}  // namespace zarv
