#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panel/instrument_parts.h"
#include "drawing_settings.h"
#include "render/raster.h"

namespace zarv {
namespace {

int red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int blue(uint32_t c) { return static_cast<int>(c & 0xFF); }
bool darker_than(uint32_t c, int level) {
    return red(c) < level && green(c) < level && blue(c) < level;
}

// The needle is drawn on a mid-dark ground: only its black shadow takes pixels below it.
constexpr uint32_t GROUND = 0x404040;

TEST(Needle, ShadowLiesRightOfAndBelowTheBody) {
    // Needle unit 1 (radius 90, length 1): the shaft is 6.4 pixels wide.
    for (const double k : {1.0, 2.0}) {
        ThreadSettings keep;
        SS_SCALE = k;
        const double cx = 100, cy = 120;
        {
            // Pointing up: along the shaft the shadow's right edge is 3.2 + 2.5 k right of the axis.
            TestFrame f(240, 240, GROUND);
            draw_needle(f.px.data(), f.px.size(), f.w, f.h, cx, cy, 90, 0, 1.0, false);
            const int64_t row = static_cast<int64_t>(cy - 40);
            int64_t right = -1;
            for (int64_t x = 0; x < 240; ++x) {
                if (darker_than(f.at(x, row), 0x40)) right = x;
            }
            EXPECT_EQ(right, std::lround(cx + 3.2 + 2.5 * k)) << "k " << k;
        }
        {
            // Pointing right (90 degrees): the shadow's lower edge is 3.2 + 3.5 k below the axis.
            TestFrame f(240, 240, GROUND);
            draw_needle(f.px.data(), f.px.size(), f.w, f.h, cx, cy, 90, 90, 1.0, false);
            const int64_t col = static_cast<int64_t>(cx + 40);
            int64_t bottom = -1;
            for (int64_t y = 0; y < 240; ++y) {
                if (darker_than(f.at(col, y), 0x40)) bottom = y;
            }
            EXPECT_EQ(bottom, std::lround(cy + 3.2 + 3.5 * k)) << "k " << k;
            // Nothing of the shadow lies above the shaft.
            for (int64_t y = 0; y < static_cast<int64_t>(cy); ++y) {
                EXPECT_FALSE(darker_than(f.at(col, y), 0x40)) << y;
            }
        }
    }
}

TEST(Needle, TipCounterweightAndHub) {
    // Radius 100, length 0.84, 90 degrees: the tip at (cx + 84, cy); needle unit 84 / 90.
    const double cx = 120, cy = 100, s = 84.0 / 90.0;
    for (const bool hub : {false, true}) {
        TestFrame f(240, 200, GROUND);
        draw_needle(f.px.data(), f.px.size(), f.w, f.h, cx, cy, 100, 90, 0.84, hub);
        int64_t right = -1;
        for (int64_t x = 0; x < 240; ++x) {
            if (f.at(x, static_cast<int64_t>(cy)) != GROUND) right = x;
        }
        // The point itself, plus the round end of its edge stroke.
        EXPECT_GE(right, static_cast<int64_t>(cx + 84));
        EXPECT_LE(right, static_cast<int64_t>(cx + 85));
        // The counterweight's centre, 24 units behind the pivot, is body colour.
        EXPECT_EQ(f.at(std::lround(cx - 24 * s), static_cast<int64_t>(cy)), 0xD0CAB8u);
        // Just behind the pivot: the tail without the cap, the cap's face with it.
        EXPECT_EQ(f.at(static_cast<int64_t>(cx) - 2, static_cast<int64_t>(cy)),
                  hub ? 0x1A1B1Eu : 0xD0CAB8u);
    }
}

TEST(NeedleHub, FaceLitUpperLeftRimDarkLowerRight) {
    TestFrame f(200, 200, 0x808080);
    const double cx = 100, cy = 100, s = 8;  // hub radius 72
    draw_needle_hub(f.px.data(), f.px.size(), f.w, f.h, cx, cy, s);
    // Face, beyond the cap: lighter towards the highlight up and to the left than opposite it.
    const uint32_t lit = f.at(75, 69);
    const uint32_t far = f.at(125, 131);
    EXPECT_GE(red(lit), 0x22);
    EXPECT_LE(red(far), 0x1A);
    // Rim: lighter at the upper left than at the lower right.
    const int64_t rim = 69;  // between 8.3 s and 9 s
    EXPECT_GT(red(f.at(100 - rim * 7 / 10, 100 - rim * 7 / 10)),
              red(f.at(100 + rim * 7 / 10, 100 + rim * 7 / 10)));
    // The cap over the middle, and nothing beyond the shadow's reach.
    EXPECT_EQ(f.at(100, 100), 0x1A1B1Eu);
    EXPECT_EQ(f.at(5, 5), 0x808080u);
}

TEST(DrumShade, KeysAndOutside) {
    struct Case {
        double t;
        uint32_t colour;
        double opacity;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {0.0, 0x050506, 235.0 / 255},  {0.18, 0x121315, 95.0 / 255}, {0.32, 0x3A3C42, 0.0},
        {0.25, 0x26272B, 47.5 / 255},  // halfway: channels truncated
        {1.0, 0x050506, 240.0 / 255},  {-0.1, 0x050506, 240.0 / 255},
        {2.0, 0x050506, 240.0 / 255},  {nan, 0x050506, 240.0 / 255},
    };
    for (const Case& c : cases) {
        const DrumShade d = drum_shade(c.t);
        EXPECT_EQ(d.colour, c.colour) << c.t << std::hex << " got " << d.colour;
        EXPECT_NEAR(d.opacity, c.opacity, 1e-12) << c.t;
    }
}

enum class Shows { Blank, Up, Down, Stripes };

const char* name(Shows s) {
    switch (s) {
        case Shows::Blank: return "blank";
        case Shows::Up: return "up";
        case Shows::Down: return "down";
        case Shows::Stripes: return "stripes";
    }
    return "?";
}

bool light(uint32_t c) { return red(c) > 0x90 && green(c) > 0x90 && blue(c) > 0x90; }
bool orange(uint32_t c) { return red(c) > 0xB0 && green(c) > 0x50 && green(c) < 0xA0 && blue(c) < 0x60; }

// What the aperture of a window shows, from a few probes: the triangles differ in which of
// their halves is wide; the OFF cell is the only one with orange.
Shows classify(const TestFrame& f, const FlagAperture& ap) {
    const auto probe = [&](double fx, double fy) {
        return f.at(std::lround(ap.x0 + fx * ap.w), std::lround(ap.y0 + fy * ap.h));
    };
    for (double fy = 0.2; fy < 0.85; fy += 0.05) {
        for (double fx = 0.2; fx < 0.85; fx += 0.05) {
            if (orange(probe(fx, fy))) return Shows::Stripes;
        }
    }
    const double side = 0.5 + 0.3 * ap.h / ap.w;  // 0.3 aperture heights right of the centre
    const bool upper = light(probe(side, 0.32));
    const bool lower = light(probe(side, 0.68));
    if (lower && !upper) return Shows::Up;
    if (upper && !lower) return Shows::Down;
    return Shows::Blank;
}

TEST(FlagWindow, DrumPositionSelectsCell) {
    const std::vector<std::string> tofrom = {"TO_PANEL", "FROM_PANEL", "RAOFF"};
    const std::vector<std::string> ra = {"", "RAOFF"};
    struct Case {
        const std::vector<std::string>* labels;
        double position;
        Shows shows;
    };
    const Case cases[] = {
        {&tofrom, 0, Shows::Up},     {&tofrom, 1, Shows::Down}, {&tofrom, 2, Shows::Stripes},
        {&tofrom, 3, Shows::Up},     {&tofrom, -1, Shows::Stripes}, {&tofrom, -2, Shows::Down},
        {&ra, 0, Shows::Blank},      {&ra, 1, Shows::Stripes},  {&ra, 3, Shows::Stripes},
    };
    for (const double k : {1.0, 2.0}) {
        ThreadSettings keep;
        SS_SCALE = k;
        for (const Case& c : cases) {
            TestFrame f(200, 210, 0x000000);
            draw_flag_window(f.px.data(), f.px.size(), f.w, f.h, 20, 10, 150, 92 * k, c.position,
                             *c.labels);
            const FlagAperture ap = flag_aperture(20, 10, 150, 92 * k);
            const Shows got = classify(f, ap);
            EXPECT_EQ(got, c.shows) << "position " << c.position << " k " << k << ": "
                                    << name(got);
            if (c.shows == Shows::Stripes) {
                // The dark lettering of "OFF" across the middle of the cell.
                size_t lettering = 0;
                for (double fx = 0.3; fx < 0.7; fx += 0.01) {
                    const uint32_t v =
                        f.at(std::lround(ap.x0 + fx * ap.w), std::lround(ap.y0 + 0.5 * ap.h));
                    lettering += darker_than(v, 0x40);
                }
                EXPECT_GT(lettering, 5u) << "position " << c.position;
            }
        }
    }
}

TEST(FlagWindow, HalfwayShowsTheTwoCellsMeeting) {
    const std::vector<std::string> tofrom = {"TO_PANEL", "FROM_PANEL", "RAOFF"};
    const double x = 20, y = 10, w = 150, h = 92;
    const FlagAperture ap = flag_aperture(x, y, w, h);
    const auto centre_row = [&](const TestFrame& f, double fy) {
        return f.at(std::lround(ap.x0 + ap.w / 2), std::lround(ap.y0 + fy * ap.h));
    };
    TestFrame still(200, 120, 0), half(200, 120, 0);
    draw_flag_window(still.px.data(), still.px.size(), still.w, still.h, x, y, w, h, 0, tofrom);
    draw_flag_window(half.px.data(), half.px.size(), half.w, half.h, x, y, w, h, 0.5, tofrom);
    // At 0.5 the wide base of the TO triangle sits in the upper part of the aperture and the
    // wide base of the FROM triangle in the lower part; the boundary crosses the middle.
    EXPECT_TRUE(light(centre_row(half, 0.12)));
    EXPECT_TRUE(light(centre_row(half, 0.88)));
    EXPECT_FALSE(light(centre_row(half, 0.5)));
    // Centred, the TO cell has background above its apex and below its base.
    EXPECT_FALSE(light(centre_row(still, 0.12)));
    EXPECT_FALSE(light(centre_row(still, 0.88)));
    EXPECT_TRUE(light(centre_row(still, 0.5)));
}

TEST(FlagWindow, ApertureCutHardAndInsetFloored) {
    struct Case {
        double k, h, inset;
        bool corners_cut;  // small corner radii leave no whole pixel outside
    };
    const Case cases[] = {
        {1.0, 92, 0.11 * 92, true},  // 10.12
        {3.0, 40, 7.5, false},       // 0.11 h = 4.4 would lose the bezel at factor 3
        {1.0, 40, 4.4, false},
    };
    for (const Case& c : cases) {
        ThreadSettings keep;
        SS_SCALE = c.k;
        const double x = 10, y = 10, w = 160;
        const FlagAperture ap = flag_aperture(x, y, w, c.h);
        EXPECT_NEAR(ap.x0 - x, c.inset, 1e-9);
        EXPECT_NEAR(ap.r, 6 * ap.h / 92, 1e-12);
        TestFrame f(200, 120, 0), well(200, 120, 0);
        draw_flag_window(f.px.data(), f.px.size(), f.w, f.h, x, y, w, c.h, 2,
                         {"TO_PANEL", "FROM_PANEL", "RAOFF"});
        // The bezel and well alone, as the window paints them before its drum.
        fill_rounded_rect(well.px.data(), well.px.size(), well.w, well.h, x, y, w, c.h, 0.18 * c.h,
                          0x35373B, 0x35373B, 1);
        fill_rounded_rect(well.px.data(), well.px.size(), well.w, well.h, x + 0.045 * c.h,
                          y + 0.045 * c.h, w - 0.09 * c.h, c.h - 0.09 * c.h, 0.14 * c.h, 0x101113,
                          0x101113, 1);
        // Inside the aperture's box every pixel shows the drum or is left as the well was.
        size_t inside = 0, outside = 0;
        for (int64_t py = static_cast<int64_t>(std::ceil(ap.y0)); py <= ap.y0 + ap.h; ++py) {
            for (int64_t px = static_cast<int64_t>(std::ceil(ap.x0)); px <= ap.x0 + ap.w; ++px) {
                const uint32_t v = f.at(px, py);
                if (ap.contains(static_cast<double>(px), static_cast<double>(py))) {
                    ++inside;
                    EXPECT_NE(v, well.at(px, py)) << px << "," << py;
                } else {
                    ++outside;
                    EXPECT_EQ(v, well.at(px, py)) << px << "," << py << " k " << c.k;
                }
            }
        }
        EXPECT_GT(inside, 0u);
        if (c.corners_cut) {
            EXPECT_GT(outside, 0u);
        }
        // Just left of the aperture: well, not drum.
        const int64_t left = static_cast<int64_t>(std::floor(ap.x0)) - 1;
        const int64_t mid = std::lround(ap.y0 + ap.h / 2);
        EXPECT_EQ(f.at(left, mid), well.at(left, mid));
    }
}

TEST(FlagWindow, KeepsBandAndWritesOnlyInIt) {
    ThreadSettings keep;
    TestFrame whole(200, 140, 0x224466), banded(200, 140, 0x224466);
    draw_flag_window(whole.px.data(), whole.px.size(), whole.w, whole.h, 10, 10, 170, 110, 0.7,
                     {"TO_PANEL", "FROM_PANEL", "RAOFF"});
    RENDER_BAND = {40, 75};
    draw_flag_window(banded.px.data(), banded.px.size(), banded.w, banded.h, 10, 10, 170, 110, 0.7,
                     {"TO_PANEL", "FROM_PANEL", "RAOFF"});
    EXPECT_EQ(RENDER_BAND.y0, 40);
    EXPECT_EQ(RENDER_BAND.y1, 75);
    for (int64_t y = 0; y < 140; ++y) {
        for (int64_t x = 0; x < 200; ++x) {
            const uint32_t expected = (y >= 40 && y < 75) ? whole.at(x, y) : 0x224466u;
            ASSERT_EQ(banded.at(x, y), expected) << x << "," << y;
        }
    }
}

TEST(WindowWell, MiddleUntouchedCornersDarkestLipsDrawn) {
    const double x = 10, y = 10, w = 180, h = 92;
    TestFrame f(200, 120, 0x808080);
    shade_window_well(f.px.data(), f.px.size(), f.w, f.h, x, y, w, h);
    const FlagAperture ap = flag_aperture(x, y, w, h);
    size_t checked = 0;
    for (int64_t py = 0; py < 120; ++py) {
        for (int64_t px = 0; px < 200; ++px) {
            const double P = (py + 0.5 - ap.y0) / ap.h;
            const double Q = (px + 0.5 - ap.x0) / ap.w;
            if (P >= 0.33 && P <= 0.82 && Q >= 0.1 && Q <= 0.9) {
                ++checked;
                ASSERT_EQ(f.at(px, py), 0x808080u) << px << "," << py;
            }
        }
    }
    EXPECT_GT(checked, 1000u);
    const auto at_fraction = [&](double fx, double fy) {
        return f.at(std::lround(ap.x0 + fx * ap.w), std::lround(ap.y0 + fy * ap.h));
    };
    const int corner = red(at_fraction(0.03, 0.03));
    EXPECT_LT(corner, red(at_fraction(0.5, 0.03)));   // darker than under the top middle
    EXPECT_LT(corner, red(at_fraction(0.03, 0.5)));   // and than the side halfway down
    EXPECT_LT(red(at_fraction(0.5, 0.97)), 0x80);     // the bottom darkens too
    // Lips: a lit one along the bottom edge, a dark one along the top.
    EXPECT_EQ(f.at(100, static_cast<int64_t>(y + h) - 2), 0x6A6E73u);
    EXPECT_EQ(f.at(100, static_cast<int64_t>(y) + 1), 0x0A0B0Cu);
}

TEST(PolygonDropShadow, TwoOffsetCopies) {
    TestFrame f(200, 200, 0xFFFFFF);
    const std::vector<Point> square = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};
    polygon_drop_shadow(f.px.data(), f.px.size(), f.w, f.h, square, 250);
    // Copies moved by (4, 6) at 0.16 and (2.25, 3.5) at 0.34, blended in that order.
    EXPECT_EQ(f.at(100, 100), 0x8D8D8Du);  // under both
    EXPECT_EQ(f.at(153, 100), 0xD7D7D7u);  // under the farther copy only
    EXPECT_EQ(f.at(100, 155), 0xD7D7D7u);
    EXPECT_EQ(f.at(100, 48), 0xFFFFFFu);   // above both
    EXPECT_EQ(f.at(49, 100), 0xFFFFFFu);   // left of both
}

TEST(Parts, OddSizesDoNotFail) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Box {
        double x, y, w, h;
    };
    const Box boxes[] = {{10, 10, 0, 0},   {10, 10, 5, 40},   {10, 10, -20, 30}, {10, 10, 40, 3},
                         {nan, 10, 40, 30}, {10, 10, inf, 30}, {10, 10, 40, nan}, {-1e12, 5, 2e12, 60},
                         {10, 10, 1e9, 1e9}};
    ThreadSettings keep;
    RENDER_BAND = {0, 60};  // keeps the primitives' loops over huge shapes short
    TestFrame f(80, 60, 0x123456);
    for (const Box& b : boxes) {
        for (const double pos : {0.0, nan, inf, -1e300}) {
            draw_flag_window(f.px.data(), f.px.size(), f.w, f.h, b.x, b.y, b.w, b.h, pos,
                             {"TO_PANEL", "FROM_PANEL", "RAOFF"});
            draw_flag_window(f.px.data(), f.px.size(), f.w, f.h, b.x, b.y, b.w, b.h, pos,
                             {"", "mystery"});
        }
        shade_window_well(f.px.data(), f.px.size(), f.w, f.h, b.x, b.y, b.w, b.h);
    }
    for (const double v : {nan, inf, -inf, 1e300}) {
        draw_needle(f.px.data(), f.px.size(), f.w, f.h, 40, 30, 20, v, 0.8, true);
        draw_needle(f.px.data(), f.px.size(), f.w, f.h, v, 30, 20, 10, 0.8, true);
        draw_needle(f.px.data(), f.px.size(), f.w, f.h, 40, 30, v, 10, 0.8, true);
        draw_needle_hub(f.px.data(), f.px.size(), f.w, f.h, 40, 30, v);
        polygon_drop_shadow(f.px.data(), f.px.size(), f.w, f.h, {{0, 0}, {v, 10}, {10, 20}}, v);
    }
    SUCCEED();
}

}  // namespace
}  // namespace zarv
