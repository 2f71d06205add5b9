#include "panel/bar_strip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "render/canvas.h"
#include "render/text.h"

namespace zarv {
namespace {

constexpr uint32_t MARKING = 0xE0DCCF;
constexpr uint32_t POINTER = 0xC4BEAC;
constexpr double INF = std::numeric_limits<double>::infinity();

constexpr ScaleBand OIL_TEMP_BANDS[] = {{60, 110, BAND_GREEN}, {110, 150, BAND_RED}};
constexpr ScaleBand OIL_PRESS_BANDS[] = {
    {0, 25, BAND_RED}, {25, 90, BAND_GREEN}, {90, 120, BAND_RED}};
constexpr ScaleBand VOLTS_12_BANDS[] = {{0, 12, BAND_RED}, {12, 15, BAND_GREEN}, {15, 30, BAND_RED}};
constexpr ScaleBand VOLTS_24_BANDS[] = {{0, 24, BAND_RED}, {24, 30, BAND_GREEN}};
constexpr ScaleBand FUEL_FLOW_BANDS[] = {{2, 16, BAND_GREEN}};
constexpr ScaleBand FUEL_BANDS[] = {{0, 8, BAND_RED}, {8, INF, BAND_GREEN}};

// The larger of two values, leaving out one that is not a number.
double larger(double a, double b) { return std::fmax(a, b); }

// A fraction of a scale's travel; a value that is not a number rests at the scale's start.
double travel(double f) { return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0); }

bool is_multiple(double t, double step) {
    return std::fabs(t / step - std::round(t / step)) < 1e-9;
}

struct Pair {
    double left, right;
};
Pair twin_values(StripBox box, const InstrumentValues& v) {
    switch (box) {
        case StripBox::OilTemp: return {v.eng1_oil_temp_c, v.eng2_oil_temp_c};
        case StripBox::OilPress: return {v.eng1_oil_press_psi, v.eng2_oil_press_psi};
        case StripBox::BusVolts: return {v.bus1_volts, v.bus2_volts};
        case StripBox::FuelFlow: return {v.eng1_fuel_flow_gph, v.eng2_fuel_flow_gph};
        case StripBox::Fuel: break;
    }
    return {v.fuel_left_gal, v.fuel_right_gal};
}

// One bar's printed scale between columns a and z: its label, coloured bands, ticks and numbers.
void draw_twin_scale(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, double s, double a,
                     double z, double y0, const char* label, const TwinBarScale& sc,
                     std::span<const ScaleBand> bands) {
    const double iw = z - a, xm = (a + z) / 2;
    draw_gauge_text(px, len, w, h, xm, y0 + 14 * s, label, 16 * s, 0, MARKING, true);
    for (const ScaleBand& b : bands) {
        const double xa = a + iw * std::clamp(b.low / sc.maximum, 0.0, 1.0);
        const double xb = a + iw * std::clamp(b.high / sc.maximum, 0.0, 1.0);
        if (xb > xa) fill_rect_aa(px, len, w, h, xa, y0 + 25 * s, xb - xa, 13 * s, b.colour);
    }
    // The step is rounded to a millionth each time so that a long run of fractional steps does
    // not drift off the major marks.
    double t = 0;
    do {
        const double x = a + t * iw / sc.maximum;
        const bool major = is_multiple(t, sc.major);
        draw_line(px, len, w, h, x, y0 + (major ? 43 : 51) * s, x, y0 + 66 * s,
                  (major ? 2.2 : 1.3) * s, MARKING, 1.0);
        t = std::round(1e6 * (t + sc.minor)) / 1e6;
    } while (t <= sc.maximum + 1e-9);
    // Numbers every major step where they fit, else every second (third...) one: at the
    // strip's size seven three-digit numbers in one bar would run together.
    const double size = 17 * s;
    const int intervals = std::max(1, static_cast<int>(std::lround(sc.maximum / sc.major)));
    const double widest = 0.58 * size * static_cast<double>(std::to_string(std::llround(sc.maximum)).size());
    const double spacing = iw * sc.major / sc.maximum;
    int every = 1;
    while (every < intervals && (intervals % every != 0 || spacing * every < 1.35 * widest)) ++every;
    for (int i = 0; i <= intervals; i += every) {
        const double q = i * sc.major;
        draw_gauge_text(px, len, w, h, a + q * iw / sc.maximum, y0 + 84 * s,
                        std::to_string(std::llround(q)), size, 0, MARKING, true);
    }
}

// The bar's pointer at `value` over its scale.
void draw_twin_pointer(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, double s, double a,
                       double z, double y0, double y1, const TwinBarScale& sc, double value) {
    const double iw = z - a, xm = (a + z) / 2;
    const double f = travel(value / sc.maximum);
    const double top = y0 + 18 * s, base = y1 - 6 * s;
    bar_pointer(px, len, w, h, top, base, {xm, base + 0.55 * (base - top) / 0.62},
                {a + iw * f, y0 + 31.5 * s});
}

// step(box, j, s, a, z, y0, y1) for each of the twin strip's ten bars, j = 0 engine 1, 1 engine 2.
template <typename Step>
void for_each_twin_bar(const LayoutRect& rect, Step step) {
    const double rx = static_cast<double>(rect.x), ry = static_cast<double>(rect.y);
    const double rw = static_cast<double>(rect.w), rh = static_cast<double>(rect.h);
    const double s = rh / 1512;
    for (const StripBox box : STRIP_BOXES) {
        const BarBox& b = strip_box(TWIN_PANEL_LAYOUT, box);
        const double x0 = rx + b.x0 * rw, x1 = rx + b.x1 * rw;
        const double y0 = ry + b.y0 * rh, y1 = ry + b.y1 * rh;
        const double bw = (x1 - x0 - 44 * s) / 2;
        for (int j = 0; j < 2; ++j) {
            const double bl = x0 + 14 * s + j * (bw + 16 * s);
            step(box, j, s, bl + 10 * s, bl + bw - 10 * s, y0, y1);
        }
    }
}

}  // namespace

double bus_volts_reading(const InstrumentValues& v) { return larger(v.bus1_volts, v.bus2_volts); }

bool volts_24_system(const InstrumentValues& v) {
    return v.volts_24 || bus_volts_reading(v) > VOLTS_24_ABOVE;
}

double fuel_scale_holding(double gallons) {
    if (!(gallons > 60)) return 60;
    if (!(gallons > 120)) return 120;
    return 240;
}

double twin_fuel_scale(const InstrumentValues& v) {
    // A capacity the aircraft reports is the scale's measure: full tanks read a hair over it
    // (a conversion's fuel density, rounding), which would otherwise lift a tank of exactly 60
    // or 120 gal to the next scale on every other sample.
    const double capacity = larger(v.fuel_left_cap_gal, v.fuel_right_cap_gal);
    if (capacity > 0) return fuel_scale_holding(capacity);
    return fuel_scale_holding(larger(v.fuel_left_gal, v.fuel_right_gal));
}

TwinBarScale twin_bar_scale(StripBox box, const InstrumentValues& v) {
    switch (box) {
        case StripBox::OilTemp: return {150, 25, 5};
        case StripBox::OilPress: return {120, 20, 10};
        case StripBox::BusVolts: return {30, 5, 1};
        case StripBox::FuelFlow: return {20, 5, 1};
        case StripBox::Fuel: break;
    }
    const double s = twin_fuel_scale(v);
    return {s, s / 6, s / 12};
}

std::span<const ScaleBand> twin_bar_bands(StripBox box, const InstrumentValues& v) {
    switch (box) {
        case StripBox::OilTemp: return OIL_TEMP_BANDS;
        case StripBox::OilPress: return OIL_PRESS_BANDS;
        case StripBox::BusVolts:
            if (volts_24_system(v)) return VOLTS_24_BANDS;
            return VOLTS_12_BANDS;
        case StripBox::FuelFlow: return FUEL_FLOW_BANDS;
        case StripBox::Fuel: break;
    }
    return FUEL_BANDS;
}

SingleBarScale single_bar_scale(StripBox box) {
    switch (box) {
        case StripBox::OilTemp: return {0, 150};
        case StripBox::OilPress: return {0, 120};
        case StripBox::BusVolts: return {8, 16};
        case StripBox::FuelFlow: return {0, 20};
        case StripBox::Fuel: break;
    }
    return {0, 60};
}

std::span<const ScaleBand> single_bar_bands(StripBox box) {
    return box == StripBox::BusVolts ? std::span<const ScaleBand>(VOLTS_12_BANDS) : twin_bar_bands(box, {});
}

double single_bar_value(StripBox box, const InstrumentValues& v) {
    switch (box) {
        case StripBox::OilTemp: return v.eng1_oil_temp_c;
        case StripBox::OilPress: return v.eng1_oil_press_psi;
        // The single scale reads a 12-V bus; a 24-V bus is shown at half its voltage.
        case StripBox::BusVolts: return volts_24_system(v) ? v.bus1_volts / 2 : v.bus1_volts;
        case StripBox::FuelFlow: return v.eng1_fuel_flow_gph;
        case StripBox::Fuel: break;
    }
    return v.fuel_total_gal;
}

const BarBox& strip_box(const PanelLayout& layout, StripBox box) {
    switch (box) {
        case StripBox::OilTemp: return layout.oil_temp;
        case StripBox::OilPress: return layout.oil_press;
        case StripBox::BusVolts: return layout.bus_volts;
        case StripBox::FuelFlow: return layout.fuel_flow;
        case StripBox::Fuel: break;
    }
    return layout.fuel;
}

void bar_pointer(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                 double window_top, double base_y, Point pivot, Point target) {
    const double k = SS_SCALE;
    const double along = (base_y - pivot.y) / (target.y - pivot.y);
    const Point b{pivot.x + (target.x - pivot.x) * along, pivot.y + (target.y - pivot.y) * along};
    const double l = std::hypot(target.x - b.x, target.y - b.y);
    const Point u{(target.x - b.x) / l, (target.y - b.y) / l};
    const Point n{-u.y, u.x};

    // The pointer shows only in its window's rows.
    const ThreadSettings keep;
    const int32_t first = std::max(keep.band.y0, saturate_i32(std::ceil(window_top)));
    const int32_t last = std::min(keep.band.y1 - 1, saturate_i32(std::floor(base_y)));
    RENDER_BAND = {first, last < first ? first : last + 1};

    const auto side = [&](Point p, double d) { return Point{p.x + d * n.x, p.y + d * n.y}; };
    fill_polygon(pixels, len, width, height,
                 {side(b, 2.2 * k), side(target, 2 * k), side(target, -2 * k), side(b, -2.2 * k)},
                 POINTER, 1.0);
    const Point lit0 = side(b, -2.2 * k), lit1 = side(target, -2 * k);
    const Point dark0 = side(b, 2.2 * k), dark1 = side(target, 2 * k);
    draw_line(pixels, len, width, height, lit0.x, lit0.y, lit1.x, lit1.y, 1.1 * k, 0xFFF6E2, 0.95);
    draw_line(pixels, len, width, height, dark0.x, dark0.y, dark1.x, dark1.y, 1.1 * k, 0x6E6752,
              0.9);
    fill_circle(pixels, len, width, height, target.x - 2 * k * u.x, target.y - 2 * k * u.y, 2 * k,
                POINTER, 1.0);
}

void draw_twin_bar_scales(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                          const LayoutRect& rect, const InstrumentValues& values) {
    for_each_twin_bar(rect, [&](StripBox box, int j, double s, double a, double z, double y0, double) {
        draw_twin_scale(pixels, len, width, height, s, a, z, y0, j == 0 ? "L" : "R", twin_bar_scale(box, values),
                        twin_bar_bands(box, values));
    });
}

void draw_twin_bar_strip(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         const LayoutRect& rect, const InstrumentValues& values) {
    for_each_twin_bar(rect, [&](StripBox box, int j, double s, double a, double z, double y0, double y1) {
        const Pair v = twin_values(box, values);
        draw_twin_pointer(pixels, len, width, height, s, a, z, y0, y1, twin_bar_scale(box, values),
                          j == 0 ? v.left : v.right);
    });
}

void draw_single_bar_strip(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                           const LayoutRect& rect, const PanelLayout& layout,
                           const InstrumentValues& values) {
    const double rx = static_cast<double>(rect.x), ry = static_cast<double>(rect.y);
    const double rw = static_cast<double>(rect.w), rh = static_cast<double>(rect.h);
    for (const StripBox box : STRIP_BOXES) {
        const BarBox& b = strip_box(layout, box);
        const SingleBarScale sc = single_bar_scale(box);
        const double y0 = ry + b.y0 * rh, y1 = ry + b.y1 * rh, hh = y1 - y0;
        const double f =
            travel((single_bar_value(box, values) - sc.minimum) / (sc.maximum - sc.minimum));
        bar_pointer(pixels, len, width, height, y0, ry + (b.y1 + SINGLE_POINTER_BELOW_BOX) * rh,
                    {rx + (b.x0 + b.x1) / 2 * rw, y1 + 0.55 * hh / 0.62},
                    {rx + (b.x0 + f * (b.x1 - b.x0)) * rw, y0 + 0.18 * hh});
    }
}

}  // namespace zarv
