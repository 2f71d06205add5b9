#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/bar_strip.h"
#include "panel/instrument_frame.h"

namespace zarv {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(BarStrip, TwinFuelScaleHoldsTanksAndCapacities) {
    const struct {
        double cap_l, cap_r, left, right, scale;
    } cases[] = {
        {100, 100, 78, 72, 120}, {50, 50, 50, 50, 60},  {150, 100, 20, 20, 240},
        {60, 60, 60, 60, 60},    {0, 0, 60.5, 0, 120},  {NaN, 100, 30, NaN, 120},
        {NaN, NaN, NaN, NaN, 60}, {0, 0, 0, 0, 60},     {121, 0, 0, 0, 240},
        // A reported capacity is the measure: tanks reading over it do not lift the scale.
        {60, 60, 60.1, 59.9, 60}, {100, 0, 121, 0, 120}, {NaN, NaN, 61, 0, 120},
    };
    for (const auto& c : cases) {
        InstrumentValues v;
        v.fuel_left_cap_gal = c.cap_l;
        v.fuel_right_cap_gal = c.cap_r;
        v.fuel_left_gal = c.left;
        v.fuel_right_gal = c.right;
        EXPECT_EQ(twin_fuel_scale(v), c.scale) << c.cap_l << " " << c.cap_r << " " << c.left;
        const TwinBarScale s = twin_bar_scale(StripBox::Fuel, v);
        EXPECT_EQ(s.major, c.scale / 6);
        EXPECT_EQ(s.minor, c.scale / 12);
    }
}

TEST(BarStrip, VoltsSystemAndTheSingleScaleReading) {
    const struct {
        bool flag;
        double bus1, bus2;
        bool system_24;
        double single_reading;
    } cases[] = {
        {false, 13.8, 0, false, 13.8}, {false, 28, 0, true, 14},   {true, 13, 0, true, 6.5},
        {false, 17, 17, false, 17},    {false, 0, 17.5, true, 0},  {false, NaN, 28, true, NaN},
        {false, NaN, NaN, false, NaN},
    };
    for (const auto& c : cases) {
        InstrumentValues v;
        v.volts_24 = c.flag;
        v.bus1_volts = c.bus1;
        v.bus2_volts = c.bus2;
        EXPECT_EQ(volts_24_system(v), c.system_24) << c.bus1 << " " << c.bus2;
        const double reading = single_bar_value(StripBox::BusVolts, v);
        if (std::isnan(c.single_reading)) {
            EXPECT_TRUE(std::isnan(reading));
        } else {
            EXPECT_DOUBLE_EQ(reading, c.single_reading);
        }
        const ScaleBand green = twin_bar_bands(StripBox::BusVolts, v)[1];
        EXPECT_EQ(green.colour, BAND_GREEN);
        EXPECT_EQ(green.low, c.system_24 ? 24 : 12);
    }
}

// The twin strip drawn at its design size, where one design unit is one pixel.
struct TwinStrip {
    static constexpr uint64_t W = 2688, H = 1512;
    TestFrame f{W, H};
    explicit TwinStrip(const InstrumentValues& v) {
        ThreadSettings keep;
        SS_SCALE = 1;
        // As the panel shows it: the scales from the background, the pointers over them.
        draw_twin_bar_scales(f.px.data(), f.px.size(), W, H, whole_frame(f), v);
        draw_twin_bar_strip(f.px.data(), f.px.size(), W, H, whole_frame(f), v);
    }
    // Scale ends (A, Z) and top edge of bar j of a box.
    struct Scale {
        double a, z, y0;
    };
    static Scale scale(StripBox box, int j) {
        const BarBox& b = strip_box(TWIN_PANEL_LAYOUT, box);
        const double x0 = b.x0 * W, x1 = b.x1 * W, bw = (x1 - x0 - 44) / 2;
        const double bl = x0 + 14 + j * (bw + 16);
        return {bl + 10, bl + bw - 10, b.y0 * H};
    }
    // Separate bright marks crossed along row y between x0 and x1.
    int marks_on_row(double x0, double x1, double y) const {
        int runs = 0;
        bool in = false;
        for (double x = std::floor(x0) - 3; x <= std::ceil(x1) + 3; ++x) {
            const bool bright = brightness(f.at(x, y)) > 300;
            if (bright && !in) ++runs;
            in = bright;
        }
        return runs;
    }
};

// Every gauge at half scale, where its pointer covers the middle major tick.
InstrumentValues half_scale() {
    InstrumentValues v;
    v.eng1_oil_temp_c = v.eng2_oil_temp_c = 75;
    v.eng1_oil_press_psi = v.eng2_oil_press_psi = 60;
    v.bus1_volts = v.bus2_volts = 15;
    v.eng1_fuel_flow_gph = v.eng2_fuel_flow_gph = 10;
    v.fuel_left_cap_gal = v.fuel_right_cap_gal = 50;
    v.fuel_left_gal = v.fuel_right_gal = 30;
    return v;
}

TEST(BarStrip, TwinTicksFollowEachScale) {
    const TwinStrip strip(half_scale());
    const struct {
        StripBox box;
        int ticks, majors;
    } cases[] = {{StripBox::OilTemp, 31, 7},
                 {StripBox::OilPress, 13, 7},
                 {StripBox::BusVolts, 31, 7},
                 {StripBox::FuelFlow, 21, 5},
                 {StripBox::Fuel, 13, 7}};
    for (const auto& c : cases) {
        for (int j = 0; j < 2; ++j) {
            const TwinStrip::Scale s = TwinStrip::scale(c.box, j);
            // Minor ticks start 51 below the box top, major ones 43.
            EXPECT_EQ(strip.marks_on_row(s.a, s.z, s.y0 + 60), c.ticks) << static_cast<int>(c.box);
            EXPECT_EQ(strip.marks_on_row(s.a, s.z, s.y0 + 47), c.majors) << static_cast<int>(c.box);
        }
    }
}

bool looks(uint32_t c, uint32_t want) {
    return std::abs(channel(c, 16) - channel(want, 16)) < 8 &&
           std::abs(channel(c, 8) - channel(want, 8)) < 8 && std::abs(channel(c, 0) - channel(want, 0)) < 8;
}

TEST(BarStrip, TwinBandsFollowTheBoxTable) {
    // Points on the right-hand scales (whose pointer stands at half scale), as value -> colour.
    const auto colour_at = [](const TwinStrip& strip, StripBox box, double value, double max) {
        const TwinStrip::Scale s = TwinStrip::scale(box, 1);
        return strip.f.at(s.a + (s.z - s.a) * value / max, s.y0 + 31);
    };
    InstrumentValues v12 = half_scale();
    const TwinStrip s12(v12);
    EXPECT_TRUE(looks(colour_at(s12, StripBox::BusVolts, 11, 30), BAND_RED));
    EXPECT_TRUE(looks(colour_at(s12, StripBox::BusVolts, 13, 30), BAND_GREEN));
    EXPECT_TRUE(looks(colour_at(s12, StripBox::BusVolts, 20, 30), BAND_RED));
    InstrumentValues v24 = half_scale();
    v24.volts_24 = true;
    const TwinStrip s24(v24);
    EXPECT_TRUE(looks(colour_at(s24, StripBox::BusVolts, 13, 30), BAND_RED));
    EXPECT_TRUE(looks(colour_at(s24, StripBox::BusVolts, 27, 30), BAND_GREEN));
    // Oil temperature has no band below 60; fuel's open-ended band stops at the scale end.
    EXPECT_EQ(colour_at(s12, StripBox::OilTemp, 30, 150), TEST_GROUND);
    EXPECT_TRUE(looks(colour_at(s12, StripBox::Fuel, 59, 60), BAND_GREEN));
    EXPECT_EQ(colour_at(s12, StripBox::Fuel, 63, 60), TEST_GROUND);
    EXPECT_TRUE(looks(colour_at(s12, StripBox::Fuel, 4, 60), BAND_RED));
}

// Centre of the pointer's colour along row y between x0 and x1, or NaN when it is not there.
double pointer_x(const TestFrame& f, double x0, double x1, double y) {
    double sum = 0;
    int n = 0;
    for (double x = std::floor(x0); x <= std::ceil(x1); ++x) {
        if (looks(f.at(x, y), 0xC4BEAC)) {
            sum += x;
            ++n;
        }
    }
    return n ? sum / n : NaN;
}

TEST(BarStrip, TwinPointersStopAtTheScaleEnds) {
    const struct {
        double value;
        double f;  // expected fraction of the scale
    } cases[] = {{-20, 0}, {0, 0}, {45, 0.375}, {120, 1}, {500, 1}, {NaN, 0}};
    for (const auto& c : cases) {
        InstrumentValues v = half_scale();
        v.eng1_oil_press_psi = c.value;
        const TwinStrip strip(v);
        const TwinStrip::Scale s = TwinStrip::scale(StripBox::OilPress, 0);
        // Just below the tip the pointer is centred within a pixel of its target.
        const double x = pointer_x(strip.f, s.a - 20, s.z + 20, s.y0 + 35);
        EXPECT_NEAR(x, s.a + c.f * (s.z - s.a), 1.5) << c.value;
        // Nothing of it is drawn above its window.
        EXPECT_TRUE(std::isnan(pointer_x(strip.f, s.a - 20, s.z + 20, s.y0 + 16))) << c.value;
    }
}

TEST(BarStrip, SinglePointersSitOnTheirScales) {
    constexpr uint64_t W = 1920, H = 1080;
    const struct {
        StripBox box;
        double value;
        double f;
    } cases[] = {{StripBox::OilTemp, 75, 0.5},   {StripBox::OilTemp, -40, 0},
                 {StripBox::OilPress, 200, 1},   {StripBox::BusVolts, 28, 0.75},
                 {StripBox::BusVolts, 14, 0.75}, {StripBox::BusVolts, 4, 0},
                 {StripBox::FuelFlow, NaN, 0},   {StripBox::Fuel, 45, 0.75}};
    for (const auto& c : cases) {
        InstrumentValues v;
        v.eng1_oil_temp_c = v.eng1_oil_press_psi = v.eng1_fuel_flow_gph = v.fuel_total_gal = 0;
        switch (c.box) {
            case StripBox::OilTemp: v.eng1_oil_temp_c = c.value; break;
            case StripBox::OilPress: v.eng1_oil_press_psi = c.value; break;
            case StripBox::BusVolts: v.bus1_volts = c.value; break;
            case StripBox::FuelFlow: v.eng1_fuel_flow_gph = c.value; break;
            case StripBox::Fuel: v.fuel_total_gal = c.value; break;
        }
        ThreadSettings keep;
        SS_SCALE = 1;
        TestFrame f(W, H);
        draw_single_bar_strip(f.px.data(), f.px.size(), W, H, whole_frame(f), SINGLE_PANEL_LAYOUT, v);
        const BarBox& b = strip_box(SINGLE_PANEL_LAYOUT, c.box);
        const double y0 = b.y0 * H, hh = (b.y1 - b.y0) * H;
        // 4 rows below the tip, on the line towards the pivot below the box's middle.
        const Point tip{(b.x0 + c.f * (b.x1 - b.x0)) * W, y0 + 0.18 * hh};
        const Point pivot{(b.x0 + b.x1) / 2 * W, b.y1 * H + 0.55 * hh / 0.62};
        const double x = pointer_x(f, b.x0 * W - 10, b.x1 * W + 10, tip.y + 4);
        EXPECT_NEAR(x, tip.x + (pivot.x - tip.x) * 4 / (pivot.y - tip.y), 1.0)
            << static_cast<int>(c.box) << " " << c.value;
        // The window starts at the box's top edge.
        EXPECT_TRUE(std::isnan(pointer_x(f, 0, W - 1, y0 - 1)));
    }
}

TEST(BarStrip, PointerWritesOnlyItsWindowWithinTheBandAndRestoresIt) {
    ThreadSettings keep;
    SS_SCALE = 2;
    const struct {
        RenderBand band;
        int first, last;  // rows expected written
    } cases[] = {{{0, 200}, 40, 90}, {{60, 70}, 60, 69}, {{85, 200}, 85, 90}, {{0, 30}, -1, -1}};
    for (const auto& c : cases) {
        TestFrame f(200, 200);
        RENDER_BAND = c.band;
        bar_pointer(f.px.data(), f.px.size(), f.w, f.h, 39.5, 90.7, {100, 190}, {130, 30});
        EXPECT_EQ(RENDER_BAND.y0, c.band.y0);
        EXPECT_EQ(RENDER_BAND.y1, c.band.y1);
        const std::vector<bool> rows = touched_rows(f);
        int first = -1, last = -1;
        for (int y = 0; y < 200; ++y) {
            if (rows[y]) {
                if (first < 0) first = y;
                last = y;
            }
        }
        EXPECT_EQ(first, c.first) << c.band.y0;
        EXPECT_EQ(last, c.last) << c.band.y0;
    }
}

TEST(BarStrip, DrawnInBandsEqualsDrawnWhole) {
    InstrumentValues v = half_scale();
    v.eng1_oil_temp_c = 149;
    v.eng2_oil_press_psi = NaN;
    v.bus1_volts = 28;
    v.fuel_left_gal = 100;
    v.fuel_total_gal = 33;
    for (const bool twin : {false, true}) {
        for (const int32_t rows : {5, 16}) {
            EXPECT_TRUE(same_in_bands(960, 540, rows, [&](TestFrame& f) {
                SS_SCALE = 2;
                if (twin) {
                    draw_twin_bar_scales(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f), v);
                    draw_twin_bar_strip(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f), v);
                } else {
                    draw_single_bar_strip(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f),
                                          SINGLE_PANEL_LAYOUT, v);
                }
            })) << twin << " " << rows;
        }
    }
}

}  // namespace
}  // namespace zarv
