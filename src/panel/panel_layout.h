#pragma once
// Where every instrument sits on the panel, as fractions of the 16:9 content rectangle.
#include <atomic>
#include <cstdint>

namespace zarv {

// The letterboxed 16:9 content area, in supersampled pixels.
struct LayoutRect {
    uint64_t x = 0;
    uint64_t y = 0;
    uint64_t w = 0;
    uint64_t h = 0;
};

// One box of the bottom bar-gauge strip: x as fractions of width, y of height.
struct BarBox {
    double x0, x1, y0, y1;
};

// A round instrument: centre (x + cx w, y + cy h), radius r h.
struct DialPlacement {
    double cx, cy, r;
};

// 54 values in a fixed order; the order matters to code that walks the table as rows.
struct PanelLayout {
    BarBox oil_temp, oil_press, bus_volts, fuel_flow, fuel;  // rows 0-19
    DialPlacement left1;        // 20-22, single layout: clock
    DialPlacement left2;        // 23-25, single layout: tachometer
    DialPlacement left3;        // 26-28, single layout: EGT/CHT
    DialPlacement airspeed;     // 29-31
    DialPlacement attitude;     // 32-34
    DialPlacement altimeter;    // 35-37
    DialPlacement top_right;    // 38-40, VOR 1 or radio altimeter
    DialPlacement turn;         // 41-43
    double spare;               // 44, read by nothing
    DialPlacement heading;      // 45-47, HSI or directional gyro
    DialPlacement vsi;          // 48-50
    DialPlacement vor2;         // 51-53
};
static_assert(sizeof(PanelLayout) == 54 * sizeof(double));

inline constexpr PanelLayout TWIN_PANEL_LAYOUT = {
    {0.2176, 0.3478, 0.8651, 0.9444}, {0.3665, 0.506, 0.8651, 0.9444},
    {0.5246, 0.6641, 0.8651, 0.9444}, {0.6827, 0.8222, 0.8651, 0.9444},
    {0.8353, 0.9747, 0.8651, 0.9444},
    {0.1135, 0.2348, 0.14}, {0.1135, 0.5423, 0.14}, {0.1135, 0.8466, 0.14},
    {0.303, 0.192, 0.1531}, {0.497, 0.1949, 0.1549}, {0.684, 0.19, 0.1464},
    {0.8839, 0.1917, 0.1523}, {0.3044, 0.5608, 0.1531},
    0.0625,
    {0.497, 0.5615, 0.1515}, {0.6905, 0.5608, 0.1531}, {0.8839, 0.5608, 0.1523},
};

inline constexpr PanelLayout SINGLE_PANEL_LAYOUT = {
    {0.2265, 0.3489, 0.8787, 0.9372}, {0.3771, 0.4994, 0.8787, 0.9372},
    {0.5292, 0.6458, 0.8787, 0.9372}, {0.6878, 0.8103, 0.8787, 0.9372},
    {0.8384, 0.9608, 0.8787, 0.9372},
    {0.1154, 0.2394, 0.118}, {0.1154, 0.5473, 0.1163}, {0.1149, 0.8477, 0.1163},
    {0.3042, 0.1933, 0.1531}, {0.4986, 0.1949, 0.1549}, {0.6873, 0.19, 0.1464},
    {0.8808, 0.1917, 0.1482}, {0.3042, 0.5624, 0.1531},
    0.0625,
    {0.4967, 0.5615, 0.1515}, {0.6906, 0.5624, 0.1531}, {0.8831, 0.5615, 0.1523},
};

// Written by the shell once per frame before the panel is drawn; read by the panel.
inline std::atomic<bool> TWIN_LAYOUT{false};
inline std::atomic<bool> NAV_HSI_LAYOUT{false};

inline const PanelLayout& active_panel_layout() {
    return TWIN_LAYOUT.load(std::memory_order_relaxed) ? TWIN_PANEL_LAYOUT : SINGLE_PANEL_LAYOUT;
}

// Centre and radius of a dial in pixels of the frame.
struct DialGeometry {
    double cx, cy, r;
};
inline DialGeometry dial_geometry(const LayoutRect& rect, const DialPlacement& p) {
    return {static_cast<double>(rect.x) + p.cx * static_cast<double>(rect.w),
            static_cast<double>(rect.y) + p.cy * static_cast<double>(rect.h),
            p.r * static_cast<double>(rect.h)};
}

}  // namespace zarv
