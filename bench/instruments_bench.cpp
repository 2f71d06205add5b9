// Each instrument of the panel alone, as draw_panel places it for a 1600 x 900 window at k = 2
// (3200 x 1800 frame pixels), drawn with the preview's values on one thread over the whole frame:
// what every pass draws of it (fixed faces and scales are in the background, see
// BM_BackgroundBuild).
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "main/background.h"
#include "main/frame_control.h"
#include "panel/airspeed_indicator.h"
#include "panel/altimeter.h"
#include "panel/attitude_indicator.h"
#include "panel/bar_strip.h"
#include "panel/engine_dials.h"
#include "panel/heading_indicator.h"
#include "panel/hsi.h"
#include "panel/preview.h"
#include "panel/radio_altimeter.h"
#include "panel/turn_coordinator.h"
#include "panel/vertical_speed_indicator.h"
#include "panel/vor_indicator.h"
#include "render/raster.h"

namespace zarv {
namespace {

constexpr uint64_t K = 2, W = 1600 * K, H = 900 * K;

using Drawer = std::function<void(uint32_t*, uint64_t, const LayoutRect&, const PanelLayout&,
                                  const InstrumentValues&)>;

void run(benchmark::State& state, bool twin, const Drawer& draw) {
    nav_artwork_set(embedded_nav_artwork());
    const ContentRect c = content_rect(W / K, H / K);
    const LayoutRect rect{K * c.offx, K * c.offy, K * c.cw, K * c.ch};
    std::vector<uint32_t> frame(W * H, 0x202124);
    SS_SCALE = static_cast<double>(K);
    RENDER_BAND = {0, static_cast<int32_t>(H)};
    TWIN_LAYOUT = twin;
    NAV_HSI_LAYOUT = twin;
    const PanelLayout& layout = twin ? TWIN_PANEL_LAYOUT : SINGLE_PANEL_LAYOUT;
    double t = 0;
    for (auto _ : state) {
        t = t >= 12 ? 0 : t + 1.0 / 60;
        draw(frame.data(), frame.size(), rect, layout, preview_instrument_values(t));
        benchmark::ClobberMemory();
    }
}

struct Instrument {
    const char* name;
    bool twin;
    Drawer draw;
};

#define ARGS uint32_t *p, uint64_t n, const LayoutRect &r, const PanelLayout &l, const InstrumentValues &v
const Instrument INSTRUMENTS[] = {
    {"Airspeed", false, [](ARGS) { draw_airspeed_indicator(p, n, W, H, r, l, v.ias_kt, v.vs1_kt, v.vne_kt); }},
    {"Attitude", false, [](ARGS) { draw_attitude_indicator(p, n, W, H, r, l.attitude, v.pitch_deg, v.bank_deg); }},
    {"Altimeter", false, [](ARGS) { draw_altimeter(p, n, W, H, r, l, v.altitude_ft, v.baro_inhg); }},
    {"RadioAltimeter", true, [](ARGS) { draw_radio_altimeter(p, n, W, H, r, l.top_right, v); }},
    {"Vor", false,
     [](ARGS) { draw_vor_indicator(p, n, W, H, r, l.vor2, v.nav2_obs_deg, v.nav2_cdi, v.nav2_gs, v.nav2_tofrom); }},
    {"TurnCoordinator", false, [](ARGS) { draw_turn_coordinator(p, n, W, H, r, l.turn, v.turn_rate_dps, v.slip_ball); }},
    {"Hsi", true, [](ARGS) { draw_hsi(p, n, W, H, r, l.heading, v); }},
    {"HeadingIndicator", false, [](ARGS) { draw_heading_indicator(p, n, W, H, r, l.heading, v); }},
    {"VerticalSpeed", false, [](ARGS) { draw_vertical_speed_indicator(p, n, W, H, r, l, v.vertical_speed_fpm); }},
    {"TwinEngineCluster", true, [](ARGS) { draw_twin_engine_cluster(p, n, W, H, r, v); }},
    {"TwinBarStrip", true, [](ARGS) { draw_twin_bar_strip(p, n, W, H, r, v); }},
    {"SingleEngineDials", false, [](ARGS) { draw_single_engine_dials(p, n, W, H, r, l, v); }},
    {"SingleBarStrip", false, [](ARGS) { draw_single_bar_strip(p, n, W, H, r, l, v); }},
};
#undef ARGS

const bool REGISTERED = [] {
    for (const Instrument& i : INSTRUMENTS) {
        benchmark::RegisterBenchmark((std::string("BM_Instrument/") + i.name).c_str(),
                                     [&i](benchmark::State& s) { run(s, i.twin, i.draw); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace zarv
