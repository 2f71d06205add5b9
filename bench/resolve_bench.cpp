#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/resolve.h"

namespace {

constexpr uint64_t WINDOW_W = 1600;
constexpr uint64_t WINDOW_H = 900;

std::vector<uint32_t> noise_frame(uint64_t count) {
    std::mt19937 gen(7);
    std::vector<uint32_t> p(count);
    for (uint32_t& v : p) v = gen() & 0xFFFFFF;
    return p;
}

void BM_ResolveSupersampled(benchmark::State& state) {
    const uint64_t k = static_cast<uint64_t>(state.range(0));
    const std::vector<uint32_t> frame = noise_frame(WINDOW_W * k * WINDOW_H * k);
    std::vector<uint32_t> window(WINDOW_W * WINDOW_H);
    for (auto _ : state) {
        zarv::resolve_supersampled(frame.data(), frame.size(), WINDOW_W * k, window.data(), window.size(),
                                   WINDOW_W, WINDOW_H, k);
        benchmark::DoNotOptimize(window.data());
    }
    state.SetItemsProcessed(state.iterations() * WINDOW_W * WINDOW_H);
}
BENCHMARK(BM_ResolveSupersampled)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pass with the overlay closed: the moving parts of the panel, a dozen rectangles of a few
// hundred frame pixels each, the tallest of them large enough to be split over threads.
void BM_ResolveDirtyRects(benchmark::State& state) {
    const uint64_t k = static_cast<uint64_t>(state.range(0));
    const std::vector<uint32_t> frame = noise_frame(WINDOW_W * k * WINDOW_H * k);
    std::vector<uint32_t> window(WINDOW_W * WINDOW_H);
    std::vector<zarv::DirtyRect> rects;
    for (uint64_t i = 0; i < 12; ++i) {
        const uint64_t side = (i == 0 ? 300 : 120) * k;
        rects.push_back({(40 + 130 * i) * k, (60 + 50 * (i % 4)) * k, side, side});
    }
    for (auto _ : state) {
        zarv::resolve_dirty_rects(frame.data(), frame.size(), WINDOW_W * k, window.data(), window.size(),
                                  WINDOW_W, WINDOW_H, k, rects);
        benchmark::DoNotOptimize(window.data());
    }
}
BENCHMARK(BM_ResolveDirtyRects)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DimBuffer(benchmark::State& state) {
    std::vector<uint32_t> frame = noise_frame(3200 * 1800);
    for (auto _ : state) {
        zarv::dim_buffer(frame.data(), frame.size(), 0.62);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_DimBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
