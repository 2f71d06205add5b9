#include "main/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "drawing_settings.h"
#include "fake_clock.h"
#include "main/source_select.h"
#include "panel/preview.h"
#include "render/raster.h"
#include "simconnect/simconnect.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(Diagnostics, NumberForms) {
    EXPECT_EQ(diag_fixed(1234.56789, 4), "1234.5679");
    EXPECT_EQ(diag_fixed(-0.5, 1), "-0.5");
    EXPECT_EQ(diag_fixed(2349.6, 0), "2350");
    EXPECT_EQ(diag_fixed(NaN, 2), "NaN");
}

TEST(Diagnostics, XPlaneHeaderAndRows) {
    XPlaneShared x;
    x.raw_values.fill(0.0);
    x.raw_values[0] = 1234.56789;
    x.raw_values[71] = NaN;
    const DiagLines lines = diag_lines_source(x, {1600, 900, 2});
    ASSERT_EQ(lines.size(), 73u);
    EXPECT_EQ(lines[0], "DIAG X-PLANE 1600x900 SS2x");
    EXPECT_EQ(lines[1], "0 sim/flightmodel/position/indicated_airspeed = 1234.5679");
    EXPECT_EQ(lines[7], "6 sim/cockpit2/autopilot/heading_dial_deg_mag_pilot = 0.0000");
    EXPECT_EQ(lines[72], "71 sim/cockpit2/gauges/indicators/roll_vacuum_deg_pilot = NaN");
}

TEST(Diagnostics, MsfsHeaderCountersAndShortRaw) {
    SimConnectShared m;
    m.add_fail_count = 2;
    m.exception_count = 7;
    m.data_count = 1234;
    m.missing = {3, 17, 70};
    m.channel_label = "MobiFlight";
    m.sent_count = 9;
    m.pong_count = 4;
    m.register_count = 1;
    m.last_hresult = -2147467259;
    m.last_command = "MF.Ping";
    m.dll_path = "C:\\MSFS SDK\\SimConnect.dll";
    m.raw_values = {1.0, 2.5};
    DiagLines lines = diag_lines_source(m, {1280, 720, 1});
    ASSERT_EQ(lines.size(), 72u);
    EXPECT_EQ(lines[0],
              "DIAG MSFS 1280x720 SS1x ADDFAIL 2 EXC - EXCN 7 PKT 1234 MISS [3,17,70] WASM NO-PONG CHAN "
              "MobiFlight SENT 9 PONG 4 REG 1 HR -2147467259 LAST [MF.Ping] DLL C:\\MSFS SDK\\SimConnect.dll");
    EXPECT_EQ(lines[2].substr(0, 2), "1 ");
    EXPECT_NE(lines[2].find("] = 2.5000"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("] = NaN"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[1].find("0 "), 0u);
    EXPECT_NE(lines[1].find(" ["), std::string::npos) << "name, then the unit in brackets: " << lines[1];

    m.last_exception = SimConnectExceptionInfo{3, 5, 12};
    m.missing.clear();
    m.mobiflight_alive = true;
    lines = diag_lines_source(m, {1280, 720, 1});
    EXPECT_NE(lines[0].find(" EXC 3/5/12 EXCN 7 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" MISS [] WASM ALIVE "), std::string::npos) << lines[0];
}

TEST(Diagnostics, EngineAndBugLinesFollowTheHeader) {
    InstrumentValues v{};
    v.engine_count = 2;
    v.eng1_rpm = 2400.4;
    v.eng2_rpm = 2399.6;
    v.eng1_fuel_flow_gph = 8.25;
    v.fuel_left_cap_gal = 26.0;
    v.heading_bug_deg = 123.456;
    v.heading_deg = 90;
    v.heading_bug_rel_deg = 33.456;
    DiagLines lines = {"DIAG X-PLANE 1600x900 SS2x", "0 row"};
    diag_line_twin(lines, v, true, 0);
    diag_line_bug(lines, v);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "BUG 123.46 HDG 90.00 SCR 33.46");
    EXPECT_EQ(lines[2],
              "TWIN true MODE 0 ENG 2 RPM 2400/2400 EGT 0/0 CHT 0/0 OILT 0/0 OILP 0/0 FF 8.2/0.0 VOLT 0.0/0.0 "
              "FUEL 0.0/0.0 CAP 26.0/0.0");
    EXPECT_EQ(lines[3], "0 row");

    DiagLines none;
    diag_line_twin(none, v, false, 1);
    diag_line_bug(none, v);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(diag_log_text({"a", "b", "c"}), "a\nb\nc");
}

// The lines come with the snapshot copy: X-Plane's when it is shown, the one no-simulator line
// (with the MSFS link's status) when nothing is.
TEST(Diagnostics, SourceLinesWithTheSnapshotCopy) {
    XPlaneShared x;
    SimConnectShared m;
    SourceSelector sel;
    const DiagSize size{1600, 900, 2};
    FrameSource f = choose_frame_source(sel, x, m, true, 0.0, testing::at_s(0), &size);
    ASSERT_EQ(f.diag_lines.size(), 1u);
    EXPECT_EQ(f.diag_lines[0], std::string("DIAG NO SIM ") + SIMCONNECT_STATUS_SEARCHING);
    diag_line_twin(f.diag_lines, f.values, true, 0);
    EXPECT_EQ(f.diag_lines.size(), 2u);

    {
        std::lock_guard<std::mutex> lock(x.mutex);
        x.connected = true;
        x.raw_values[5] = 271.25;
        x.snapshot = preview_instrument_values(0);
    }
    f = choose_frame_source(sel, x, m, true, 0.0, testing::at_s(1), &size);
    EXPECT_TRUE(f.showing_live);
    ASSERT_EQ(f.diag_lines.size(), 73u);
    EXPECT_EQ(f.diag_lines[6], "5 sim/cockpit2/gauges/indicators/heading_vacuum_deg_mag_pilot = 271.2500");

    // Without diagnostics nothing is built.
    f = choose_frame_source(sel, x, m, true, 0.0, testing::at_s(2));
    EXPECT_TRUE(f.diag_lines.empty());
}

TEST(Diagnostics, LogSchedule) {
    struct Case {
        double clock;
        bool due;
    };
    const Case cases[] = {{0.0, true},  {0.05, false}, {0.95, false}, {1.0, true},   {1.04, true},
                          {1.05, false}, {-1.0, true},  {NaN, true},   {1e300, false}, {-1e300, false}};
    for (const Case& c : cases) EXPECT_EQ(diag_log_due(c.clock), c.due) << c.clock;
}

struct Screen {
    uint64_t w, h;
    std::vector<uint32_t> px;
    Screen(uint64_t w_, uint64_t h_) : w(w_), h(h_), px(w_ * h_, 0x445566) {}
    // Pixels mostly of the text colour inside a rectangle.
    size_t green(uint64_t x0, uint64_t y0, uint64_t x1, uint64_t y1) const {
        size_t n = 0;
        for (uint64_t y = y0; y < y1; ++y)
            for (uint64_t x = x0; x < x1; ++x) n += ((px[y * w + x] >> 8) & 0xFF) > 0xC0;
        return n;
    }
    size_t untouched() const { return static_cast<size_t>(std::count(px.begin(), px.end(), 0x445566u)); }
};

TEST(Diagnostics, ScreenCoversTheFrameInTwoColumns) {
    ThreadSettings settings;
    Screen s(1600, 900);
    DiagLines lines;
    for (int i = 0; i < 21; ++i) lines.push_back("LINE " + std::to_string(i));
    draw_diag_screen(s.px.data(), s.px.size(), s.w, s.h, lines);
    EXPECT_EQ(s.untouched(), 0u) << "the whole frame is covered";
    EXPECT_EQ(s.px[s.w * s.h - 1], 0x0B0D10u);
    // size = 900 / 22 = 40.9 -> 34; row r is centred at 14 + r * 40.12 + 17.
    EXPECT_GT(s.green(0, 14, 400, 14 + 34), 20u) << "line 0 at the top left";
    EXPECT_GT(s.green(0, 14 + 19 * 40, 400, 14 + 19 * 40 + 40), 20u) << "line 19 at the bottom of the left column";
    EXPECT_GT(s.green(816, 14, 1300, 14 + 34), 20u) << "line 20 at the top of the right column";
    EXPECT_EQ(s.green(816, 60, 1600, 900), 0u) << "the right column holds only line 20";
}

TEST(Diagnostics, ScreenKeepsToTheRenderBandAndDrawsChineseStatus) {
    ThreadSettings settings;
    Screen s(800, 400);
    RENDER_BAND = {100, 200};
    draw_diag_screen(s.px.data(), s.px.size(), s.w, s.h, {"DIAG NO SIM 未连接模拟器"});
    EXPECT_EQ(s.px[99 * s.w], 0x445566u);
    EXPECT_EQ(s.px[100 * s.w], 0x0B0D10u);
    EXPECT_EQ(s.px[200 * s.w], 0x445566u);
    RENDER_BAND = {};
    Screen full(800, 400);
    draw_diag_screen(full.px.data(), full.px.size(), full.w, full.h, {"DIAG NO SIM 未连接模拟器"});
    // size 18; the Chinese characters follow the Latin part, about 8 sizes in.
    EXPECT_GT(full.green(0, 10, 150, 40), 20u);
    EXPECT_GT(full.green(150, 10, 300, 40), 40u);
}

}  // namespace
}  // namespace zarv
