// What the panel artwork prints must stay readable under the needles and pointers as the
// drawers place them: a needle showing a value leaves that value's numeral and the dial's
// labels clear, numerals do not run together, and pointers end inside their windows.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "embedded_assets.h"
#include "panel/bar_strip.h"
#include "panel/engine_dials.h"
#include "panel/instrument_frame.h"
#include "panel/panel_layout.h"
#include "render/image_decoder.h"

namespace zarv {
namespace {

const RgbaImage& panel_picture(bool twin) {
    static const std::optional<RgbaImage> pictures[2] = {
        decode_image(embedded_asset("art/panel_default.png")),
        decode_image(embedded_asset("art/panel_twin.png"))};
    EXPECT_TRUE(pictures[twin].has_value());
    static const RgbaImage none;
    return pictures[twin] ? *pictures[twin] : none;
}

int picture_brightness(const RgbaImage& img, uint64_t x, uint64_t y) {
    const uint8_t* p = &img.rgba[(y * img.width + x) * 4];
    return (p[0] + p[1] + p[2]) / 3;
}

// Pixels of the picture's printed markings (cream on a dark face) that a drawing on a black
// frame of the picture's size covers, counted where `where` holds.
template <typename Where>
int covered_markings(const RgbaImage& img, const TestFrame& drawn, Where where) {
    int n = 0;
    for (uint64_t y = 0; y < img.height; ++y) {
        for (uint64_t x = 0; x < img.width; ++x) {
            if (drawn.px[y * drawn.w + x] == 0 || !where(x + 0.5, y + 0.5)) continue;
            if (picture_brightness(img, x, y) > 150) ++n;
        }
    }
    return n;
}

TEST(Legibility, TwinClusterNeedlesLeaveTheirNumeralsClear) {
    ThreadSettings keep;
    SS_SCALE = 1.0;
    const RgbaImage& img = panel_picture(true);
    ASSERT_GT(img.width, 0u);
    const LayoutRect rect{0, 0, img.width, img.height};
    const double e = static_cast<double>(img.height) / CLUSTER_H;
    struct Dial {
        const char* name;
        double lo, hi, step;
        double* slot;
        Point pivot;
        Point TwinNeedleTips::*tip;
        double dir;
    };
    InstrumentValues v;
    const Dial dials[] = {
        {"rpm left", 0, 3000, 500, &v.eng1_rpm, TWIN_RPM_PIVOT_LEFT, &TwinNeedleTips::rpm_left, -1},
        {"rpm right", 0, 3000, 500, &v.eng2_rpm, TWIN_RPM_PIVOT_RIGHT, &TwinNeedleTips::rpm_right, 1},
        {"egt left", 0, 1600, 400, &v.eng1_egt_c, TWIN_EGT_PIVOT_LEFT, &TwinNeedleTips::egt_left, -1},
        {"egt right", 0, 1600, 400, &v.eng2_egt_c, TWIN_EGT_PIVOT_RIGHT, &TwinNeedleTips::egt_right, 1},
        {"cht left", 0, 300, 100, &v.eng1_cht_c, TWIN_CHT_PIVOT_LEFT, &TwinNeedleTips::cht_left, -1},
        {"cht right", 0, 300, 100, &v.eng2_cht_c, TWIN_CHT_HUB_RIGHT, &TwinNeedleTips::cht_right, 1},
    };
    for (const Dial& d : dials) {
        for (double value = d.lo; value <= d.hi; value += d.step) {
            *d.slot = value;
            const Point tip = twin_needle_tips(v).*d.tip;
            TestFrame drawn(img.width, img.height, 0);
            draw_engine_needle(drawn.px.data(), drawn.px.size(), drawn.w, drawn.h, rect, d.pivot.x,
                               d.pivot.y, tip.x, tip.y, d.dir);
            // The numerals stand between the hub and the ticks, which begin beyond the tip.
            const Point hub = cluster_point(rect, d.pivot);
            const int covered = covered_markings(img, drawn, [&](double x, double y) {
                const double r = std::hypot(x - hub.x, y - hub.y) / e;
                return r > 40 && r < 138;
            });
            EXPECT_EQ(covered, 0) << d.name << " at " << value;
        }
    }
}

TEST(Legibility, EgtChtNeedlesAtNormalValuesLeaveTheLabelsClear) {
    ThreadSettings keep;
    SS_SCALE = 1.0;
    const RgbaImage& img = panel_picture(false);
    ASSERT_GT(img.width, 0u);
    const LayoutRect rect{0, 0, img.width, img.height};
    const DialGeometry g = dial_geometry(rect, SINGLE_PANEL_LAYOUT.left3);
    for (const double egt : {550.0, 700.0, 800.0, 950.0}) {
        for (const double cht : {120.0, 180.0, 230.0}) {
            InstrumentValues v;
            v.eng1_egt_c = egt;
            v.eng1_cht_c = cht;
            TestFrame drawn(img.width, img.height, 0);
            draw_single_engine_clock_and_temps(drawn.px.data(), drawn.px.size(), drawn.w, drawn.h,
                                               rect, SINGLE_PANEL_LAYOUT, v);
            // Inside the ticks and outside the hub only the labels are printed.
            const int covered = covered_markings(img, drawn, [&](double x, double y) {
                const double r = std::hypot(x - g.cx, y - g.cy) / g.r;
                return r > 0.12 && r < 0.55;
            });
            EXPECT_EQ(covered, 0) << "EGT " << egt << " CHT " << cht;
        }
    }
}

TEST(Legibility, SinglePointersEndInsideTheirWindows) {
    const RgbaImage& img = panel_picture(false);
    ASSERT_GT(img.width, 0u);
    const double W = static_cast<double>(img.width), H = static_cast<double>(img.height);
    for (const StripBox box : STRIP_BOXES) {
        const BarBox& b = strip_box(SINGLE_PANEL_LAYOUT, box);
        // The pointer's lowest row, under the pivot and at both ends of its swing.
        const auto y = static_cast<uint64_t>((b.y1 + SINGLE_POINTER_BELOW_BOX) * H) - 1;
        for (const double f : {0.1, 0.5, 0.9}) {
            const auto x = static_cast<uint64_t>((b.x0 + f * (b.x1 - b.x0)) * W);
            // The window's glass is near black; the bezel and the plate around it are lighter.
            EXPECT_LT(picture_brightness(img, x, y), 32) << static_cast<int>(box) << " at " << f;
        }
    }
}

// Columns of the numeral row holding printed digits, as runs [first, last]; the digits of one
// number, less than `join` apart, make one run.
std::vector<std::pair<int, int>> digit_runs(const TestFrame& a, const TestFrame& b, int x0, int x1,
                                            int y0, int y1, int join) {
    std::vector<std::pair<int, int>> runs;
    for (int x = x0; x < x1; ++x) {
        bool ink = false;
        // Only what both pictures show: the pointers stand elsewhere in each.
        for (int y = y0; y < y1 && !ink; ++y) {
            const size_t i = static_cast<size_t>(y) * a.w + static_cast<size_t>(x);
            ink = brightness(a.px[i]) > 300 && brightness(b.px[i]) > 300;
        }
        if (!ink) continue;
        if (!runs.empty() && runs.back().second >= x - join) {
            runs.back().second = x;
        } else {
            runs.push_back({x, x});
        }
    }
    return runs;
}

TEST(Legibility, TwinStripNumeralsStandApart) {
    ThreadSettings keep;
    for (const uint64_t k : {1, 2}) {
        SS_SCALE = static_cast<double>(k);
        const uint64_t w = 1600 * k, h = 900 * k;
        const LayoutRect rect{0, 0, w, h};
        InstrumentValues low, high;
        for (InstrumentValues* v : {&low, &high}) {
            const double f = v == &low ? 0.0 : 1e9;
            v->eng1_oil_temp_c = v->eng1_oil_press_psi = v->bus1_volts = f;
            v->eng1_fuel_flow_gph = v->fuel_left_gal = f;
            v->fuel_left_cap_gal = 50;
        }
        high.fuel_left_gal = 60;
        TestFrame a(w, h, 0), b(w, h, 0);
        draw_twin_bar_scales(a.px.data(), a.px.size(), w, h, rect, low);
        draw_twin_bar_strip(a.px.data(), a.px.size(), w, h, rect, low);
        draw_twin_bar_scales(b.px.data(), b.px.size(), w, h, rect, high);
        draw_twin_bar_strip(b.px.data(), b.px.size(), w, h, rect, high);
        const double s = static_cast<double>(h) / 1512;
        for (const StripBox box : STRIP_BOXES) {
            const BarBox& bb = strip_box(TWIN_PANEL_LAYOUT, box);
            const double X0 = bb.x0 * w, X1 = bb.x1 * w, Y0 = bb.y0 * h;
            const double bw = (X1 - X0 - 44 * s) / 2;
            // The left bar, numbers row.
            const double size = 17 * s;
            const auto runs = digit_runs(a, b, static_cast<int>(X0), static_cast<int>(X0 + 14 * s + bw),
                                         static_cast<int>(Y0 + 76 * s), static_cast<int>(Y0 + 92 * s),
                                         static_cast<int>(std::ceil(0.2 * size)));
            EXPECT_GE(runs.size(), 4u) << static_cast<int>(box) << " k " << k;
            // One number is at most three digits; numbers that run together make longer runs.
            const double three_digits = 3 * 0.62 * size;
            for (const auto& [first, last] : runs) {
                EXPECT_LE(last - first + 1, three_digits) << static_cast<int>(box) << " k " << k;
            }
            // And a readable gap between neighbours.
            for (size_t i = 1; i < runs.size(); ++i) {
                EXPECT_GE(runs[i].first - runs[i - 1].second, 0.3 * size) << static_cast<int>(box) << " k " << k;
            }
        }
    }
}

}  // namespace
}  // namespace zarv
