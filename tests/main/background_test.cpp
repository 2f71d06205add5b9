#include "main/background.h"

#include <gtest/gtest.h>

#include "drawing_settings.h"

#include <cmath>
#include <functional>
#include <limits>

#include "panel/airspeed_indicator.h"
#include "panel/bar_strip.h"
#include "panel/engine_dials.h"
#include "panel/hsi.h"
#include "panel/radio_altimeter.h"
#include "panel/vor_indicator.h"
#include "render/raster.h"
#include "ui/settings_layout.h"

namespace zarv {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const PanelArtwork& artwork() {
    static const PanelArtwork art = [] {
        auto loaded = load_panel_artwork();
        if (auto* err = std::get_if<std::string>(&loaded)) ADD_FAILURE() << *err;
        return std::get<PanelArtwork>(std::move(loaded));
    }();
    return art;
}

RgbaImage solid(uint64_t w, uint64_t h, uint32_t colour) {
    RgbaImage img{w, h, std::vector<uint8_t>(w * h * 4)};
    for (uint64_t i = 0; i < w * h; ++i) {
        img.rgba[4 * i] = colour >> 16, img.rgba[4 * i + 1] = (colour >> 8) & 0xFF;
        img.rgba[4 * i + 2] = colour & 0xFF, img.rgba[4 * i + 3] = 255;
    }
    return img;
}

// Plain backgrounds so that only what the build draws on top shows.
PanelArtwork plain_artwork(std::optional<uint32_t> twin_colour) {
    PanelArtwork art;
    art.default_background = solid(16, 9, 0x505050);
    if (twin_colour) art.twin_background = solid(16, 9, *twin_colour);
    art.airspeed = artwork().airspeed;
    return art;
}

// A 16:9 window exactly filled by its content.
FrameLayout layout(uint64_t W, uint64_t H, uint64_t k) { return {W, H, 0, 0, W, H, k}; }

InstrumentValues with_vspeeds(double vs1, double vne) {
    InstrumentValues v;
    v.vs1_kt = vs1;
    v.vne_kt = vne;
    return v;
}

TEST(AirspeedDial, FaceFollowsVne) {
    struct Case {
        double vs1, vne;
        int face;
    };
    const Case cases[] = {
        {50, 150, 160}, {50, 150.5, 200}, {50, 215, 200}, {50, 216, 300}, {50, 215.01, 300},
        {0, 0, 200},      // no V-speeds reported
        {10, 250, 200},   // an unbelievable stall speed: the default set stands in
        {50, 60, 200},    // an unbelievable Vne
        {48, 163, 200},   // the preview's set
        {50, NaN, 200},   // unknown Vne
        {NaN, NaN, 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(airspeed_full_scale(c.vs1, c.vne), c.face) << c.vs1 << " " << c.vne;
        EXPECT_EQ(background_full_scale(with_vspeeds(c.vs1, c.vne)), c.face);
    }
}

TEST(AirspeedDial, AngleInterpolatesTheFacesTable) {
    struct Case {
        int face;
        double kt, deg;
    };
    const Case cases[] = {
        {200, 70, 104.95}, {200, -5, -0.5}, {200, 250, 300.5}, {200, 0, -0.5}, {200, 200, 300.5},
        {200, NaN, 300.5}, {160, 150, 269.1}, {160, 20, 36.7},  {300, 290, 328.75}, {300, 10, 11.15},
    };
    for (const auto& c : cases) EXPECT_NEAR(airspeed_dial_angle(c.face, c.kt), c.deg, 1e-9) << c.face << " " << c.kt;
}

// Brightness and opacity of a decoded picture at angle a (0 up, clockwise) and distance d
// from its centre, d as a fraction of the side.
struct Picture {
    RgbaImage img;
    const uint8_t* at(double deg, double d) const {
        const double a = deg * 0.017453292519943295, half = img.width / 2.0;
        const auto x = static_cast<uint64_t>(half + d * img.width * std::sin(a));
        const auto y = static_cast<uint64_t>(half - d * img.width * std::cos(a));
        return &img.rgba[(y * img.width + x) * 4];
    }
    int brightness(double deg, double d) const {
        const uint8_t* p = at(deg, d);
        return (p[0] + p[1] + p[2]) / 3;
    }
};

// The printed scale of each face and the needle's table agree: every 10 kt tick lies where the
// table puts that speed, and there is bare face half-way between two ticks.
TEST(AirspeedDial, PrintedTicksSitAtTheTablesAngles) {
    const int faces[] = {160, 200, 300};
    for (size_t f = 0; f < 3; ++f) {
        const int fs = faces[f];
        SCOPED_TRACE(testing::Message() << fs << " kt face");
        auto img = decode_image(artwork().airspeed[f]);
        ASSERT_TRUE(img);
        ASSERT_EQ(img->width, 640u);
        const Picture face{std::move(*img)};
        // 312 units of dial radius in a picture of 640: just outside the coloured arcs, where
        // only the ticks reach.
        const double r = 0.95 * 312 / 640;
        const int step = fs == 300 ? 20 : 10;
        for (int kt = 40; kt <= fs; kt += step) {
            EXPECT_GT(face.brightness(airspeed_dial_angle(fs, kt), r), 150) << kt << " kt";
            const double between = airspeed_dial_angle(fs, kt - step / 4.0);
            EXPECT_LT(face.brightness(between, r), 60) << "before " << kt << " kt";
        }
        // Outside the dial the picture is transparent.
        EXPECT_EQ(face.img.rgba[3], 0);
        EXPECT_EQ(face.at(0, 0)[3], 255);
    }
}

TEST(NavArtwork, CardRingIsOpaqueWhereItIsReadAndTheAltimeterFaceFollowsItsScale) {
    const NavArtwork nav = embedded_nav_artwork();
    std::optional<Picture> pics[3];
    for (size_t i = 0; i < 3; ++i) {
        auto img = decode_image(nav[i]);
        ASSERT_TRUE(img) << i;
        EXPECT_EQ(img->width, img->height);
        pics[i] = Picture{std::move(*img)};
    }
    // The card is read between 0.645 and 0.97 of the instrument radius, the picture being 2.783
    // radii wide; bilinear reads there must find it opaque.
    for (double deg = 0; deg < 360; deg += 7.5)
        for (double rh : {0.645, 0.8, 0.97}) EXPECT_EQ(pics[1]->at(deg, rh / 2.783)[3], 255) << deg << " " << rh;
    // North at the top of the card: the N stands on the axis, between the 355 and 5 degree ticks.
    EXPECT_GT(pics[1]->brightness(0, 0.755 / 2.783), 100);

    // Radio altimeter, 2.42 radii wide: a tick at every 100 ft where the needle's scale puts it,
    // bare face half-way between two ticks of the upper part.
    const double ft[] = {0, 100, 200, 300, 400, 500, 1000, 1500, 2000, 2500};
    const double deg[] = {0, 30, 60, 90, 120, 150, 180, 225, 270, 315};
    for (int i = 0; i < 10; ++i) {
        EXPECT_GT(pics[2]->brightness(deg[i], 0.84 / 2.42), 150) << ft[i] << " ft";
        if (i >= 6) {
            EXPECT_LT(pics[2]->brightness(deg[i] - 4.5, 0.84 / 2.42), 60) << "before " << ft[i] << " ft";
        }
    }
    // Faces are transparent in their corners, where the panel shows.
    for (const auto& p : pics) EXPECT_EQ(p->img.rgba[3], 0);
}

TEST(Background, RebuildsWhenItsKeyChanges) {
    ThreadSettings keep;
    MainBuffers buf;
    BackgroundState st;
    const PanelArtwork art = plain_artwork(std::nullopt);
    const InstrumentValues v = with_vspeeds(48, 163);

    EXPECT_TRUE(background_build_if_needed(buf, st, art, layout(160, 90, 2), v, false));
    EXPECT_EQ(st.generation, 1u);
    EXPECT_EQ(buf.base.size(), 320u * 180);
    EXPECT_EQ(buf.frame, buf.base);
    EXPECT_EQ(buf.window.size(), 160u * 90);
    EXPECT_FALSE(background_build_if_needed(buf, st, art, layout(160, 90, 2), v, false));
    EXPECT_EQ(st.generation, 1u);

    struct Change {
        const char* what;
        FrameLayout layout;
        InstrumentValues values;
        bool twin, hsi = false;
    };
    InstrumentValues bigger_tanks = with_vspeeds(50, 250);
    bigger_tanks.fuel_left_cap_gal = 200;
    InstrumentValues bus_24 = bigger_tanks;
    bus_24.volts_24 = true;
    // One pixel wider with the same content rectangle still rebuilds and resizes the window buffer.
    const Change changes[] = {
        {"one pixel wider", {161, 90, 0, 0, 160, 90, 2}, v, false},
        {"one pixel taller", {161, 91, 0, 0, 160, 90, 2}, v, false},
        {"content moved", {161, 91, 1, 0, 160, 90, 2}, v, false},
        {"factor", {161, 91, 1, 0, 160, 90, 1}, v, false},
        {"dial range", {161, 91, 1, 0, 160, 90, 1}, with_vspeeds(50, 250), false},
        {"engine layout", {161, 91, 1, 0, 160, 90, 1}, with_vspeeds(50, 250), true},
        {"navigation layout", {161, 91, 1, 0, 160, 90, 1}, with_vspeeds(50, 250), true, true},
        {"twin fuel scale", {161, 91, 1, 0, 160, 90, 1}, bigger_tanks, true, true},
        {"twin bus system", {161, 91, 1, 0, 160, 90, 1}, bus_24, true, true},
    };
    const bool hsi = NAV_HSI_LAYOUT.load();
    uint64_t generation = st.generation;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        NAV_HSI_LAYOUT = c.hsi;
        EXPECT_TRUE(background_build_if_needed(buf, st, art, c.layout, c.values, c.twin));
        EXPECT_EQ(st.generation, ++generation);
        EXPECT_EQ(buf.window.size(), c.layout.W * c.layout.H);
        EXPECT_EQ(buf.base.size(), c.layout.hiW() * c.layout.hiH());
    }
    NAV_HSI_LAYOUT = hsi;
    // Black outside the content rectangle: the content moved one window pixel right.
    EXPECT_EQ(buf.base[0], 0x000000u);
    EXPECT_EQ(buf.window[0], 0x000000u);

    // The single layout's strip is printed on its picture: the tanks and the bus change nothing.
    background_build_if_needed(buf, st, art, layout(160, 90, 1), with_vspeeds(50, 250), false);
    EXPECT_FALSE(background_build_if_needed(buf, st, art, layout(160, 90, 1), bus_24, false));
}

TEST(Background, CarriesTheFixedFacesOfTheNavigationLayout) {
    ThreadSettings keep;
    nav_artwork_set(embedded_nav_artwork());
    const bool was = NAV_HSI_LAYOUT.load();
    const FrameLayout L = layout(1280, 720, 1);
    for (const bool twin : {false, true}) {
        const PanelLayout& P = twin ? TWIN_PANEL_LAYOUT : SINGLE_PANEL_LAYOUT;
        const uint32_t picture = twin ? 0x203040 : 0x505050;
        for (const bool hsi : {false, true}) {
            SCOPED_TRACE(testing::Message() << "twin " << twin << " hsi " << hsi);
            NAV_HSI_LAYOUT = hsi;
            MainBuffers buf;
            BackgroundState st;
            background_build_if_needed(buf, st, plain_artwork(0x203040), L, with_vspeeds(48, 163), twin);
            // Each slot as its face alone draws it over the plain picture, at the middle and
            // off it on the face; a slot without a fixed face shows the picture.
            using Face = std::function<void(uint32_t*, uint64_t)>;
            const auto expect = [&](const DialPlacement& d, const Face& draw) {
                std::vector<uint32_t> want(1280 * 720, picture);
                if (draw) draw(want.data(), want.size());
                const double r = 0.3 * d.r * 720;
                for (const Point p : {Point{1280 * d.cx, 720 * d.cy}, Point{1280 * d.cx - r, 720 * d.cy + r}}) {
                    const size_t i = static_cast<size_t>(p.y) * 1280 + static_cast<size_t>(p.x);
                    EXPECT_EQ(buf.base[i], want[i]) << d.cx << "," << d.cy;
                    if (draw) {
                        EXPECT_NE(want[i], picture);
                    }
                }
            };
            const LayoutRect rect = L.layout_rect();
            const auto vor = [&](const DialPlacement& d, const char* label) {
                return Face([&rect, d, label](uint32_t* px, uint64_t n) { draw_vor_face(px, n, 1280, 720, rect, d, label); });
            };
            expect(P.vor2, vor(P.vor2, "VOR 2"));
            if (hsi) {
                expect(P.top_right, [&](uint32_t* px, uint64_t n) { draw_radio_altimeter_face(px, n, 1280, 720, rect, P.top_right); });
                expect(P.heading, [&](uint32_t* px, uint64_t n) { draw_hsi_face(px, n, 1280, 720, rect, P.heading); });
            } else {
                expect(P.top_right, vor(P.top_right, "VOR 1"));
                expect(P.heading, nullptr);  // the heading indicator draws all of itself
            }
        }
    }
    NAV_HSI_LAYOUT = was;
}

TEST(Background, RebuildInPlaceLeavesNothingOfThePreviousPicture) {
    // The same buffers rebuilt again and again, mostly at one frame size: whatever the content
    // rectangle left behind must be black again, and the picture must fill the new rectangle.
    ThreadSettings keep;
    MainBuffers buf;
    BackgroundState st;
    const PanelArtwork art = plain_artwork(std::nullopt);
    const FrameLayout layouts[] = {
        {200, 113, 0, 0, 200, 113, 2},  // fills the frame
        {200, 113, 30, 0, 140, 79, 2},  // smaller, off the corner: black left, right and below
        {200, 113, 0, 17, 200, 79, 2},  // black bands above and below
        {200, 113, 0, 0, 200, 113, 2},
        {120, 68, 10, 4, 100, 56, 1},   // a smaller frame in the same buffers
        {201, 113, 1, 0, 200, 113, 2},  // and a larger one again
    };
    for (const FrameLayout& L : layouts) {
        SCOPED_TRACE(testing::Message() << L.W << "x" << L.H << " content " << L.offx << "," << L.offy << " "
                                        << L.cw << "x" << L.ch << " k " << L.k);
        background_build_if_needed(buf, st, art, L, with_vspeeds(48, 163), false);
        const auto r = L.layout_rect();
        ASSERT_EQ(buf.base.size(), L.hiW() * L.hiH());
        size_t lit_outside = 0;
        for (uint64_t y = 0; y < L.hiH(); ++y)
            for (uint64_t x = 0; x < L.hiW(); ++x) {
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                lit_outside += !inside && buf.base[y * L.hiW() + x] != 0;
            }
        EXPECT_EQ(lit_outside, 0u);
        const auto plate = (r.y + r.h * 8 / 10) * L.hiW() + r.x + r.w * 6 / 10;  // bare panel
        EXPECT_EQ(buf.base[plate], 0x505050u);
        EXPECT_EQ(buf.frame, buf.base);
    }
}

TEST(Background, DrawsTheChosenFaceOnlyInItsSquare) {
    ThreadSettings keep;
    const PanelArtwork art = plain_artwork(std::nullopt);
    const FrameLayout L = layout(320, 180, 1);
    auto build = [&](double vne) {
        MainBuffers buf;
        BackgroundState st;
        background_build_if_needed(buf, st, art, L, with_vspeeds(50, vne), false);
        return buf.base;
    };
    const auto f160 = build(140), f200 = build(180), f300 = build(250);
    const double side = std::round(180 * 0.1531 * 2 * 640 / 624);
    const double cx = 320 * 0.3042, cy = 180 * 0.1933;
    auto inside = [&](uint64_t x, uint64_t y) {
        return std::abs(x - cx) <= side / 2 + 1 && std::abs(y - cy) <= side / 2 + 1;
    };
    size_t differ[3] = {0, 0, 0};
    for (uint64_t y = 0; y < 180; ++y)
        for (uint64_t x = 0; x < 320; ++x) {
            const size_t i = y * 320 + x;
            if (!inside(x, y)) {
                ASSERT_EQ(f160[i], f200[i]) << x << "," << y;
                ASSERT_EQ(f200[i], f300[i]) << x << "," << y;
            } else {
                differ[0] += f160[i] != f200[i];
                differ[1] += f200[i] != f300[i];
                differ[2] += f160[i] != f300[i];
            }
        }
    for (size_t d : differ) EXPECT_GT(d, 100u);
    // The face covers its dial: the plain background no longer shows at the centre.
    EXPECT_NE(f200[static_cast<size_t>(cy) * 320 + static_cast<size_t>(cx)], 0x505050u);
}

TEST(Background, EngineMarkingsOfEachLayoutAndTwinPicture) {
    ThreadSettings keep;
    const FrameLayout L = layout(1280, 720, 1);
    const double W = 1280, H = 720;
    const PanelLayout& S = SINGLE_PANEL_LAYOUT;
    auto px = [&](const std::vector<uint32_t>& base, double x, double y) {
        return base[static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)];
    };
    // Sample points: the middle of a green and of a red band, the hour meter's window and the
    // middle of the exhaust-gas dial's red arc.
    const BarBox& oil_t = S.oil_temp;
    const double band_y = H * oil_t.y0 + 0.18 * H * (oil_t.y1 - oil_t.y0);
    const Point green{W * (oil_t.x0 + 0.55 * (oil_t.x1 - oil_t.x0)), band_y};
    const Point red{W * (oil_t.x0 + 0.9 * (oil_t.x1 - oil_t.x0)), band_y};
    const Point tach{W * S.left2.cx, H * S.left2.cy + 0.535 * H * S.left2.r};
    const double egt_r = H * S.left3.r, t = 123.6 * 0.017453292519943295;
    const Point arc{W * S.left3.cx + 0.71 * egt_r * std::sin(t), H * S.left3.cy - 0.71 * egt_r * std::cos(t)};
    const Point plate{W * 0.6, H * 0.8};  // bare panel between the dials and the strip
    // The middle of the twin left RPM dial's green arc, at 2250 rpm.
    const double rpm = (-52 + 118 * 22.5 / 30) * 0.017453292519943295;
    const Point rpm_arc = cluster_point(L.layout_rect(), {TWIN_RPM_CENTRE_LEFT.x + 148 * std::cos(rpm),
                                                         TWIN_RPM_CENTRE_LEFT.y - 148 * std::sin(rpm)});

