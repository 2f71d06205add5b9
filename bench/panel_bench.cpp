// Whole-panel drawing at the default window's supersampled size (1600 x 900 at k = 2).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "render/raster.h"

namespace zarv {
namespace {

void BM_RenderPanelParallel(benchmark::State& state) {
    const uint64_t w = 3200, h = 1800;
    std::vector<uint32_t> frame(w * h, 0x202124);
    const LayoutRect rect{0, 0, w, h};
    InstrumentValues values;
    values.ias_kt = 110;
    values.altitude_ft = 3500;
    values.baro_inhg = 29.92;
    values.nav1_tofrom = 0.4;
    SS_SCALE = 2.0;
    RENDER_BAND = {0, static_cast<int32_t>(h)};
    const std::string threads = std::to_string(state.range(0));
    setenv("ZARV_THREADS", threads.c_str(), 1);
    for (auto _ : state) {
        render_panel_parallel(frame.data(), frame.size(), w, h, rect, values);
        benchmark::ClobberMemory();
    }
    unsetenv("ZARV_THREADS");
}
BENCHMARK(BM_RenderPanelParallel)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarv
