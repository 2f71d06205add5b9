// Draws the panel artwork with the program's own drawing core and writes it as PNG:
//   zarv_gen_artwork <output folder>     (normally assets/art)
// The pictures are committed; run this again after changing how a face or the panel looks.
//
// Everything is drawn supersampled and reduced at the end. Each instrument's face has a function
// of its own, so a face can gain its markings without touching the others.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "artwork_engine_faces.h"
#include "artwork_nav_faces.h"
#include "artwork_turn_face.h"
#include "base/angles.h"
#include "faces/altimeter_face.h"
#include "faces/vertical_speed_face.h"
#include "panel/airspeed_indicator.h"
#include "panel/panel_layout.h"
#include "render/raster.h"
#include "render/text.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace zarv {
namespace {

constexpr uint32_t MARKING = 0xE0DCCF;

// ---------------------------------------------------------------------------------------------
// Canvas: a supersampled picture with an optional alpha mask.

struct Canvas {
    uint64_t w, h;  // supersampled size
    int ss;         // supersample factor
    std::vector<uint32_t> px;

    Canvas(uint64_t out_w, uint64_t out_h, int factor, uint32_t fill)
        : w(out_w * factor), h(out_h * factor), ss(factor), px(w * h, fill) {}

    uint32_t* data() { return px.data(); }
    uint64_t len() const { return px.size(); }

    // Blends colour into every pixel of a box by a coverage that depends on the pixel centre.
    void shade(double x0, double y0, double x1, double y1, uint32_t colour,
               const std::function<double(double, double)>& coverage) {
        const int64_t ix0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(x0)));
        const int64_t iy0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(y0)));
        const int64_t ix1 = std::min<int64_t>(w, static_cast<int64_t>(std::ceil(x1)));
        const int64_t iy1 = std::min<int64_t>(h, static_cast<int64_t>(std::ceil(y1)));
        for (int64_t y = iy0; y < iy1; ++y)
            for (int64_t x = ix0; x < ix1; ++x) {
                const double c = coverage(x + 0.5, y + 0.5);
                if (c > 0) px[y * w + x] = blend_value(px[y * w + x], colour, std::min(c, 1.0));
            }
    }
};

// Gamma-2 mean of each ss x ss block, the same reduction the program's resolve uses.
std::vector<uint8_t> reduce_rgb(const Canvas& cv) {
    const uint64_t ow = cv.w / cv.ss, oh = cv.h / cv.ss;
    std::vector<uint8_t> out(ow * oh * 3);
    const double n = static_cast<double>(cv.ss * cv.ss);
    for (uint64_t y = 0; y < oh; ++y)
        for (uint64_t x = 0; x < ow; ++x) {
            double sum[3] = {0, 0, 0};
            for (int j = 0; j < cv.ss; ++j)
                for (int i = 0; i < cv.ss; ++i) {
                    const uint32_t p = cv.px[(y * cv.ss + j) * cv.w + x * cv.ss + i];
                    for (int ch = 0; ch < 3; ++ch) {
                        const double v = (p >> (16 - 8 * ch)) & 0xFF;
                        sum[ch] += v * v;
                    }
                }
            for (int ch = 0; ch < 3; ++ch)
                out[(y * ow + x) * 3 + ch] = static_cast<uint8_t>(std::lround(std::sqrt(sum[ch] / n)));
        }
    return out;
}

bool write_png(const std::string& path, int w, int h, int comp, const std::vector<uint8_t>& data) {
    stbi_write_png_compression_level = 9;
    if (!stbi_write_png(path.c_str(), w, h, comp, data.data(), w * comp)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s (%d x %d)\n", path.c_str(), w, h);
    return true;
}

// Cheap repeatable noise: a hash of integer lattice points, smoothly interpolated.
double hash01(int64_t x, int64_t y, uint32_t seed) {
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                 (static_cast<uint64_t>(seed) << 32);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}
double value_noise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

uint32_t rgb(double r, double g, double b) {
    auto c = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0l, 255l)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// Coverage of a pixel centre by a disc edge, anti-aliased over one pixel.
double edge(double inside_distance) { return std::clamp(inside_distance + 0.5, 0.0, 1.0); }

// A point at dial angle a (0 up, clockwise) and distance d.
Point polar(double cx, double cy, double a_deg, double d) {
    const double a = a_deg * PI / 180.0;
    return {cx + d * std::sin(a), cy - d * std::cos(a)};
}

// ---------------------------------------------------------------------------------------------
// Dial faces. Each works in the dial's own frame: centre (cx, cy), face radius r, canvas pixels.

struct Dial {
    double cx, cy, r;
};

void face_base(Canvas& cv, const Dial& d) {
    // Matt black, a touch lighter toward the middle, as printed enamel under glass looks.
    fill_circle(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, d.r, 0x141518, 1.0);
    cv.shade(d.cx - d.r, d.cy - d.r, d.cx + d.r, d.cy + d.r, 0x22252A, [&](double x, double y) {
        const double q = std::hypot(x - d.cx, y - d.cy) / d.r;
        return q < 1 ? 0.55 * (1 - q * q) * edge(d.r - q * d.r) : 0.0;
    });
}

// The shadow the bezel throws onto the face: deepest at the upper left, where the light comes from.
void face_inner_shadow(Canvas& cv, const Dial& d) {
    cv.shade(d.cx - d.r, d.cy - d.r, d.cx + d.r, d.cy + d.r, 0x000000, [&](double x, double y) {
        const double dx = x - d.cx, dy = y - d.cy;
        const double q = std::hypot(dx, dy);
        if (q >= d.r) return 0.0;
        const double band = 0.07 * d.r;
        const double depth = std::clamp((q - (d.r - band)) / band, 0.0, 1.0);
        const double towards_light = q > 0 ? std::max(0.0, -(dx + dy) / (q * std::sqrt(2.0))) : 0.0;
        return depth * depth * (0.35 + 0.45 * towards_light);
    });
}

// Faces of the instruments that no later work has given markings yet: plain face, inner shadow.
void face_plain(Canvas& cv, const Dial& d) {
    face_base(cv, d);
    face_inner_shadow(cv, d);
}

void text(Canvas& cv, double x, double y, const char* s, double size, double angle = 0, bool bold = true,
          uint32_t colour = MARKING) {
    draw_gauge_text(cv.data(), cv.len(), cv.w, cv.h, x, y, s, size, angle, colour, bold);
}

void line(Canvas& cv, Point a, Point b, double width, uint32_t colour, double alpha = 1.0) {
    draw_line(cv.data(), cv.len(), cv.w, cv.h, a.x, a.y, b.x, b.y, width, colour, alpha);
}

// A band between two radii from speed lo to speed hi, following the dial's own scale.
void speed_arc(Canvas& cv, const Dial& d, int full_scale, double lo, double hi, double r0, double r1,
               uint32_t colour) {
    std::vector<Point> poly;
    const int steps = std::max(8, static_cast<int>((hi - lo) * 2));
    for (int i = 0; i <= steps; ++i)
        poly.push_back(polar(d.cx, d.cy, airspeed_dial_angle(full_scale, lo + (hi - lo) * i / steps), r1 * d.r));
    for (int i = steps; i >= 0; --i)
        poly.push_back(polar(d.cx, d.cy, airspeed_dial_angle(full_scale, lo + (hi - lo) * i / steps), r0 * d.r));
    fill_polygon(cv.data(), cv.len(), cv.w, cv.h, poly, colour, 1.0);
}

struct AirspeedFaceStyle {
    int full_scale;
    AirspeedVSpeeds v;  // the arcs printed on this face
    int first_tick;     // lowest speed with a tick
    int minor;          // kt between ticks
    int major;          // kt between long ticks
    int numeral_step;   // kt between numerals, from 40 on
    double numeral_size;
};

// The arcs of each face are those of a typical aircraft of its speed range; the face for
// 200 kt carries the default set that stands in for aircraft without V-speeds.
constexpr AirspeedFaceStyle AIRSPEED_FACES[] = {
    {160, {33, 40, 70, 104, 135}, 20, 5, 10, 20, 0.17},
    {200, DEFAULT_V_SPEEDS, 20, 5, 10, 20, 0.16},
    {300, {64, 76, 140, 195, 230}, 40, 10, 20, 40, 0.15},
};

void face_airspeed(Canvas& cv, const Dial& d, const AirspeedFaceStyle& st) {
    face_base(cv, d);
    const int fs = st.full_scale;
    // Arcs: white (flaps) inside, green and yellow on the outer track.
    speed_arc(cv, d, fs, st.v.vs0, st.v.vfe, 0.815, 0.865, 0xF2F2EE);
    speed_arc(cv, d, fs, st.v.vs1, st.v.vno, 0.87, 0.93, 0x2FA04A);
    speed_arc(cv, d, fs, st.v.vno, st.v.vne, 0.87, 0.93, 0xE8C21C);

    // Ticks from the first printed speed to the full scale.
    for (int kt = st.first_tick; kt <= fs; kt += st.minor) {
        const bool major = kt % st.major == 0;
        const double a = airspeed_dial_angle(fs, kt);
        const double inner = major ? 0.78 : 0.87;
        line(cv, polar(d.cx, d.cy, a, inner * d.r), polar(d.cx, d.cy, a, 0.965 * d.r),
             (major ? 0.021 : 0.012) * d.r, MARKING);
    }
    // Never-exceed line across the whole track.
    {
        const double a = airspeed_dial_angle(fs, st.v.vne);
        line(cv, polar(d.cx, d.cy, a, 0.77 * d.r), polar(d.cx, d.cy, a, 0.975 * d.r), 0.028 * d.r, 0xD42A1E);
    }
    // Numerals stand upright inside the tick ring.
    for (int kt = 40; kt <= fs; kt += st.numeral_step) {
        const double a = airspeed_dial_angle(fs, kt);
        const double size = st.numeral_size * d.r;
        const Point p = polar(d.cx, d.cy, a, 0.62 * d.r);
        const std::string s = std::to_string(kt);
        text(cv, p.x, p.y, s.c_str(), size);
    }
    text(cv, d.cx, d.cy - 0.3 * d.r, "AIRSPEED", 0.085 * d.r);
    text(cv, d.cx, d.cy + 0.3 * d.r, "KNOTS", 0.085 * d.r, 0, false);
    face_inner_shadow(cv, d);
}

// ---------------------------------------------------------------------------------------------
// The panel plate, bezels and screws.

void plate_finish(Canvas& cv) {
    // A matt wrinkle finish: low-contrast grain at two scales, a soft light from above and
    // darker corners.
    const double s = static_cast<double>(cv.ss);
    const double hh = static_cast<double>(cv.h), ww = static_cast<double>(cv.w);
    for (uint64_t y = 0; y < cv.h; ++y)
        for (uint64_t x = 0; x < cv.w; ++x) {
            const double fx = x / s, fy = y / s;
            const double grain = 0.6 * value_noise(fx / 2.2, fy / 2.2, 1) + 0.4 * value_noise(fx / 7.0, fy / 7.0, 2);
            const double light = 1.06 - 0.16 * (y / hh);
            const double ex = (x / ww - 0.5) * 2, ey = (y / hh - 0.5) * 2;
            const double vignette = 1.0 - 0.1 * (ex * ex * ex * ex + ey * ey * ey * ey);
            const double v = (41 + 7 * (grain - 0.5)) * light * vignette;
            cv.px[y * cv.w + x] = rgb(v, v * 1.02, v * 1.08);
        }
}

// A soft dark halo, offset away from the light, that makes raised parts stand off the plate.
void drop_shadow_disc(Canvas& cv, double cx, double cy, double r, double spread, double strength) {
    const double ox = 0.25 * spread, oy = 0.4 * spread;
    cv.shade(cx - r - spread + ox, cy - r - spread + oy, cx + r + spread + ox, cy + r + spread + oy, 0x000000,
             [&](double x, double y) {
                 const double q = std::hypot(x - cx - ox, y - cy - oy);
                 const double t = std::clamp((r + spread - q) / spread, 0.0, 1.0);
                 return strength * t * t;
             });
}

void screw(Canvas& cv, double cx, double cy, double r, double turn_deg) {
    const int ss = cv.ss;
    drop_shadow_disc(cv, cx, cy, r, 0.6 * r, 0.6);
    // Countersink ring in the plate, then the domed head lit from the upper left.
    fill_circle(cv.data(), cv.len(), cv.w, cv.h, cx, cy, 1.18 * r, 0x17181A, 1.0);
    cv.shade(cx - r, cy - r, cx + r, cy + r, 0, [&](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        const double q = std::hypot(dx, dy);
        return q < r ? edge(r - q) : 0.0;
    });
    cv.shade(cx - r, cy - r, cx + r, cy + r, 0xB8BCC2, [&](double x, double y) {
        const double dx = (x - cx) / r, dy = (y - cy) / r;
        const double q2 = dx * dx + dy * dy;
        if (q2 >= 1) return 0.0;
        const double lit = std::clamp(0.55 - 0.45 * (dx + dy) / std::sqrt(2.0), 0.0, 1.0);
        return edge((1 - std::sqrt(q2)) * r) * (0.25 + 0.6 * lit * (1 - 0.5 * q2));
    });
    // Cross recess, turned a little differently on every screw.
    for (double a : {turn_deg, turn_deg + 90}) {
        const Point p0 = polar(cx, cy, a, 0.62 * r), p1 = polar(cx, cy, a + 180, 0.62 * r);
        line(cv, p0, p1, std::max(0.22 * r, 1.0 * ss), 0x0C0C0E, 0.9);
        line(cv, {p0.x + 0.05 * r, p0.y + 0.07 * r}, {p1.x + 0.05 * r, p1.y + 0.07 * r},
             std::max(0.07 * r, 0.6 * ss), 0x8C9096, 0.35);
    }
}

using FaceFn = void (*)(Canvas&, const Dial&);

// The instrument's bezel: a black satin ring round the face with a lit upper-left edge, and the
// four screws that hold the instrument in its square flange; the face goes in between the ring
// and the lip where the glass sits.
void bezel_with_face(Canvas& cv, const Dial& d, int index, FaceFn face) {
    const double ro = 1.1 * d.r;
    drop_shadow_disc(cv, d.cx, d.cy, ro, 0.09 * d.r, 0.75);
    cv.shade(d.cx - ro - 2, d.cy - ro - 2, d.cx + ro + 2, d.cy + ro + 2, 0x1B1C1F, [&](double x, double y) {
        return edge(ro - std::hypot(x - d.cx, y - d.cy));
    });
    // Satin sheen: light on the upper left of the ring, dark on the lower right.
    cv.shade(d.cx - ro, d.cy - ro, d.cx + ro, d.cy + ro, 0x6A6E75, [&](double x, double y) {
        const double dx = x - d.cx, dy = y - d.cy;
        const double q = std::hypot(dx, dy);
        if (q > ro || q < d.r * 0.98) return 0.0;
        const double across = (q - d.r) / (ro - d.r);  // 0 inner edge, 1 outer edge
        const double lit = std::max(0.0, -(dx + dy) / (q * std::sqrt(2.0)));
        const double roll = std::sin(std::clamp(across, 0.0, 1.0) * PI);
        return edge(ro - q) * (0.08 + 0.3 * lit * lit) * roll;
    });
    cv.shade(d.cx - ro, d.cy - ro, d.cx + ro, d.cy + ro, 0x000000, [&](double x, double y) {
        const double dx = x - d.cx, dy = y - d.cy;
        const double q = std::hypot(dx, dy);
        if (q > ro || q < d.r) return 0.0;
        const double dark = std::max(0.0, (dx + dy) / (q * std::sqrt(2.0)));
        return edge(ro - q) * 0.35 * dark;
    });
    const double k = cv.ss;
    draw_ring(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, ro - 0.6 * k, 1.2 * k, 0x44474D);
    face(cv, d);
    draw_ring(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, d.r + 0.9 * k, 1.8 * k, 0x08090A);

    // Flange screws on the diagonals.
    const double sr = 0.052 * d.r;
    const double off = 0.94 * d.r;
    const double turns[] = {12, 57, 31, 78};
    int i = 0;
    for (double sx : {-1.0, 1.0})
        for (double sy : {-1.0, 1.0}) {
            screw(cv, d.cx + sx * off, d.cy + sy * off, sr, turns[(i++ + index) % 4]);
        }
}

// A recessed window of the bottom strip.
void bar_window(Canvas& cv, double x0, double y0, double x1, double y1) {
    const double k = cv.ss;
    const double w = x1 - x0, h = y1 - y0;
    const double lip = 0.06 * h;
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0 - lip + 0.3 * lip, y0 - lip + 0.5 * lip, w + 2 * lip,
                      h + 2 * lip, lip * 1.4, 0x16171A, 0x16171A, 0.6);
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0 - lip, y0 - lip, w + 2 * lip, h + 2 * lip, lip * 1.4,
                      0x3A3D42, 0x1C1D20, 1.0);
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0, y0, w, h, lip * 0.8, 0x0B0C0D, 0x15161A, 1.0);
    // The frame's inner shadow along the top edge.
    fill_rect_aa(cv.data(), cv.len(), cv.w, cv.h, x0 + lip * 0.5, y0, w - lip, std::max(1.5 * k, 0.05 * h), 0x000000);
}

// Round parts already on the panel, so that sub-panel screws keep clear of them.
struct Keepout {
    double cx, cy, r;
};

// A raised sub-panel with rounded corners, held by screws at its corners and along its long
// edges wherever they do not run into an instrument.
void sub_panel(Canvas& cv, double x0, double y0, double x1, double y1, const std::vector<Keepout>& keep,
               bool edge_screws = true) {
    const double k = cv.ss;
    const double w = x1 - x0, h = y1 - y0;
    const double radius = 0.016 * static_cast<double>(cv.h);
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0 + 2 * k, y0 + 3 * k, w, h, radius, 0x000000, 0x000000, 0.45);
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0, y0, w, h, radius, 0x55585E, 0x25272B, 1.0);
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0 + 1.5 * k, y0 + 1.5 * k, w - 3 * k, h - 3 * k,
                      radius - 1.5 * k, 0x303236, 0x2A2C30, 0.9);
    // The plate's grain shows through the sub-panel's paint.
    cv.shade(x0 + 1.5 * k, y0 + 1.5 * k, x1 - 1.5 * k, y1 - 1.5 * k, 0x3A3D42, [&](double x, double y) {
        return 0.25 * value_noise(x / (2.2 * k), y / (2.2 * k), 7);
    });
    const double sr = 0.009 * static_cast<double>(cv.h);
    const double inset = 0.7 * radius + 1.2 * sr;
    std::vector<Point> spots = {{x0 + inset, y0 + inset}, {x1 - inset, y0 + inset},
                                {x0 + inset, y1 - inset}, {x1 - inset, y1 - inset}};
    const int along = edge_screws ? static_cast<int>(std::max(w, h) / (0.2 * static_cast<double>(cv.h))) : 0;
    for (int i = 1; i < along; ++i) {
        const double t = static_cast<double>(i) / along;
        if (w >= h) {
            spots.push_back({x0 + t * w, y0 + inset});
            spots.push_back({x0 + t * w, y1 - inset});
        } else {
            spots.push_back({x0 + inset, y0 + t * h});
            spots.push_back({x1 - inset, y0 + t * h});
        }
    }
    int turn = 0;
    for (const Point& p : spots) {
        const bool clear = std::all_of(keep.begin(), keep.end(), [&](const Keepout& o) {
            return std::hypot(p.x - o.cx, p.y - o.cy) > o.r + 4 * sr;
        });
        if (clear) screw(cv, p.x, p.y, sr, 17.0 * turn++);
    }
}

// Faces the panel background holds, one function per instrument; the airspeed indicator's
// face is a picture of its own, but the panel gets a plain one under it.
void face_clock(Canvas& cv, const Dial& d) {
    face_base(cv, d);
    draw_clock_face(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, d.r);
    face_inner_shadow(cv, d);
}
void face_tachometer(Canvas& cv, const Dial& d) {
    face_base(cv, d);
    draw_tachometer_face(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, d.r);
    face_inner_shadow(cv, d);
}
void face_egt_cht(Canvas& cv, const Dial& d) {
    face_base(cv, d);
    draw_egt_cht_face(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, d.r);
    face_inner_shadow(cv, d);
}
void face_airspeed_under(Canvas& cv, const Dial& d) { face_plain(cv, d); }
void face_attitude(Canvas& cv, const Dial& d) { face_plain(cv, d); }
void face_altimeter(Canvas& cv, const Dial& d) {
    face_base(cv, d);
    draw_altimeter_face(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, d.r);
    face_inner_shadow(cv, d);
}
void face_top_right(Canvas& cv, const Dial& d) { face_plain(cv, d); }
void face_turn_coordinator(Canvas& cv, const Dial& d) {
    face_base(cv, d);
    draw_turn_coordinator_face(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, d.r,
                               static_cast<double>(cv.h));
    face_inner_shadow(cv, d);
}
void face_heading(Canvas& cv, const Dial& d) { face_plain(cv, d); }
void face_vertical_speed(Canvas& cv, const Dial& d) {
    face_base(cv, d);
    draw_vertical_speed_face(cv.data(), cv.len(), cv.w, cv.h, d.cx, d.cy, d.r);
    face_inner_shadow(cv, d);
}
void face_vor2(Canvas& cv, const Dial& d) { face_plain(cv, d); }

// The twin-engine cluster: one framed unit in the left column with a window per pair of
// gauges (RPM, EGT, CHT, engine 1 left and engine 2 right). It has its own design space of
// 2688 x 1512 units over the whole content area.
void face_twin_engine_cluster(Canvas& cv) {
    const double ux = static_cast<double>(cv.w) / 2688, uy = static_cast<double>(cv.h) / 1512;
    const double k = cv.ss;
    const double x0 = 20 * ux, x1 = 540 * ux, y0 = 150 * uy, y1 = 1470 * uy;
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0 + 3 * k, y0 + 5 * k, x1 - x0, y1 - y0, 24 * uy, 0x000000,
                      0x000000, 0.5);
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0, y0, x1 - x0, y1 - y0, 24 * uy, 0x45484E, 0x1A1B1E, 1.0);
    fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, x0 + 10 * ux, y0 + 10 * uy, x1 - x0 - 20 * ux,
                      y1 - y0 - 20 * uy, 16 * uy, 0x1C1D20, 0x17181B, 1.0);
    const double windows[][2] = {{185, 505}, {655, 955}, {1115, 1440}};
    for (const auto& wy : windows) {
        const double wx0 = 38 * ux, wx1 = 522 * ux, wy0 = wy[0] * uy, wy1 = wy[1] * uy;
        fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, wx0 - 3 * k, wy0 - 3 * k, wx1 - wx0 + 6 * k,
                          wy1 - wy0 + 6 * k, 14 * uy, 0x08090A, 0x3A3D42, 1.0);
        fill_rounded_rect(cv.data(), cv.len(), cv.w, cv.h, wx0, wy0, wx1 - wx0, wy1 - wy0, 12 * uy, 0x121316,
                          0x17191C, 1.0);
        cv.shade(wx0, wy0, wx1, wy0 + 0.06 * (wy1 - wy0), 0x000000, [&](double, double y) {
            return 0.5 * (1 - (y - wy0) / (0.06 * (wy1 - wy0)));
        });
        // The divider between the engine 1 and engine 2 halves.
        fill_rect_aa(cv.data(), cv.len(), cv.w, cv.h, 303 * ux, wy0 + 10 * uy, 4 * ux, wy1 - wy0 - 20 * uy, 0x2A2C30);
    }
    for (int row = 0; row < 3; ++row)
        draw_twin_engine_face(cv.data(), cv.len(), cv.w, cv.h, {0, 0, cv.w, cv.h}, row, windows[row][0]);
    for (double sy : {168.0, 1455.0})
        for (double sx : {44.0, 516.0}) screw(cv, sx * ux, sy * uy, 9 * uy, sx + sy);
}

void draw_panel_background(Canvas& cv, const PanelLayout& L, bool twin) {
    const double W = static_cast<double>(cv.w), H = static_cast<double>(cv.h);
    plate_finish(cv);
    auto dial = [&](const DialPlacement& p) { return Dial{p.cx * W, p.cy * H, p.r * H}; };

    struct Slot {
        const DialPlacement* place;
        FaceFn face;
    };
    std::vector<Slot> slots = {
        {&L.airspeed, face_airspeed_under}, {&L.attitude, face_attitude},
        {&L.altimeter, face_altimeter},     {&L.top_right, face_top_right},
        {&L.turn, face_turn_coordinator},   {&L.heading, face_heading},
        {&L.vsi, face_vertical_speed},      {&L.vor2, face_vor2},
    };
    if (!twin) {
        slots.insert(slots.begin(), {{&L.left1, face_clock}, {&L.left2, face_tachometer}, {&L.left3, face_egt_cht}});
    }
    std::vector<Keepout> keep;
    for (const Slot& s : slots) {
        const Dial d = dial(*s.place);
        keep.push_back({d.cx, d.cy, 1.1 * d.r});
        for (double sx : {-1.0, 1.0})
            for (double sy : {-1.0, 1.0}) keep.push_back({d.cx + sx * 0.94 * d.r, d.cy + sy * 0.94 * d.r, 0.06 * d.r});
    }

    // Sub-panels: the engine column, the flight instruments, the bottom strip. The flight panel's
    // left edge and the engine column's right edge split the gap between their instruments.
    const Dial asi = dial(L.airspeed), vor2 = dial(L.vor2), turn = dial(L.turn);
    const double flight_left = asi.cx - 1.1 * asi.r;
    const double margin = 0.014 * H;
    if (!twin) {
        const Dial l1 = dial(L.left1), l3 = dial(L.left3);
        const double split = (l1.cx + 1.1 * l1.r + flight_left) / 2;
        sub_panel(cv, l1.cx - (split - margin * 0.5 - l1.cx), l1.cy - 1.1 * l1.r - margin, split - 0.5 * margin,
                  std::min(H - 0.004 * H, l3.cy + 1.1 * l3.r + margin), keep);
        sub_panel(cv, split + 0.5 * margin, 0.006 * H, vor2.cx + 1.1 * vor2.r + margin,
                  turn.cy + 1.1 * turn.r + margin, keep);
    } else {
        // Clear of the engine cluster, which reaches 540 of its 2688 units across.
        const double cluster_right = 540.0 / 2688 * W;
        sub_panel(cv, std::max(flight_left - margin, cluster_right + 0.004 * H), 0.006 * H,
                  vor2.cx + 1.1 * vor2.r + margin, turn.cy + 1.1 * turn.r + margin, keep);
        face_twin_engine_cluster(cv);
    }
    // The bottom strip: screws only at its ends and in the gaps between the windows.
    const BarBox* boxes[] = {&L.oil_temp, &L.oil_press, &L.bus_volts, &L.fuel_flow, &L.fuel};
    std::vector<Keepout> strip_keep;
    for (const BarBox* b : boxes) {
        const double bh = (b->y1 - b->y0) * H;
        for (double x = b->x0 * W; x <= b->x1 * W; x += 0.5 * bh) strip_keep.push_back({x, (b->y0 + b->y1) / 2 * H, 0.75 * bh});
        strip_keep.push_back({b->x1 * W, (b->y0 + b->y1) / 2 * H, 0.75 * bh});
    }
    // The single layout's pointers swing about pivots below their boxes and are drawn down to
    // SINGLE_POINTER_BELOW_BOX below each box; its windows reach past that, so no pointer runs
    // out over the bezel.
    const double window_below = twin ? 0.0 : (SINGLE_POINTER_BELOW_BOX + 0.004) * H;
    sub_panel(cv, L.oil_temp.x0 * W - 1.6 * margin, L.oil_temp.y0 * H - 1.6 * margin, L.fuel.x1 * W + 1.6 * margin,
              L.fuel.y1 * H + window_below + 1.6 * margin, strip_keep, false);
    for (const BarBox* b : boxes) bar_window(cv, b->x0 * W, b->y0 * H, b->x1 * W, b->y1 * H + window_below);
    draw_bar_strip_plate(cv.data(), cv.len(), cv.w, cv.h, {0, 0, cv.w, cv.h}, L, twin);

    int index = 0;
    for (const Slot& s : slots) bezel_with_face(cv, dial(*s.place), index++, s.face);

    // The glare shield's overhang shades the top of the panel.
    const double shade_h = 0.045 * H;
    cv.shade(0, 0, W, shade_h, 0x000000, [&](double, double y) {
        const double t = 1 - y / shade_h;
        return 0.5 * t * t;
    });
}

bool make_panel(const std::string& dir, const char* name, const PanelLayout& layout, bool twin) {
    constexpr int OUT_W = 2560, OUT_H = 1440, SS = 2;
    Canvas cv(OUT_W, OUT_H, SS, 0);
    SS_SCALE = SS;
    draw_panel_background(cv, layout, twin);
    return write_png(dir + "/" + name, OUT_W, OUT_H, 3, reduce_rgb(cv));
}

// Mean of each ss x ss block of a white-on-black mask: the picture's opacity.
std::vector<uint8_t> reduce_alpha(const Canvas& mask) {
    const uint64_t ow = mask.w / mask.ss, oh = mask.h / mask.ss;
    std::vector<uint8_t> out(ow * oh);
    const double n = static_cast<double>(mask.ss * mask.ss);
    for (uint64_t y = 0; y < oh; ++y)
        for (uint64_t x = 0; x < ow; ++x) {
            double sum = 0;
            for (int j = 0; j < mask.ss; ++j)
                for (int i = 0; i < mask.ss; ++i) sum += mask.px[(y * mask.ss + j) * mask.w + x * mask.ss + i] & 0xFF;
            out[y * ow + x] = static_cast<uint8_t>(std::lround(sum / n));
        }
    return out;
}

// A square picture with transparency: `paint` draws its colours, `shape` draws in white where
// it is opaque. Both get the canvas and its centre.
bool write_sprite(const std::string& path, int out, const std::function<void(Canvas&, double)>& paint,
                  const std::function<void(Canvas&, double)>& shape) {
    constexpr int SS = 3;
    SS_SCALE = SS;
    Canvas colour(out, out, SS, 0x141518), mask(out, out, SS, 0x000000);
    const double c = out * SS / 2.0;
    paint(colour, c);
    shape(mask, c);
    const std::vector<uint8_t> rgb_px = reduce_rgb(colour), alpha = reduce_alpha(mask);
    std::vector<uint8_t> rgba(static_cast<size_t>(out) * out * 4);
    for (size_t o = 0; o < alpha.size(); ++o) {
        for (int ch = 0; ch < 3; ++ch) rgba[o * 4 + ch] = alpha[o] ? rgb_px[o * 3 + ch] : 0;
        rgba[o * 4 + 3] = alpha[o];
    }
    return write_png(path, out, out, 4, rgba);
}

