// One whole frame as the window draws it while the preview plays (the background key and the
// unchanged-frame tests, the restore of the dirty rectangles, the panel and the resolve), at
// 1600 x 900, beside a memcpy of the supersampled frame's bytes timed in the same iterations.
// The machine is shared: the counters x_memcpy (frame / memcpy) and panel_x_memcpy (the panel
// alone / memcpy) are the numbers to compare, not the absolute times.
//
// Then live MSFS frames whose bus voltage alternates across the 24-V boundary, 16.9 and 17.1 V
// on alternate passes, or is noisy about it, beside steady ones: times near each other (and one
// rebuild) say the strip's scale memory keeps the background from being rebuilt on every pass;
// and frames of two aircraft in turn, where each change rebuilds it once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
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

// A live twin as the MSFS link converts it: its buses at `volts`, each tank holding `tank_gal`
// of the `cap_gal` it reports (0: no capacity reported).
InstrumentValues msfs_twin_at(double volts, double tank_gal = 30, double cap_gal = 0) {
    MsfsValues raw{};
    raw[48] = volts;  // the main bus; the per-bus rows at 0 follow it
    raw[63] = raw[64] = tank_gal;
    raw[65] = raw[66] = cap_gal;
    raw[68] = 2 * cap_gal;
    raw[67] = 2;
    MsfsReceived received{};
    received.fill(true);
    HeadingBugChoice choice;
    return convert_msfs_values(raw, received, choice);
}

// The live MSFS values of pass i of a BM_BusAtBoundary sequence.
InstrumentValues bus_sequence_values(int64_t sequence, uint64_t i, std::minstd_rand& noise) {
    switch (sequence) {
        case 1: return msfs_twin_at(i % 2 ? 17.1 : 16.9);
        case 2: return msfs_twin_at(17 + static_cast<double>(static_cast<int>(noise() % 601) - 300) / 1000);
        case 3:
            // A 28-V twin with 75-gal tanks and a 14-V twin with 10-gal tanks, in turn for 2 s each.
            return (i / 60) % 2 ? msfs_twin_at(14, 8, 10) : msfs_twin_at(28, 70, 75);
        default: return msfs_twin_at(17.1);
    }
}

// Live MSFS passes at 30 a second, as the main loop draws them, held by its scale memory.
// range(0): the sequence, 0 the bus steady at 17.1 V, 1 at 16.9 and 17.1 V on alternate passes,
// 2 at 17 +/- 0.3 V of noise, 3 an aircraft change every 2 s; range(1): k; range(2): threads.
// Counters: rebuilds of the background, and for sequence 3 the aircraft changes.
void BM_BusAtBoundary(benchmark::State& state) {
    static const char* const labels[] = {"17.1 V steady", "16.9 / 17.1 V alternating", "17 +/- 0.3 V noise",
                                         "aircraft change every 2 s"};
    const int64_t sequence = state.range(0);
    use_threads(state.range(2));
    state.SetLabel(labels[sequence]);
    std::minstd_rand noise(7);
    FramePasses f = frame_passes(static_cast<uint64_t>(state.range(1)), true, bus_sequence_values(sequence, 0, noise));
    f.inputs.showing_live = true;
    StripScaleMemory memory;
    const uint64_t first_builds = f.background.generation;

    uint64_t i = 0;
    double panel_s = 0;
    for (auto _ : state) {
        InstrumentValues v = bus_sequence_values(sequence, i, noise);
        const auto now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(100 * i / 3);
        hold_strip_scales(memory, v, LinkId::Msfs, true, now);
        frame_pass(f, v, panel_s);
        ++i;
    }
    state.counters["rebuilds"] = static_cast<double>(f.background.generation - first_builds);
    if (sequence == 3) state.counters["aircraft_changes"] = static_cast<double>((i - 1) / 60);
    default_threads();
}
BENCHMARK(BM_BusAtBoundary)
    ->ArgNames({"sequence", "k", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {2}, {4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zarv
