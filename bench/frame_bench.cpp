// One whole frame as the window draws it while the preview plays (the background key and the
// unchanged-frame tests, the restore of the dirty rectangles, the panel and the resolve), at
// 1600 x 900, beside a memcpy of the supersampled frame's bytes timed in the same iterations.
// The machine is shared: the counters x_memcpy (frame / memcpy) and panel_x_memcpy (the panel
// alone / memcpy) are the numbers to compare, not the absolute times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "main/background.h"
#include "main/frame_control.h"
#include "panel/panel.h"
#include "panel/preview.h"
#include "render/raster.h"
#include "render/resolve.h"

namespace zarv {
namespace {

constexpr uint64_t WINDOW_W = 1600, WINDOW_H = 900;

const PanelArtwork& artwork() {
    static const PanelArtwork art = [] {
        auto loaded = load_panel_artwork();
        nav_artwork_set(embedded_nav_artwork());
        return std::get<PanelArtwork>(std::move(loaded));
    }();
    return art;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// range(0): 0 the preview's default layout (twin-engine, HSI), 1 single-engine classic;
// range(1): k; range(2): threads, for the panel and for every split of the frame.
void BM_Frame(benchmark::State& state) {
    const bool twin = state.range(0) == 0;
    const uint64_t k = static_cast<uint64_t>(state.range(1));
    const std::string threads = std::to_string(state.range(2));
    setenv("ZARV_THREADS", threads.c_str(), 1);
    set_processor_count_override(static_cast<uint64_t>(state.range(2)));
    state.SetLabel(std::string(twin ? "twin hsi" : "single classic"));

    const ContentRect c = content_rect(WINDOW_W, WINDOW_H);
    const FrameLayout layout{WINDOW_W, WINDOW_H, c.offx, c.offy, c.cw, c.ch, k};
    SS_SCALE = static_cast<double>(k);
    TWIN_LAYOUT = twin;
    NAV_HSI_LAYOUT = twin;
    MainBuffers buffers;
    BackgroundState background;
    UnchangedFrameState unchanged;
    BackdropState backdrop;
    const PanelArtwork& art = artwork();
    background_build_if_needed(buffers, background, art, layout, preview_instrument_values(0), twin);
    std::vector<uint32_t> copy(buffers.frame.size());
    PassInputs inputs;
    inputs.preview = true;

    double t = 0, frame_s = 0, panel_s = 0, memcpy_s = 0;
    for (auto _ : state) {
        // The preview's clock moves as it does at 60 passes a second, round its 12 s loop.
        t = t >= 12 ? 0 : t + 1.0 / 60;
        const InstrumentValues values = preview_instrument_values(t);
        const auto t0 = std::chrono::steady_clock::now();
        background_build_if_needed(buffers, background, art, layout, values, twin);
        const PassSkip skip = unchanged_frame_tests(unchanged, background, buffers, layout, inputs);
        FrameDrawers drawers;
        const LayoutRect rect = layout.layout_rect();
        drawers.panel = [&](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
            const auto p0 = std::chrono::steady_clock::now();
            render_panel_parallel(px, len, w, h, rect, values);
            panel_s += seconds_since(p0);
        };
        const Composition composed = compose_frame(buffers, backdrop, background, layout, inputs, skip, drawers);
        resolve_frame(buffers, layout, inputs, composed);
        benchmark::DoNotOptimize(buffers.window.data());
        frame_s += seconds_since(t0);

        const auto m0 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), buffers.frame.data(), copy.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        memcpy_s += seconds_since(m0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1e3 * frame_s / n;
    state.counters["memcpy_ms"] = 1e3 * memcpy_s / n;
    state.counters["x_memcpy"] = frame_s / memcpy_s;
    state.counters["panel_x_memcpy"] = panel_s / memcpy_s;
    unsetenv("ZARV_THREADS");
    set_processor_count_override(0);
}
BENCHMARK(BM_Frame)
    ->ArgNames({"single", "k", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 3}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zarv
