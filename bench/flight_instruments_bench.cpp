// The four flight instruments drawn in code, each alone over the default window's supersampled
// frame (1600 x 900 at k = 2), on one thread with the whole frame as its band.
#include <benchmark/benchmark.h>

#include <vector>

#include "panel/airspeed_indicator.h"
#include "panel/altimeter.h"
#include "panel/attitude_indicator.h"
#include "panel/vertical_speed_indicator.h"
#include "render/raster.h"

namespace zarv {
namespace {

template <typename Draw>
void run(benchmark::State& state, Draw draw) {
    const uint64_t w = 3200, h = 1800;
    std::vector<uint32_t> frame(w * h, 0x202124);
    const LayoutRect rect{0, 0, w, h};
    SS_SCALE = 2.0;
    RENDER_BAND = {0, static_cast<int32_t>(h)};
    for (auto _ : state) {
        draw(frame.data(), frame.size(), w, h, rect, SINGLE_PANEL_LAYOUT);
        benchmark::ClobberMemory();
    }
}

void BM_AttitudeIndicator(benchmark::State& state) {
    run(state, [](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, const LayoutRect& r, const PanelLayout& l) {
        draw_attitude_indicator(p, n, w, h, r, l.attitude, 6, -14);
    });
}
void BM_Altimeter(benchmark::State& state) {
    run(state, [](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, const LayoutRect& r, const PanelLayout& l) {
        draw_altimeter(p, n, w, h, r, l, 4520, 29.925);
    });
}
void BM_VerticalSpeedIndicator(benchmark::State& state) {
    run(state, [](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, const LayoutRect& r, const PanelLayout& l) {
        draw_vertical_speed_indicator(p, n, w, h, r, l, 700);
    });
}
void BM_AirspeedIndicator(benchmark::State& state) {
    run(state, [](uint32_t* p, uint64_t n, uint64_t w, uint64_t h, const LayoutRect& r, const PanelLayout& l) {
        draw_airspeed_indicator(p, n, w, h, r, l, 95, 48, 163);
    });
}
BENCHMARK(BM_AttitudeIndicator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Altimeter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerticalSpeedIndicator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AirspeedIndicator)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarv
