/*
 * Runs the panel drawers over absurd content rectangles and over buffers with too few pixels, then
 * searches the buffer for writes that do not belong there. every_drawer() wraps the drawing
 * functions in one common signature so that both tests can loop over a single list; its last four
 * entries draw the complete panel and change the global layout flags as they do so. The first test
 * puts guard words behind a small frame, the second compares a short buffer with a full one
 * through first_wrong_pixel(). Both set the factor and the band before drawing and put the two
 * layout flags back at their end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drawing_settings.h"
#include "panel/airspeed_indicator.h"
#include "panel/altimeter.h"
#include "panel/attitude_indicator.h"
#include "panel/bar_strip.h"
#include "panel/engine_dials.h"
#include "panel/heading_indicator.h"
#include "panel/hsi.h"
#include "panel/panel.h"
#include "panel/preview.h"
#include "panel/radio_altimeter.h"
#include "panel/turn_coordinator.h"
#include "panel/vertical_speed_indicator.h"
#include "panel/vor_indicator.h"

namespace zarv {
namespace {

// A content rectangle can be empty or absurd (a window shrunk to nothing, a size read wrong):
// every drawer must then draw what it can without undefined behaviour (the sanitizer build
// stops on any) and without writing outside the frame.
using Drawer = std::function<void(uint32_t*, uint64_t, uint64_t, uint64_t, const LayoutRect&,
                                  const InstrumentValues&)>;

struct NamedDrawer {
    // Shown in failure messages, and also searched for the word "panel" by the second test, so a
    // single instrument must not have that word in its name.
    const char* name;
    Drawer draw;
};

std::vector<NamedDrawer> every_drawer() {
    // This has to stay a reference: the lambdas below capture by reference and run after this
    // function has returned, when a local copy of the layout would be gone.
    const PanelLayout& l = SINGLE_PANEL_LAYOUT;
    using V = const InstrumentValues&;
    using R = const LayoutRect&;
    std::vector<NamedDrawer> drawers = {
        {"airspeed", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_airspeed_indicator(p, n, w, h, r, l, v.ias_kt, v.vs1_kt, v.vne_kt);
         }},
        {"altimeter", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_altimeter(p, n, w, h, r, l, v.altitude_ft, v.baro_inhg);
         }},
        {"attitude", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_attitude_indicator(p, n, w, h, r, l.attitude, v.pitch_deg, v.bank_deg);
         }},
        {"turn", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_turn_coordinator(p, n, w, h, r, l.turn, v.turn_rate_dps, v.slip_ball);
         }},
        {"heading", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_heading_indicator(p, n, w, h, r, l.heading, v);
         }},
        {"hsi", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             // The fixed face and the moving parts are separate functions. Both get the same
             // rectangle, the face first because the rest is painted over it.
             draw_hsi_face(p, n, w, h, r, l.heading);
             draw_hsi(p, n, w, h, r, l.heading, v);
         }},
        {"vsi", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_vertical_speed_indicator(p, n, w, h, r, l, v.vertical_speed_fpm);
         }},
        {"vor", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_vor_face(p, n, w, h, r, l.vor2, "VOR 1");
             draw_vor_indicator(p, n, w, h, r, l.vor2, v.nav1_obs_deg, v.nav1_cdi, v.nav1_gs, v.nav1_tofrom);
         }},
        {"radio altimeter", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_radio_altimeter_face(p, n, w, h, r, l.top_right);
             draw_radio_altimeter(p, n, w, h, r, l.top_right, v);
         }},
        {"single bar strip", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_single_bar_strip(p, n, w, h, r, l, v);
         }},
        {"twin bar strip", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_twin_bar_scales(p, n, w, h, r, v);
             draw_twin_bar_strip(p, n, w, h, r, v);
         }},
        {"single engine", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_single_engine_dials(p, n, w, h, r, l, v);
         }},
        {"twin engine", [&](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r, V v) {
             draw_twin_engine_cluster(p, n, w, h, r, v);
         }},
    };
    for (bool twin : {false, true}) {
        for (bool hsi : {false, true}) {
            drawers.push_back({twin ? (hsi ? "twin panel, HSI" : "twin panel")
                                    : (hsi ? "single panel, HSI" : "single panel"),
                               [twin, hsi](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, R r,
                                           V v) {
                                   // The flags are set when the drawer runs, not when the list is
                                   // built, and they stay set afterwards. twin and hsi are
                                   // captured by value because the loop variables end before the
                                   // first call.
                                   TWIN_LAYOUT = twin;
                                   NAV_HSI_LAYOUT = hsi;
                                   draw_panel(p, n, w, h, r, v);
                               }});
        }
    }
    return drawers;
}

TEST(DegenerateRect, EveryDrawerStaysInsideTheFrame) {
    // Large enough that a side squared (2^80) no longer fits 64 bits.
    constexpr uint64_t HUGE_SIDE = uint64_t{1} << 40;
    // Adding HUGE_SIDE to this wraps round: the right edge x + w comes out as 2^40 - 1001, which
    // is less than x.
    constexpr uint64_t FAR = UINT64_MAX - 1000;
    struct Case {
        const char* name;
        LayoutRect rect;
    };
    // The calls without a frame below pick entries 0 ("empty") and 6 ("normal") by index, so new
    // cases belong at the end.
    const Case cases[] = {
        {"empty", {0, 0, 0, 0}},
        {"empty inside", {20, 10, 0, 0}},
        {"no height", {0, 0, 64, 0}},
        {"no width", {0, 0, 0, 36}},
        {"one pixel", {3, 3, 1, 1}},
        {"tiny", {0, 0, 4, 2}},
        {"normal", {0, 0, 64, 36}},
        {"beyond the frame", {1000, 1000, 64, 36}},
        {"huge", {0, 0, HUGE_SIDE, HUGE_SIDE}},
        {"huge and far", {FAR, FAR, HUGE_SIDE, HUGE_SIDE}},
        {"widest", {0, 0, UINT64_MAX, UINT64_MAX}},
    };
    const InstrumentValues records[] = {InstrumentValues{}, preview_instrument_values(6.2)};
    constexpr uint64_t W = 64, H = 36, GUARD = 256;
    constexpr uint32_t GROUND = 0x202020, SENTINEL = 0x5A5A5A5A;
    ThreadSettings keep;
    const bool twin = TWIN_LAYOUT, hsi = NAV_HSI_LAYOUT;
    for (double scale : {1.0, 3.0}) {
        SS_SCALE = scale;
        RENDER_BAND = {0, static_cast<int32_t>(H)};
        for (const NamedDrawer& d : every_drawer()) {
            for (const Case& c : cases) {
                for (const InstrumentValues& v : records) {
                    // A new buffer for each draw ties a failure to one drawer, case and record. It
                    // has 2304 frame pixels followed by 256 guard words.
                    std::vector<uint32_t> px(W * H + GUARD, SENTINEL);
                    std::fill(px.begin(), px.begin() + W * H, GROUND);
                    // The length passed is that of the frame alone; the drawer is not told of the
                    // guard words behind it.
                    d.draw(px.data(), W * H, W, H, c.rect, v);
                    for (uint64_t i = W * H; i < px.size(); ++i) {
                        ASSERT_EQ(px[i], SENTINEL) << d.name << ", " << c.name << ", k " << scale
                                                   << ": wrote past the frame";
                    }
                }
            }
            // No frame at all.
            d.draw(nullptr, 0, 0, 0, cases[0].rect, records[1]);
            // Here the width, height and rectangle are ordinary and only the pixel count is 0, so
            // a drawer must go by the count before it touches the null pointer.
            d.draw(nullptr, 0, W, H, cases[6].rect, records[1]);
        }
    }
    TWIN_LAYOUT = twin;
    NAV_HSI_LAYOUT = hsi;
}

// Draws into a buffer of pixel count len (below width x height) and returns the first pixel that
// is not as it should be: within the whole rows len holds, as in `full`, drawn with a full
// buffer; after them, the ground. px.size() when there is none.
uint64_t first_wrong_pixel(const NamedDrawer& d, const std::vector<uint32_t>& full, uint64_t len, uint64_t w,
                           uint64_t h, const InstrumentValues& v, uint32_t ground) {
    // The buffer really has w x h pixels although the drawer is told len, so a write past len
    // lands in memory that can be examined.
    std::vector<uint32_t> px(w * h, ground);
    d.draw(px.data(), len, w, h, {0, 0, w, h}, v);
    // Integer division drops the part row: len 46720 at width 480 gives 97 rows, so held is 46560
    // and the last 160 pixels must stay ground. w must not be 0.
    const uint64_t held = len / w * w;
    for (uint64_t i = 0; i < px.size(); ++i)
        if (px[i] != (i < held ? full[i] : ground)) return i;
    return px.size();
}

TEST(DegenerateRect, AShortBufferTakesOnlyTheWholeRowsItHolds) {
    // A pixel count below width x height holds only its whole rows: they show what a full
    // buffer shows there, and nothing is written after them, not even into a part row.
    constexpr uint64_t W = 480, H = 270;
    constexpr uint32_t GROUND = 0x202020;
    ThreadSettings keep;
    const bool twin = TWIN_LAYOUT, hsi = NAV_HSI_LAYOUT;
    RENDER_BAND = {0, static_cast<int32_t>(H)};
    // Draws the full picture once and holds each short one against it. Both use the factor in
    // force at the time of the call, so SS_SCALE must be set first.
    const auto check = [&](const NamedDrawer& d, const InstrumentValues& v, const std::vector<uint64_t>& lengths) {
        std::vector<uint32_t> full(W * H, GROUND);
        d.draw(full.data(), full.size(), W, H, {0, 0, W, H}, v);
        for (const uint64_t len : lengths) {
            // W * H, one past the last index, means that no pixel was wrong.
            const uint64_t at = first_wrong_pixel(d, full, len, W, H, v, GROUND);
            EXPECT_EQ(at, W * H) << d.name << ", k " << SS_SCALE << ", len " << len << ": pixel (" << at % W << ", "
                                 << at / W << ") " << (at < len / W * W ? "differs from a full buffer's" : "written");
        }
    };
    // Every drawer with a few lengths, at two factors.
    for (double scale : {1.0, 2.0}) {
        SS_SCALE = scale;
        // The three lengths hold 269, 97 and 0 whole rows: one pixel short of the frame, a third
        // of the way into row 97, and one pixel short of a single row.
        for (const NamedDrawer& d : every_drawer())
            for (double t : {2.6, 6.2}) check(d, preview_instrument_values(t), {W * H - 1, W * 97 + W / 3, W - 1});
    }
    // Each instrument with the buffer ending in a part row at every row, so that some part row
    // crosses each of its pieces.
    SS_SCALE = 1.0;
    std::vector<uint64_t> part_rows;
    // Each length stops one pixel before the end of its row, the longest part row possible: row 0
    // gives 479 pixels and no whole row, row 269 gives 129599 and 269 whole rows.
    for (uint64_t row = 0; row < H; ++row) part_rows.push_back(W * row + W - 1);
    const std::vector<NamedDrawer> drawers = every_drawer();
    // The four complete panels are left out by name; the other drawers each run through 270
    // lengths.
    for (const NamedDrawer& d : drawers)
        if (std::string(d.name).find("panel") == std::string::npos) check(d, preview_instrument_values(6.2), part_rows);
    TWIN_LAYOUT = twin;
    NAV_HSI_LAYOUT = hsi;
}

}  // namespace
}  // namespace zarv
