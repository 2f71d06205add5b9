// The navigation instruments alone, at the default window's supersampled size (k = 2), with
// their artwork, as every pass draws them over their faces in the background: the HSI resamples
// its compass card for every ring pixel on every frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "main/background.h"
#include "panel/hsi.h"
#include "panel/radio_altimeter.h"
#include "panel/vor_indicator.h"
#include "render/raster.h"

namespace zarv {
namespace {

constexpr uint64_t W = 3200, H = 1800;

template <typename Draw>
void run_instrument(benchmark::State& state, Draw draw) {
    nav_artwork_set(embedded_nav_artwork());
    std::vector<uint32_t> frame(W * H, 0x202124);
    SS_SCALE = 2.0;
    RENDER_BAND = {0, static_cast<int32_t>(H)};
    InstrumentValues v;
    v.heading_deg = 137;
    v.heading_bug_rel_deg = 25;
    v.nav1_obs_deg = 160;
    v.nav1_cdi = 0.35;
    v.nav1_receiving = true;
    v.radio_alt_ft = 180;
    v.radio_alt_valid = true;
    for (auto _ : state) {
        draw(frame, v);
        benchmark::ClobberMemory();
    }
}

void BM_DrawHsi(benchmark::State& state) {
    run_instrument(state, [](std::vector<uint32_t>& f, const InstrumentValues& v) {
        draw_hsi(f.data(), f.size(), W, H, {0, 0, W, H}, SINGLE_PANEL_LAYOUT.heading, v);
    });
}
BENCHMARK(BM_DrawHsi)->Unit(benchmark::kMillisecond);

void BM_DrawRadioAltimeter(benchmark::State& state) {
    run_instrument(state, [](std::vector<uint32_t>& f, const InstrumentValues& v) {
        draw_radio_altimeter(f.data(), f.size(), W, H, {0, 0, W, H}, SINGLE_PANEL_LAYOUT.top_right, v);
    });
}
BENCHMARK(BM_DrawRadioAltimeter)->Unit(benchmark::kMillisecond);

void BM_DrawVorIndicator(benchmark::State& state) {
    run_instrument(state, [](std::vector<uint32_t>& f, const InstrumentValues& v) {
        draw_vor_indicator(f.data(), f.size(), W, H, {0, 0, W, H}, SINGLE_PANEL_LAYOUT.vor2, v.nav1_obs_deg,
                           v.nav1_cdi, 0.2, 0.4);
    });
}
BENCHMARK(BM_DrawVorIndicator)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarv
