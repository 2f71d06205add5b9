#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/instrument_frame.h"
#include "panel/hsi.h"
#include "panel/hsi_flag.h"
#include "panel/instrument_parts.h"
#include "panel/nav_parts.h"

namespace zarv {
namespace {

constexpr uint32_t GROUND = 0x303030;
constexpr uint32_t POINTER = 0xF0CE58;
constexpr uint32_t CREAM = 0xE0DCCF;
constexpr uint32_t GS_BODY = 0x101113;

// C = (400, 400), Rh = 1.037 x 0.4 x 800.
const LayoutRect RECT{0, 0, 800, 800};
const DialPlacement PLACE{0.5, 0.5, 0.4};
constexpr double CX = 400, CY = 400, RH = 1.037 * 0.4 * 800;

// The instrument as the panel shows it: the face from the background, the rest over it.
void draw_hsi_whole(TestFrame& f, const InstrumentValues& v) {
    draw_hsi_face(f.data(), f.len(), f.w, f.h, RECT, PLACE);
    draw_hsi(f.data(), f.len(), f.w, f.h, RECT, PLACE, v);
}

std::vector<uint32_t> draw(const InstrumentValues& v) {
    return draw_whole(800, 800, GROUND, [&](TestFrame& f) { draw_hsi_whole(f, v); });
}

uint32_t pixel(const std::vector<uint32_t>& px, Point p) {
    return px[static_cast<size_t>(std::lround(p.y)) * 800 + static_cast<size_t>(std::lround(p.x))];
}

InstrumentValues course(double obs, double heading, double cdi, bool receiving = false) {
    InstrumentValues v{};
    v.nav1_obs_deg = obs;
    v.heading_deg = heading;
    v.nav1_cdi = cdi;
    v.nav1_receiving = receiving;
    v.heading_bug_rel_deg = 180;  // out of the way of the arrow head at the top
    return v;
}

TEST(Hsi, CourseArrowPointsAlongCourseMinusHeading) {
    struct Case {
        double obs, heading, screen_angle;
    };
    for (const Case c : {Case{0, 0, 0}, Case{90, 0, 90}, Case{30, 120, -90}, Case{350, 10, -20},
                         Case{200, 200, 0}, Case{45, -45, 90}}) {
        const auto px = draw(course(c.obs, c.heading, 0));
        // Head between 0.5 and 0.661 Rh, tail from 0.31 to 0.598 Rh behind the centre.
        EXPECT_EQ(pixel(px, dial_point(CX, CY, c.screen_angle, 0.55 * RH)), POINTER) << c.obs << " " << c.heading;
        EXPECT_EQ(pixel(px, dial_point(CX, CY, c.screen_angle + 180, 0.5 * RH)), POINTER) << c.obs;
        EXPECT_NE(pixel(px, dial_point(CX, CY, c.screen_angle + 20, 0.55 * RH)), POINTER) << c.obs;
    }
}

TEST(Hsi, DeviationBarMovesToTheRightOfTheCourseAndStopsAtFullScale) {
    struct Case {
        double cdi, offset;  // of the bar from the course line, in Rh
    };
    for (const Case c : {Case{0, 0}, Case{1, 0.265}, Case{4, 0.265}, Case{-1, -0.265}, Case{0.5, 0.1325}}) {
        // Course straight up: the bar stands upright beside the centre.
        const auto px = draw(course(0, 0, c.cdi));
        EXPECT_EQ(pixel(px, {CX + c.offset * RH, CY - 0.2 * RH}), POINTER) << c.cdi;
        EXPECT_NE(pixel(px, {CX + (c.offset + 0.04) * RH, CY - 0.2 * RH}), POINTER) << c.cdi;
        // Course to the right (90 degrees): "right of the course" is down on the screen.
        const auto east = draw(course(90, 0, c.cdi));
        EXPECT_EQ(pixel(east, {CX - 0.2 * RH, CY + c.offset * RH}), POINTER) << c.cdi;
    }
}

TEST(Hsi, BevelEdgesOnlyWithAUsableSignal) {
    const auto plain = draw(course(0, 0, 0.6, false));
    const auto lit = draw(course(0, 0, 0.6, true));
    const double bar_x = CX + 0.6 * 0.265 * RH, sw = 0.032 * RH;
    for (const double y : {CY - 0.2 * RH, CY + 0.2 * RH}) {
        // Same place, same middle; only the edges change: light on the left, dark on the right.
        EXPECT_EQ(pixel(plain, {bar_x, y}), POINTER);
        EXPECT_EQ(pixel(lit, {bar_x, y}), POINTER);
        EXPECT_EQ(pixel(plain, {bar_x - 0.4 * sw, y}), POINTER);
        EXPECT_GT(brightness(pixel(lit, {bar_x - 0.4 * sw, y})), brightness(POINTER));
        EXPECT_LT(brightness(pixel(lit, {bar_x + 0.4 * sw, y})), brightness(POINTER));
    }
}

TEST(Hsi, HeadingBugSitsAtItsRelativeAngleOnTheRim) {
    // Either side of 0/360 the bug stays at the top, whichever way the value wraps.
    for (const double b : {0.0, 90.0, -90.0, 180.0, 45.0, -170.0, 359.0, -1.0, 361.0, 1.0, 719.0}) {
        InstrumentValues v{};
        v.heading_bug_rel_deg = b;
        v.nav1_obs_deg = b + 90;  // the course arrow points away from the bug
        const auto px = draw(v);
        // The bug's outer edge runs at about 0.79 Rh + 56 design units.
        const double outer = 0.79 * RH + 56 * 1.15 * RH * 0.09 / 57;
        EXPECT_TRUE(orange_ish(pixel(px, dial_point(CX, CY, b, outer)))) << b;
        EXPECT_FALSE(orange_ish(pixel(px, dial_point(CX, CY, b + 30, outer)))) << b;
        // The V points at the centre: its tip lies on the bug's axis at 0.79 Rh.
        EXPECT_TRUE(orange_ish(pixel(px, dial_point(CX, CY, b, 0.79 * RH + 1)))) << b;
    }
}

TEST(Hsi, GlideslopePointerRidesDownForPositiveDeviation) {
    struct Case {
        double gs, drop;  // of the tip below the centre line, in Rh
    };
    const double full = 0.57 * 0.33 / 0.535;
    for (const Case c : {Case{0, 0}, Case{1, full}, Case{3, full}, Case{-1, -full}}) {
        InstrumentValues v{};
        v.nav1_gs = c.gs;
        const auto px = draw(v);
        const double alpha = std::asin(c.drop / 0.57);
        // Inside the pointer, between its tip (0.57 Rh) and its base (0.645 Rh).
        const Point inside{CX - 0.615 * RH * std::cos(alpha), CY + 0.615 * RH * std::sin(alpha)};
        EXPECT_EQ(pixel(px, inside), GS_BODY) << c.gs;
        const Point elsewhere{CX - 0.615 * RH * std::cos(alpha + 0.15), CY + 0.615 * RH * std::sin(alpha + 0.15)};
        EXPECT_NE(pixel(px, elsewhere), GS_BODY) << c.gs;
    }
}

TEST(Hsi, WarningFlagsShowTheirStripesIndependently) {
    const double fw = 0.223 * RH, fh = 0.189 * RH;
    const auto stripes_in = [&](const std::vector<uint32_t>& px, double e) {
        // Along the track of the window whose centre is e Rh right of the centre line.
        const double y = CY - 0.451 * RH + 0.3 * fh;
        for (double x = CX + e * RH - 0.3 * fw; x < CX + e * RH + 0.3 * fw; x += 1) {
            if (orange_ish(pixel(px, {x, y}))) return true;
        }
        return false;
    };
    struct Case {
        double nav, hdg;
        bool nav_striped, hdg_striped;
    };
    for (const Case c : {Case{0, 0, false, false}, Case{1, 0, true, false}, Case{0, 1, false, true},
                         Case{0.5, 2, true, true}, Case{-1, 0.5, false, true}}) {
        InstrumentValues v{};
        v.hsi_nav_flag = c.nav;
        v.hsi_hdg_flag = c.hdg;
        v.heading_bug_rel_deg = 180;
        const auto px = draw(v);
        EXPECT_EQ(stripes_in(px, -0.232), c.nav_striped) << c.nav << " " << c.hdg;
        EXPECT_EQ(stripes_in(px, 0.232), c.hdg_striped) << c.nav << " " << c.hdg;
    }
}

TEST(Hsi, WithoutArtworkTheDrawnPartsAreStillThere) {
    ASSERT_EQ(nav_artwork(), nullptr);
    InstrumentValues v{};
    v.heading_deg = 123;
    v.nav1_obs_deg = 123;
    const auto px = draw(v);
    EXPECT_EQ(pixel(px, {CX, CY - 0.58 * RH}), POINTER);            // course arrow
    EXPECT_EQ(pixel(px, {CX, CY - 0.02 * RH}), CREAM);              // aircraft symbol
    EXPECT_EQ(pixel(px, {CX, CY - 0.9 * RH}), CREAM);               // lubber pointer
    EXPECT_EQ(pixel(px, {CX - 0.3 * RH, CY + 0.3 * RH}), GROUND);   // no face
}

TEST(Hsi, ToFromWindowRollsWithTheDrumPositionAndNothingElseChanges) {
    const WindowSize win = nav_flag_window_size(static_cast<double>(RECT.h));
    const double wx = CX + 0.455 * RH - win.w / 2, wy = CY - win.h / 2;
    const FlagAperture ap = flag_aperture(wx, wy, win.w, win.h);
    ASSERT_TRUE(ap.usable);
    const auto at = [&](double tofrom) {
        InstrumentValues v = course(0, 0, 0);
        v.nav1_tofrom = tofrom;
        return draw(v);
    };
    const auto inside_differs = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int differ = 0;
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 800; ++x) {
                const size_t i = static_cast<size_t>(y) * 800 + static_cast<size_t>(x);
                if (a[i] == b[i]) continue;
                // Every change lies in the window's opening.
                EXPECT_TRUE(ap.contains(x, y)) << x << "," << y;
                ++differ;
            }
        return differ;
    };
    const auto to = at(0), from = at(1), off = at(2), rolling = at(0.5);
    EXPECT_GT(inside_differs(to, from), 20);
    EXPECT_GT(inside_differs(from, off), 20);
    EXPECT_GT(inside_differs(to, off), 20);
    EXPECT_GT(inside_differs(to, rolling), 20);
    EXPECT_EQ(at(3), to);  // the drum is cyclic over its three cells
}

