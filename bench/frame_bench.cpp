// One whole frame as the window draws it while the preview plays (the background key and the
// unchanged-frame tests, the restore of the dirty rectangles, the panel and the resolve), at
// 1600 x 900, beside a memcpy of the supersampled frame's bytes timed in the same iterations.
// The machine is shared: the counters x_memcpy (frame / memcpy) and panel_x_memcpy (the panel
// alone / memcpy) are the numbers to compare, not the absolute times.
//
// Then live MSFS frames whose bus voltage alternates across the 24-V boundary, 16.9 and 17.1 V
// on alternate passes, beside steady ones: times near each other (and one rebuild) say the
// strip's held scales keep the background from being rebuilt on every pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "main/background.h"
#include "main/display_dynamics.h"
#include "main/frame_control.h"
#include "panel/panel.h"
#include "panel/preview.h"
#include "render/raster.h"
#include "render/resolve.h"
#include "simconnect/msfs_values.h"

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

// The main loop's frame state, drawn as the window draws it.
struct FramePasses {
    FrameLayout layout;
    bool twin = true;
    MainBuffers buffers;
    BackgroundState background;
    UnchangedFrameState unchanged;
    BackdropState backdrop;
    PassInputs inputs;
};

FramePasses frame_passes(uint64_t k, bool twin, const InstrumentValues& first) {
    const ContentRect c = content_rect(WINDOW_W, WINDOW_H);
    FramePasses f;
    f.layout = {WINDOW_W, WINDOW_H, c.offx, c.offy, c.cw, c.ch, k};
    f.twin = twin;
    SS_SCALE = static_cast<double>(k);
    TWIN_LAYOUT = twin;
    NAV_HSI_LAYOUT = twin;
    background_build_if_needed(f.buffers, f.background, artwork(), f.layout, first, twin);
    return f;
}

// One drawn pass of `values`; the panel's share of the time is added to panel_s.
void frame_pass(FramePasses& f, const InstrumentValues& values, double& panel_s) {
    background_build_if_needed(f.buffers, f.background, artwork(), f.layout, values, f.twin);
    const PassSkip skip = unchanged_frame_tests(f.unchanged, f.background, f.buffers, f.layout, f.inputs);
    FrameDrawers drawers;
    const LayoutRect rect = f.layout.layout_rect();
    drawers.panel = [&](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
        const auto p0 = std::chrono::steady_clock::now();
        render_panel_parallel(px, len, w, h, rect, values);
        panel_s += seconds_since(p0);
    };
    const Composition composed = compose_frame(f.buffers, f.backdrop, f.background, f.layout, f.inputs, skip, drawers);
    resolve_frame(f.buffers, f.layout, f.inputs, composed);
    benchmark::DoNotOptimize(f.buffers.window.data());
}

void use_threads(int64_t threads) {
    setenv("ZARV_THREADS", std::to_string(threads).c_str(), 1);
    set_processor_count_override(static_cast<uint64_t>(threads));
}

void default_threads() {
    unsetenv("ZARV_THREADS");
    set_processor_count_override(0);
}

// range(0): 0 the preview's default layout (twin-engine, HSI), 1 single-engine classic;
// range(1): k; range(2): threads, for the panel and for every split of the frame.
void BM_Frame(benchmark::State& state) {
    const bool twin = state.range(0) == 0;
    use_threads(state.range(2));
    state.SetLabel(std::string(twin ? "twin hsi" : "single classic"));

    FramePasses f = frame_passes(static_cast<uint64_t>(state.range(1)), twin, preview_instrument_values(0));
    std::vector<uint32_t> copy(f.buffers.frame.size());
    f.inputs.preview = true;

    double t = 0, frame_s = 0, panel_s = 0, memcpy_s = 0;
    for (auto _ : state) {
        // The preview's clock moves as it does at 60 passes a second, round its 12 s loop.
        t = t >= 12 ? 0 : t + 1.0 / 60;
        const InstrumentValues values = preview_instrument_values(t);
        const auto t0 = std::chrono::steady_clock::now();
        frame_pass(f, values, panel_s);
        frame_s += seconds_since(t0);

        const auto m0 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), f.buffers.frame.data(), copy.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        memcpy_s += seconds_since(m0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1e3 * frame_s / n;
    state.counters["memcpy_ms"] = 1e3 * memcpy_s / n;
    state.counters["x_memcpy"] = frame_s / memcpy_s;
    state.counters["panel_x_memcpy"] = panel_s / memcpy_s;
    default_threads();
}
BENCHMARK(BM_Frame)
    ->ArgNames({"single", "k", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 3}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A live twin as the MSFS link converts it, its buses at `volts`.
InstrumentValues msfs_twin_at(double volts) {
    MsfsValues raw{};
    raw[48] = volts;  // the main bus; the per-bus rows at 0 follow it
    raw[63] = raw[64] = 30;
    raw[67] = 2;
    MsfsReceived received{};
    received.fill(true);
    HeadingBugChoice choice;
    return convert_msfs_values(raw, received, choice);
}

// Live MSFS passes held by the main loop's scale memory. range(0): 0 steady at 17.1 V, 1 at
// 16.9 and 17.1 V on alternate passes; range(1): k; range(2): threads.
void BM_BusAtBoundary(benchmark::State& state) {
    const bool alternating = state.range(0) == 1;
    use_threads(state.range(2));
    state.SetLabel(alternating ? "16.9 / 17.1 V alternating" : "17.1 V steady");
    const InstrumentValues low = msfs_twin_at(16.9), high = msfs_twin_at(17.1);
    FramePasses f = frame_passes(static_cast<uint64_t>(state.range(1)), true, alternating ? low : high);
    f.inputs.showing_live = true;
    StripScaleMemory memory;
    const uint64_t first_builds = f.background.generation;

    bool odd = false;
    double panel_s = 0;
    for (auto _ : state) {
        odd = !odd;
        InstrumentValues v = alternating && !odd ? low : high;
        hold_strip_scales(memory, v, LinkId::Msfs, true);
        frame_pass(f, v, panel_s);
    }
    state.counters["rebuilds"] = static_cast<double>(f.background.generation - first_builds);
    default_threads();
}
BENCHMARK(BM_BusAtBoundary)
    ->ArgNames({"alternating", "k", "threads"})
    ->ArgsProduct({{0, 1}, {2}, {4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zarv
