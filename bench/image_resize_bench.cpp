#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <variant>

#include "main/background.h"
#include "render/image_decoder.h"

namespace {

// Stands in for the panel picture: opaque, with detail everywhere so nothing is trivially flat.
zarv::RgbaImage noise_picture(uint64_t w, uint64_t h, bool opaque) {
    std::mt19937 gen(11);
    zarv::RgbaImage img{w, h, std::vector<uint8_t>(w * h * 4)};
    for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = uint8_t(gen());
    if (opaque)
        for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

// The panel picture's size onto the frame at 1600x900 with k = 2 (up) and k = 1 (down); the
// third argument 0 gives the picture a varying alpha.
void BM_ResizeLanczos3(benchmark::State& state) {
    const zarv::RgbaImage src = noise_picture(2560, 1440, state.range(2) != 0);
    const auto w = static_cast<uint64_t>(state.range(0)), h = static_cast<uint64_t>(state.range(1));
    for (auto _ : state) {
        auto out = zarv::resize_lanczos3(src, w, h);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w * h));
}
BENCHMARK(BM_ResizeLanczos3)
    ->Args({3200, 1800, 1})
    ->Args({1600, 900, 1})
    ->Args({3200, 1800, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One rebuild of the static background with the embedded artwork, as after a window resize.
void BM_BackgroundBuild(benchmark::State& state) {
    auto loaded = zarv::load_panel_artwork();
    if (!std::holds_alternative<zarv::PanelArtwork>(loaded)) {
        state.SkipWithError("panel artwork does not decode");
        return;
    }
    const zarv::PanelArtwork& art = std::get<zarv::PanelArtwork>(loaded);
    zarv::FrameLayout L;
    L.W = L.cw = 1600;
    L.H = L.ch = 900;
    L.k = static_cast<uint64_t>(state.range(0));
    zarv::MainBuffers buffers;
    zarv::BackgroundState bg;
    const zarv::InstrumentValues values{};
    for (auto _ : state) {
        bg.key.reset();
        zarv::background_build_if_needed(buffers, bg, art, L, values, false);
        benchmark::DoNotOptimize(buffers.window.data());
    }
}
BENCHMARK(BM_BackgroundBuild)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