void disc(Canvas& cv, double cx, double cy, double r) {
    fill_circle(cv.data(), cv.len(), cv.w, cv.h, cx, cy, r, 0xFFFFFF, 1.0);
}

// A face picture of 640 pixels whose dial of radius 312 fills it but for a thin margin;
// outside the dial it is transparent.
bool make_airspeed_face(const std::string& dir, const AirspeedFaceStyle& st) {
    constexpr int OUT = 640;
    const double R = 312.0 * 3;
    return write_sprite(
        dir + "/airspeed_" + std::to_string(st.full_scale) + ".png", OUT,
        [&](Canvas& cv, double c) { face_airspeed(cv, Dial{c, c, R}, st); },
        [&](Canvas& cv, double c) { disc(cv, c, c, R); });
}

// The navigation pictures, painted by tools/artwork_nav_faces.h in their instruments' terms.
bool make_nav_picture(const std::string& path, double side_in_radii, double opaque,
                      void (*paint)(const NavArtCanvas&)) {
    constexpr int OUT = 1024;
    const double unit = OUT * 3 / side_in_radii;
    return write_sprite(
        path, OUT,
        [&](Canvas& cv, double c) { paint(NavArtCanvas{cv.data(), cv.len(), cv.w, cv.h, c, unit}); },
        [&](Canvas& cv, double c) { disc(cv, c, c, opaque * unit); });
}

bool make_hsi_face(const std::string& dir) {
    return make_nav_picture(dir + "/hsi_face.png", HSI_ARTWORK_SIZE, HSI_FACE_ART_OPAQUE, paint_hsi_face);
}

bool make_hsi_card(const std::string& dir) {
    return make_nav_picture(dir + "/hsi_card.png", HSI_ARTWORK_SIZE, HSI_CARD_ART_OPAQUE, paint_hsi_card);
}

bool make_radio_alt_face(const std::string& dir) {
    return make_nav_picture(dir + "/radio_alt_face.png", RADIO_ALT_FACE_SIZE, RADIO_ALT_ART_OPAQUE,
                            paint_radio_alt_face);
}

}  // namespace
}  // namespace zarv

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder, normally assets/art>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    ok &= zarv::make_panel(dir, "panel_default.png", zarv::SINGLE_PANEL_LAYOUT, false);
    ok &= zarv::make_panel(dir, "panel_twin.png", zarv::TWIN_PANEL_LAYOUT, true);
    for (const auto& st : zarv::AIRSPEED_FACES) ok &= zarv::make_airspeed_face(dir, st);
    ok &= zarv::make_hsi_face(dir);
    ok &= zarv::make_hsi_card(dir);
    ok &= zarv::make_radio_alt_face(dir);
    return ok ? 0 : 1;
}
