#pragma once
// The bottom strip of five bar gauges, left to right oil temperature, oil pressure, bus volts,
// fuel flow and fuel. Each box of the twin-engine strip holds two scales (engine 1 and 2 or left
// and right tank), printed once into the background; the single-engine strip's scales are part
// of the panel picture. Each frame draws only the pointers.
#include <array>
#include <cstdint>
#include <span>

#include "panel/instrument_values.h"
#include "panel/panel_layout.h"
#include "render/raster.h"

namespace zarv {

inline constexpr uint32_t BAND_GREEN = 0x3E9E5A;
inline constexpr uint32_t BAND_RED = 0xC0392B;

// A coloured stretch of a scale, in the scale's own units.
struct ScaleBand {
    double low, high;
    uint32_t colour;
};

enum class StripBox { OilTemp, OilPress, BusVolts, FuelFlow, Fuel };

// The twin scale of a box: 0 to maximum, ticks every minor step, longer and numbered every
// major step.
struct TwinBarScale {
    double maximum, major, minor;
};

// A bus reading above this tells a 24-V system.
inline constexpr double VOLTS_24_ABOVE = 17.0;
// The higher of the two buses' readings, leaving out one that is not a number (not a number
// when neither is one).
double bus_volts_reading(const InstrumentValues& values);
// Whether the volts gauges read a 24-V system: flagged so, or either bus above 17 V.
bool volts_24_system(const InstrumentValues& values);

// The smallest fuel scale, 60, 120 or 240 gal, that holds `gallons` (60 for a value that is not
// a number).
double fuel_scale_holding(double gallons);
// Full scale of the twin fuel gauges: the one that holds the tanks' capacities where either
// reports one (above 0), else the one that holds both tanks' contents (values that are not
// numbers are left out).
double twin_fuel_scale(const InstrumentValues& values);

TwinBarScale twin_bar_scale(StripBox box, const InstrumentValues& values);
std::span<const ScaleBand> twin_bar_bands(StripBox box, const InstrumentValues& values);

// The single strip's scale of a box (minimum, maximum) and the value its pointer shows.
struct SingleBarScale {
    double minimum, maximum;
};
SingleBarScale single_bar_scale(StripBox box);
// The coloured stretches printed on the single strip's scales: the twin's of a 12-V system,
// the single volts scale reading a 12-V bus.
std::span<const ScaleBand> single_bar_bands(StripBox box);
// How far below its box (a fraction of the content height) a single strip's pointer is drawn.
inline constexpr double SINGLE_POINTER_BELOW_BOX = 0.0138;
double single_bar_value(StripBox box, const InstrumentValues& values);

inline constexpr std::array<StripBox, 5> STRIP_BOXES = {
    StripBox::OilTemp, StripBox::OilPress, StripBox::BusVolts, StripBox::FuelFlow, StripBox::Fuel};
const BarBox& strip_box(const PanelLayout& layout, StripBox box);

// The visible top of a long needle swinging about a pivot below its box: drawn only between
// the rows window_top and base_y, from where the line pivot-target crosses base_y up to target.
void bar_pointer(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                 double window_top, double base_y, Point pivot, Point target);

// The twin strip's printed scales (labels, bands, ticks and numbers), which change only with
// the fuel scale and the bus system: drawn into the background, under the pointers.
void draw_twin_bar_scales(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                          const LayoutRect& rect, const InstrumentValues& values);
// The twin strip's pointers.
void draw_twin_bar_strip(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                         const LayoutRect& rect, const InstrumentValues& values);

void draw_single_bar_strip(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                           const LayoutRect& rect, const PanelLayout& layout,
                           const InstrumentValues& values);

}  // namespace zarv