    struct Case {
        const char* what;
        std::optional<uint32_t> twin_picture;
        bool twin;
        bool markings;
        uint32_t plate;
    };
    const Case cases[] = {
        {"single", 0x203040, false, true, 0x505050},
        {"twin", 0x203040, true, false, 0x203040},
        {"twin without its picture", std::nullopt, true, false, 0x505050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainBuffers buf;
        BackgroundState st;
        background_build_if_needed(buf, st, plain_artwork(c.twin_picture), L, with_vspeeds(48, 163), c.twin);
        EXPECT_EQ(px(buf.base, plate.x, plate.y), c.plate);
        if (c.markings) {
            EXPECT_EQ(px(buf.base, green.x, green.y), 0x3E9E5Au);
            EXPECT_EQ(px(buf.base, red.x, red.y), 0xC0392Bu);
        } else {
            // The twin strip's own printed scales stand in the same boxes.
            std::vector<uint32_t> want(1280 * 720, c.plate);
            draw_twin_bar_scales(want.data(), want.size(), 1280, 720, L.layout_rect(), with_vspeeds(48, 163));
            for (const Point p : {green, red}) EXPECT_EQ(px(buf.base, p.x, p.y), px(want, p.x, p.y));
        }
        EXPECT_EQ(px(buf.base, tach.x, tach.y) == 0x0C0C0Du, c.markings);
        EXPECT_EQ(px(buf.base, arc.x, arc.y) == 0xC0392Bu, c.markings);
        EXPECT_EQ(px(buf.base, rpm_arc.x, rpm_arc.y) == 0x3E9E5Au, c.twin);
    }
}

TEST(Background, DirtyRectanglesHaveAMarginOf6kPlus2) {
    const PanelLayout& P = SINGLE_PANEL_LAYOUT;
    struct Case {
        uint64_t k;
        int64_t margin;
    };
    for (const auto& c : {Case{1, 8}, Case{2, 14}, Case{3, 20}}) {
        SCOPED_TRACE(testing::Message() << "k " << c.k);
        const FrameLayout L{1600, 900, 0, 0, 1600, 900, c.k};
        const auto rects = background_dirty_rects(L, P);
        ASSERT_EQ(rects.size(), 15u);
        const double k = static_cast<double>(c.k);
        // The airspeed indicator: a square of 1.1 r each side of the centre, plus the margin.
        const double X = 1600 * k * P.airspeed.cx, Y = 900 * k * P.airspeed.cy, half = P.airspeed.r * 900 * k * 1.1;
        const DirtyRect& asi = rects[3];
        EXPECT_EQ(static_cast<int64_t>(asi.x), static_cast<int64_t>(std::floor(X - half)) - c.margin);
        EXPECT_EQ(static_cast<int64_t>(asi.y), static_cast<int64_t>(std::floor(Y - half)) - c.margin);
        EXPECT_EQ(static_cast<int64_t>(asi.x + asi.w), static_cast<int64_t>(std::ceil(X + half)) + c.margin);
        EXPECT_EQ(static_cast<int64_t>(asi.y + asi.h), static_cast<int64_t>(std::ceil(Y + half)) + c.margin);
        // The caption band is clipped to the window; the corner icons' rectangle is the one
        // they are drawn in, from the gear's left edge to the fullscreen icon's right one.
        EXPECT_EQ(rects[12].x, 0u);
        EXPECT_EQ(rects[12].y, 0u);
        const UiRect gear = gear_icon_rect(1600, 900), full = fullscreen_icon_rect(1600, 900);
        const DirtyRect& icons = rects[13];
        const auto ik = static_cast<int64_t>(c.k);
        EXPECT_EQ(static_cast<int64_t>(icons.x), ik * static_cast<int64_t>(gear.x) - c.margin);
        EXPECT_EQ(static_cast<int64_t>(icons.y), std::max<int64_t>(ik * static_cast<int64_t>(gear.y) - c.margin, 0));
        EXPECT_EQ(static_cast<int64_t>(icons.x + icons.w),
                  std::min<int64_t>(ik * static_cast<int64_t>(full.x + full.w) + c.margin, 1600 * ik));
        EXPECT_EQ(static_cast<int64_t>(icons.y + icons.h), ik * static_cast<int64_t>(full.y + full.h) + c.margin);
        // The update button in the bottom-right corner, sized by the window height.
        const double s = 900 / 1080.0;
        const auto bw = static_cast<int64_t>(168 * s), M = static_cast<int64_t>(10 * s);
        const DirtyRect& button = rects[14];
        EXPECT_EQ(static_cast<int64_t>(button.x), static_cast<int64_t>(k * (1600 - bw - M)) - c.margin);
        EXPECT_EQ(static_cast<int64_t>(button.y + button.h),
                  std::min<int64_t>(static_cast<int64_t>(k * (900 - M)) + c.margin, 900 * c.k));
    }
    // The left dials of a layout that starts left of the window are cut at its edge; a
    // rectangle with nothing left inside is not listed.
    const FrameLayout tiny{4, 2, 0, 0, 4, 2, 1};
    for (const DirtyRect& r : background_dirty_rects(tiny, P)) {
        EXPECT_GT(r.w, 0u);
        EXPECT_GT(r.h, 0u);
        EXPECT_LE(r.x + r.w, 4u);
        EXPECT_LE(r.y + r.h, 2u);
    }
}

// One drawn pass of the loop from the background to the present, with counting drawers.
struct Loop {
    MainBuffers buf;
    BackgroundState bg;
    UnchangedFrameState unchanged;
    BackdropState backdrop;
    PanelArtwork art = plain_artwork(std::nullopt);
    FrameLayout L = layout(320, 180, 2);
    int panel_draws = 0, overlay_draws = 0, presents = 0;
    uint32_t panel_colour = 0xFF00FF;

    struct Result {
        PassSkip skip;
        Composition composed;
    };
    Result pass(const PassInputs& in) {
        background_build_if_needed(buf, bg, art, L, with_vspeeds(48, 163), false);
        const PassSkip skip = unchanged_frame_tests(unchanged, bg, buf, L, in);
        FrameDrawers draw;
        draw.panel = [&](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
            ++panel_draws;
            // Something moving inside the airspeed indicator's rectangle.
            fill_circle(px, len, w, h, L.hiW() * SINGLE_PANEL_LAYOUT.airspeed.cx,
                        L.hiH() * SINGLE_PANEL_LAYOUT.airspeed.cy, 10, panel_colour, 1.0);
        };
        draw.overlay = [&](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
            ++overlay_draws;
            fill_rect_aa(px, len, w, h, 2 * 100, 2 * 50, 2 * 80, 2 * 60, 0x336699);
        };
        draw.overlay_rect = [] { return std::array<uint64_t, 4>{100, 50, 80, 60}; };
        const Composition c = compose_frame(buf, backdrop, bg, L, in, skip, draw);
        resolve_frame(buf, L, in, c);
        EXPECT_EQ(buf.window.size(), L.W * L.H);  // what the present needs
        ++presents;
        return {skip, c};
    }
};

TEST(Composition, IdlePassWithNothingChangedWritesNoPixel) {
    ThreadSettings keep;
    Loop loop;
    PassInputs idle;  // no preview, no live data, overlay closed, nothing animating
    EXPECT_FALSE(loop.pass(idle).skip.skip_all());  // the first idle pass has no key to compare
    EXPECT_EQ(loop.panel_draws, 1);

    const auto frame = loop.buf.frame, window = loop.buf.window;
    const auto r = loop.pass(idle);
    EXPECT_TRUE(r.skip.unchanged_idle);
    EXPECT_EQ(r.composed.which, ComposeCase::Skipped);
    EXPECT_EQ(loop.panel_draws, 1);
    EXPECT_EQ(loop.buf.frame, frame);
    EXPECT_EQ(loop.buf.window, window);
    EXPECT_EQ(loop.presents, 2);  // presented all the same

    // Any value of the key, or a pass that is not idle, makes the next pass a drawn one.
    struct Step {
        const char* what;
        PassInputs in;
        bool skipped;
    };
    PassInputs hovered = idle;
    hovered.hovered_widget = 16;
    PassInputs button = idle;
    button.update_button = {true, "更新", 1};
    PassInputs preview = idle;
    preview.preview = true;
    PassInputs live = idle;
    live.showing_live = true;
    const Step steps[] = {
        {"hover", hovered, false}, {"hover again", hovered, true},  {"button", button, false},
        {"button again", button, true}, {"preview", preview, false}, {"idle after preview", button, false},
        {"idle again", button, true},   {"live", live, false},       {"live again", live, false},
    };
    for (const auto& s : steps) EXPECT_EQ(loop.pass(s.in).skip.skip_all(), s.skipped) << s.what;

    // A rebuild (here the window grew by a pixel) always leads to a drawn pass.
    loop.L = {321, 180, 0, 0, 320, 180, 2};
    EXPECT_FALSE(loop.pass(button).skip.skip_all());
}

TEST(Composition, DirtyPassRestoresOnlyTheListedRectangles) {
    ThreadSettings keep;
    Loop loop;
    PassInputs live;
    live.showing_live = true;
    loop.pass(live);
    const uint64_t hiW = loop.L.hiW();
    // Scribble on the frame and the window: inside the airspeed rectangle and on bare panel.
    const uint64_t in_x = static_cast<uint64_t>(hiW * SINGLE_PANEL_LAYOUT.airspeed.cx) + 30;
    const uint64_t in_y = static_cast<uint64_t>(loop.L.hiH() * SINGLE_PANEL_LAYOUT.airspeed.cy);
    const uint64_t out_x = static_cast<uint64_t>(hiW * 0.6), out_y = static_cast<uint64_t>(loop.L.hiH() * 0.8);
    loop.buf.frame[in_y * hiW + in_x] = 0x123456;
    loop.buf.frame[out_y * hiW + out_x] = 0x654321;
    loop.buf.window[(out_y / 2) * loop.L.W + out_x / 2] = 0x654321;

    const auto r = loop.pass(live);
    EXPECT_EQ(r.composed.which, ComposeCase::Dirty);
    EXPECT_EQ(loop.buf.frame[in_y * hiW + in_x], loop.buf.base[in_y * hiW + in_x]);
    EXPECT_EQ(loop.buf.frame[out_y * hiW + out_x], 0x654321u);
    EXPECT_EQ(loop.buf.window[(out_y / 2) * loop.L.W + out_x / 2], 0x654321u);
    // The panel's drawing reached the window through the dirty resolve.
    const uint64_t cx = static_cast<uint64_t>(loop.L.W * SINGLE_PANEL_LAYOUT.airspeed.cx);
    const uint64_t cy = static_cast<uint64_t>(loop.L.H * SINGLE_PANEL_LAYOUT.airspeed.cy);
    EXPECT_EQ(loop.buf.window[cy * loop.L.W + cx], 0xFF00FFu);
}

TEST(Composition, OverlayOpensOverADimmedBackdropAndClosesWithAFullRedraw) {
    ThreadSettings keep;
    Loop loop;
    PassInputs closed;
    closed.showing_live = true;
    loop.pass(closed);

    PassInputs open = closed;
    open.overlay_open = true;
    open.overlay_values = "caret 0";
    PassInputs open_blink = open;
    open_blink.overlay_values = "caret 1";
    open.overlay_open_before = open_blink.overlay_open_before = true;
    PassInputs opening = open;
    opening.overlay_open_before = false;
    PassInputs closing = closed;
    closing.overlay_open_before = true;
    // The panel behind the overlay is drawn in the other navigation layout at once.
    PassInputs classic = open_blink;
    classic.nav_hsi = false;
    classic.overlay_values = "caret 1 classic";

    struct Step {
        const char* what;
        PassInputs in;
        ComposeCase expect;
        bool backdrop;
    };
    const Step steps[] = {
        {"opening", opening, ComposeCase::Full, true},
        {"only the caret blinks", open_blink, ComposeCase::OverlayOnly, true},
        {"nothing changed", open_blink, ComposeCase::Skipped, true},
        {"the navigation layout changes", classic, ComposeCase::Full, true},
        {"only the caret blinks again", classic, ComposeCase::Skipped, true},
        {"closing", closing, ComposeCase::Full, false},
        {"closed", closed, ComposeCase::Dirty, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const int panels = loop.panel_draws;
        const auto r = loop.pass(s.in);
        EXPECT_EQ(r.composed.which, s.expect);
        EXPECT_EQ(loop.buf.backdrop.has_value(), s.backdrop);
        EXPECT_EQ(loop.panel_draws - panels, s.expect == ComposeCase::Full || s.expect == ComposeCase::Dirty ? 1 : 0);
        if (s.expect == ComposeCase::OverlayOnly) {
            // The overlay's rectangle widened by 6 window pixels, in frame pixels.
            EXPECT_EQ(r.composed.overlay_area.x, 2u * 94);
            EXPECT_EQ(r.composed.overlay_area.y, 2u * 44);
            EXPECT_EQ(r.composed.overlay_area.w, 2u * 92);
            EXPECT_EQ(r.composed.overlay_area.h, 2u * 72);
        }
    }
    // The backdrop was dimmed: a panel pixel behind the overlay is darker than the background.
    PassInputs reopen = opening;
    loop.pass(reopen);
    const uint64_t hiW = loop.L.hiW();
    const uint64_t x = static_cast<uint64_t>(hiW * 0.6), y = static_cast<uint64_t>(loop.L.hiH() * 0.8);
    EXPECT_LT((loop.buf.backdrop->at(y * hiW + x) >> 8) & 0xFF, (loop.buf.base[y * hiW + x] >> 8) & 0xFF);
    // Closing redraws the whole frame, so the dimming is gone everywhere.
    loop.pass(closing);
    EXPECT_EQ(loop.buf.frame[y * hiW + x], loop.buf.base[y * hiW + x]);
}

}  // namespace
}  // namespace zarv
