#include <benchmark/benchmark.h>

#include <vector>

#include "ui/settings_overlay.h"

namespace zarv {
namespace {

// One caret blink with the overlay open redraws the overlay over its backdrop: this is the cost
// of every such pass, at 1600 x 900 and factor 2.
void BM_SettingsOverlay(benchmark::State& state) {
    constexpr uint64_t W = 3200, H = 1800;
    std::vector<uint32_t> px(W * H, 0x202020);
    OverlayView v;
    v.feedback_text = "高度表针抖动\n希望增加某功能";
    v.focus = 1;
    v.caret_on = true;
    v.progress_caption = "下载中 42% · 1.2/3.4 MB";
    v.progress = 0.42;
    for (auto _ : state) {
        draw_settings_overlay(px.data(), px.size(), W, H, 2, v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SettingsOverlay)->Unit(benchmark::kMillisecond);

void BM_CornerWidgets(benchmark::State& state) {
    constexpr uint64_t W = 3200, H = 1800;
    std::vector<uint32_t> px(W * H, 0x202020);
    for (auto _ : state) {
        draw_update_button(px.data(), px.size(), W, H, 2, "UPDATE v1.0.0", true, 0.5, 0);
        draw_corner_icons(px.data(), px.size(), W, H, 2, false, {0.5, 0}, {0, 0});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CornerWidgets)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarv
