#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "render/raster.h"

namespace zarv {
namespace {

constexpr uint64_t kW = 3200, kH = 1800;

std::vector<uint32_t>& frame() {
    static std::vector<uint32_t> px(kW * kH, 0x202020);
    return px;
}

std::vector<Point> regular_polygon(double cx, double cy, double r, int n) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        pts.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
    }
    return pts;
}

void BM_FillPolygonDial(benchmark::State& state) {
    auto& px = frame();
    const auto pts = regular_polygon(1600.3, 900.6, 300, 64);
    for (auto _ : state) {
        fill_polygon(px.data(), px.size(), kW, kH, pts, 0x303030, 0.9);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillPolygonDial);

void BM_FillPolygonNeedle(benchmark::State& state) {
    auto& px = frame();
    // A long thin needle at an angle, the shape instrument pointers are made of.
    const double a = 0.6, cx = 1600, cy = 900, len = 280, w = 9;
    const double s = std::sin(a), c = std::cos(a);
    const std::vector<Point> pts = {
        {cx - w * c - 40 * s, cy - w * s + 40 * c},
        {cx + len * s - 1.5 * c, cy - len * c - 1.5 * s},
        {cx + len * s + 1.5 * c, cy - len * c + 1.5 * s},
        {cx + w * c - 40 * s, cy + w * s + 40 * c},
    };
    for (auto _ : state) {
        fill_polygon(px.data(), px.size(), kW, kH, pts, 0xFFFFFF, 1.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillPolygonNeedle);

void BM_DrawLine(benchmark::State& state) {
    auto& px = frame();
    for (auto _ : state) {
        draw_line(px.data(), px.size(), kW, kH, 1400.2, 700.7, 1790.5, 1020.1, 4, 0xE0DCCF, 1.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawLine);

void BM_FillCircle(benchmark::State& state) {
    auto& px = frame();
    for (auto _ : state) {
        fill_circle(px.data(), px.size(), kW, kH, 1600.4, 900.2, 300, 0x101010, 1.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillCircle);

void BM_FillRoundedRect(benchmark::State& state) {
    auto& px = frame();
    for (auto _ : state) {
        fill_rounded_rect(px.data(), px.size(), kW, kH, 200.5, 300.25, 1200, 600, 40, 0x404850, 0x202428, 0.85);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillRoundedRect);

void BM_DrawRing(benchmark::State& state) {
    auto& px = frame();
    for (auto _ : state) {
        draw_ring(px.data(), px.size(), kW, kH, 1600.4, 900.2, 320, 12, 0x606060);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawRing);

}  // namespace
}  // namespace zarv