TEST(Hsi, BandsGiveTheSamePictureAsOnePass) {
    InstrumentValues v = course(75, 30, 0.4, true);
    v.heading_bug_rel_deg = 45;
    v.nav1_gs = 0.3;
    v.nav1_tofrom = 1.3;
    v.hsi_nav_flag = 0.5;
    v.hsi_hdg_flag = 0.8;
    const auto d = [&](TestFrame& f) { draw_hsi_whole(f, v); };
    EXPECT_EQ(draw_in_bands(800, 800, GROUND, 128, d), draw_whole(800, 800, GROUND, d));
    EXPECT_EQ(draw_in_bands(800, 800, GROUND, 51, d), draw_whole(800, 800, GROUND, d));
}

TEST(Hsi, ValuesThatAreNotNumbersDoNotStopTheDrawing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    InstrumentValues v{};
    v.heading_deg = v.heading_bug_rel_deg = v.nav1_obs_deg = v.nav1_cdi = v.nav1_gs = nan;
    v.nav1_tofrom = v.hsi_nav_flag = v.hsi_hdg_flag = nan;
    v.nav1_receiving = true;
    EXPECT_NE(draw(v), std::vector<uint32_t>(800 * 800, GROUND));
}

// ---------------------------------------------------------------------------------------------
// The compass card, from a card made here.

// Bilinear weights that add up to a hair under 1 lose one step in the truncation.
bool near_colour(uint32_t a, uint32_t b) {
    for (const int shift : {16, 8, 0}) {
        if (std::abs(channel(a, shift) - channel(b, shift)) > 1) return false;
    }
    return true;
}

Sprite card_of(uint64_t side, uint32_t colour, uint8_t alpha) {
    Sprite s;
    s.side = side;
    s.pixels.assign(side * side, colour);
    s.alpha.assign(side * side, alpha);
    return s;
}

// A card that is red in a wedge of +-6 degrees round its own north, grey elsewhere.
Sprite north_marked_card(double rh) {
    const uint64_t side = static_cast<uint64_t>(std::lround(HSI_ARTWORK_SIZE * rh));
    Sprite s = card_of(side, 0x808080, 255);
    const double c = (side - 1) / 2.0;
    for (uint64_t y = 0; y < side; ++y)
        for (uint64_t x = 0; x < side; ++x) {
            const double a = std::atan2(x - c, c - y) * 180 / 3.14159265358979323846;
            if (std::abs(a) < 6) s.pixels[y * side + x] = 0xFF0000;
        }
    return s;
}

TEST(HsiCard, TurnsSoTheHeadingStandsAtTheTop) {
    constexpr double rh = 150;
    const Sprite card = north_marked_card(rh);
    struct Case {
        double heading, north_at;  // screen angle of the card's north
    };
    for (const Case c : {Case{0, 0}, Case{90, -90}, Case{-90, 90}, Case{180, 180}, Case{450, -90}, Case{30, -30},
                         Case{359, 1}, Case{-1, 1}, Case{1, -1}, Case{361, -1}}) {
        TestFrame f(400, 400, GROUND);
        draw_hsi_card(f.data(), f.len(), f.w, f.h, card, 200, 200, rh, c.heading);
        const Point north = dial_point(200, 200, c.north_at, 0.8 * rh);
        const Point beside = dial_point(200, 200, c.north_at + 20, 0.8 * rh);
        EXPECT_TRUE(near_colour(f.at(north.x, north.y), 0xFF0000)) << c.heading;
        EXPECT_TRUE(near_colour(f.at(beside.x, beside.y), 0x808080)) << c.heading;
    }
}

TEST(HsiCard, OnlyTheRingIsDrawn) {
    constexpr double rh = 150;
    const Sprite card = card_of(static_cast<uint64_t>(std::lround(HSI_ARTWORK_SIZE * rh)), 0x808080, 255);
    TestFrame f(400, 400, GROUND);
    draw_hsi_card(f.data(), f.len(), f.w, f.h, card, 200, 200, rh, 17);
    for (const double a : {0.0, 77.0, 200.0}) {
        struct Case {
            double d;
            bool drawn;
        };
        for (const Case c : {Case{0.6, false}, Case{0.65, true}, Case{0.8, true}, Case{0.965, true},
                             Case{0.98, false}, Case{0.0, false}}) {
            const Point p = dial_point(200, 200, a, c.d * rh);
            if (c.drawn) {
                EXPECT_TRUE(near_colour(f.at(p.x, p.y), 0x808080)) << a << " " << c.d;
            } else {
                EXPECT_EQ(f.at(p.x, p.y), GROUND) << a << " " << c.d;
            }
        }
    }
}

TEST(HsiCard, NearlyTransparentTexelsAreSkippedAndTheRestBlended) {
    constexpr double rh = 150;
    const uint64_t side = static_cast<uint64_t>(std::lround(HSI_ARTWORK_SIZE * rh));
    struct Case {
        uint8_t alpha;
        uint32_t expect;
    };
    for (const Case c : {Case{0, GROUND}, Case{3, GROUND}, Case{5, blend_value(GROUND, 0xFFFFFF, 5 / 255.0)},
                         Case{128, blend_value(GROUND, 0xFFFFFF, 128 / 255.0)}, Case{255, 0xFFFFFF}}) {
        TestFrame f(400, 400, GROUND);
        draw_hsi_card(f.data(), f.len(), f.w, f.h, card_of(side, 0xFFFFFF, c.alpha), 200, 200, rh, 0);
        if (c.expect == GROUND) {
            EXPECT_EQ(f.at(200, 200 - 0.8 * rh), GROUND) << int(c.alpha);
        } else {
            EXPECT_TRUE(near_colour(f.at(200, 200 - 0.8 * rh), c.expect)) << int(c.alpha);
        }
    }
}

TEST(HsiCard, PackedTexelsGiveTheSamePicture) {
    // A card of every colour and opacity, turned: read from the packed words, each pixel is as
    // from the colour and alpha lists. A packed list of the wrong size is not read.
    constexpr double rh = 150;
    const uint64_t side = static_cast<uint64_t>(std::lround(HSI_ARTWORK_SIZE * rh));
    Sprite card = card_of(side, 0, 0);
    std::vector<uint32_t> packed(side * side);
    for (uint64_t i = 0; i < side * side; ++i) {
        card.pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
        card.alpha[i] = static_cast<uint8_t>(i * 40503u >> 3);
        packed[i] = card.pixels[i] | uint32_t{card.alpha[i]} << 24;
    }
    for (const double heading : {0.0, 33.3, 271.0}) {
        TestFrame plain(400, 400, GROUND), from_packed(400, 400, GROUND), short_list(400, 400, GROUND);
        draw_hsi_card(plain.data(), plain.len(), plain.w, plain.h, card, 200, 200, rh, heading);
        draw_hsi_card(from_packed.data(), from_packed.len(), from_packed.w, from_packed.h, card, 200, 200, rh,
                      heading, packed);
        draw_hsi_card(short_list.data(), short_list.len(), short_list.w, short_list.h, card, 200, 200, rh, heading,
                      std::span<const uint32_t>(packed).first(10));
        EXPECT_EQ(from_packed.px, plain.px) << heading;
        EXPECT_EQ(short_list.px, plain.px) << heading;
        EXPECT_NE(plain.px, std::vector<uint32_t>(400 * 400, GROUND));
    }
}

TEST(HsiCard, ACardSmallerThanTheRingIsReadOnlyInsideItself) {
    // A card far too small for the ring, and one of a single texel: nothing is read beyond their
    // last texel (the ring then maps outside them and stays empty).
    for (const uint64_t side : {1u, 2u, 40u}) {
        TestFrame f(400, 400, GROUND);
        draw_hsi_card(f.data(), f.len(), f.w, f.h, card_of(side, 0xFFFFFF, 255), 200, 200, 150, 33);
        EXPECT_EQ(f.px, std::vector<uint32_t>(400 * 400, GROUND)) << side;
    }
    // A card whose pixel lists do not match its side draws nothing.
    Sprite broken = card_of(400, 0xFFFFFF, 255);
    broken.alpha.resize(10);
    TestFrame f(400, 400, GROUND);
    draw_hsi_card(f.data(), f.len(), f.w, f.h, broken, 200, 200, 150, 0);
    EXPECT_EQ(f.px, std::vector<uint32_t>(400 * 400, GROUND));
}

TEST(HsiCard, CentreAtTheFrameEdgeIsClipped) {
    constexpr double rh = 150;
    const Sprite card = card_of(static_cast<uint64_t>(std::lround(HSI_ARTWORK_SIZE * rh)), 0x808080, 255);
    for (const Point c : {Point{0, 0}, Point{399.5, 10}, Point{-100, 200}, Point{200, 520}}) {
        TestFrame f(400, 400, GROUND);
        draw_hsi_card(f.data(), f.len(), f.w, f.h, card, c.x, c.y, rh, 10);
        SUCCEED();
    }
}

// ---------------------------------------------------------------------------------------------
// One warning flag on its own: box (20, 20, 200, 170), so the inner window starts 18.7 in.

constexpr double FX = 20, FY = 20, FW = 200, FH = 170;
constexpr double M = 0.11 * FH, XI = FX + M, YI = FY + M, IW = FW - 2 * M, IH = FH - 2 * M;

std::vector<uint32_t> flag(double value) {
    return draw_whole(240, 210, GROUND, [&](TestFrame& f) {
        draw_hsi_flag(f.data(), f.len(), f.w, f.h, FX, FY, FW, FH, value, "NAV");
    });
}

uint32_t flag_pixel(const std::vector<uint32_t>& px, double x, double y) {
    return px[static_cast<size_t>(std::lround(y)) * 240 + static_cast<size_t>(std::lround(x))];
}

// Counts label pixels in the label band: cream (light, neutral) and orange ones.
struct LabelInk {
    int cream = 0, orange = 0;
};
LabelInk label_ink(const std::vector<uint32_t>& px) {
    LabelInk ink;
    for (double y = YI + 0.1 * IH; y < YI + 0.6 * IH; y += 1)
        for (double x = XI; x < XI + IW; x += 1) {
            const uint32_t c = flag_pixel(px, x, y);
            if (brightness(c) > 500) ++ink.cream;
            if (red_of(c) > 120 && red_of(c) > green_of(c) + 60) ++ink.orange;
        }
    return ink;
}

TEST(HsiFlag, BarSlidesInFromTheRight) {
    // Track row clear of the well's shading (P between its top depth and 0.82).
    const double row = YI + 0.76 * IH;
    struct Case {
        double value, bar_from;  // left edge of the stripes as a fraction of the inner width
    };
    for (const Case c : {Case{0, 1}, Case{0.5, 0.5}, Case{0.25, 0.75}, Case{1, 0}, Case{-3, 1}, Case{7, 0}}) {
        const auto px = flag(c.value);
        for (double q = 0.12; q < 0.88; q += 0.02) {
            const uint32_t p = flag_pixel(px, XI + q * IW, row);
            if (q < c.bar_from - 0.02) {
                EXPECT_EQ(p, 0x0E0F10u) << c.value << " at " << q;
            } else if (q > c.bar_from + 0.02) {
                EXPECT_NE(p, 0x0E0F10u) << c.value << " at " << q;
            }
        }
    }
    EXPECT_EQ(flag(-3), flag(0));
    EXPECT_EQ(flag(7), flag(1));
}

TEST(HsiFlag, StripesAreMostlyOrangeAndRunDiagonally) {
    const auto px = flag(1);
    const double row = YI + 0.76 * IH;
    int orange = 0, dark = 0;
    for (double x = XI + 0.12 * IW; x < XI + 0.88 * IW; x += 1) {
        const uint32_t p = flag_pixel(px, x, row);
        orange += orange_ish(p);
        dark += brightness(p) < 120;
        // One row down is the same as one column left.
        EXPECT_EQ(flag_pixel(px, x, row + 1), flag_pixel(px, x + 1, row));
    }
    EXPECT_GT(orange, dark);
    EXPECT_GT(dark, 0);
}

TEST(HsiFlag, CreamLabelIsPushedOutAndAnOrangeOneBroughtIn) {
    const LabelInk off = label_ink(flag(0)), on = label_ink(flag(1)), half = label_ink(flag(0.5));
    EXPECT_GT(off.cream, 50);
    EXPECT_EQ(off.orange, 0);
    EXPECT_GT(on.orange, 50);
    EXPECT_EQ(on.cream, 0);
    // Half way each copy shows half of itself.
    EXPECT_GT(half.cream, off.cream / 4);
    EXPECT_LT(half.cream, off.cream * 3 / 4);
    EXPECT_GT(half.orange, on.orange / 4);
    EXPECT_LT(half.orange, on.orange * 3 / 4);
    // The cream half is left of the bar's edge, the orange one right of it.
    const auto px = flag(0.5);
    for (double y = YI + 0.1 * IH; y < YI + 0.6 * IH; y += 1) {
        for (double x = XI; x < XI + IW; x += 1) {
            const uint32_t c = flag_pixel(px, x, y);
            if (brightness(c) > 500) {
                EXPECT_LT(x, XI + 0.5 * IW + 1);
            }
            if (red_of(c) > 120 && red_of(c) > green_of(c) + 60) {
                EXPECT_GT(x, XI + 0.5 * IW - 1);
            }
        }
    }
}

TEST(HsiFlag, InnerCornersAreCutHard) {
    const auto px = flag(1);
    // Just inside the corner of the inner window the frame's well shows, not the label band.
    EXPECT_EQ(flag_pixel(px, std::ceil(XI), std::ceil(YI)), 0x101113u);
}

TEST(HsiFlag, BandsGiveTheSamePictureAsOnePass) {
    for (const double v : {0.0, 0.37, 1.0}) {
        const auto d = [&](TestFrame& f) { draw_hsi_flag(f.data(), f.len(), f.w, f.h, FX, FY, FW, FH, v, "HDG"); };
        EXPECT_EQ(draw_in_bands(240, 210, GROUND, 16, d), draw_whole(240, 210, GROUND, d)) << v;
    }
}

}  // namespace
}  // namespace zarv
