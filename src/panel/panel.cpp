#include "panel/panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/numbers.h"
#include "panel/airspeed_indicator.h"
#include "panel/altimeter.h"
#include "panel/attitude_indicator.h"
#include "panel/bar_strip.h"
#include "panel/engine_dials.h"
#include "panel/heading_indicator.h"
#include "panel/hsi.h"
#include "panel/radio_altimeter.h"
#include "panel/turn_coordinator.h"
#include "panel/vertical_speed_indicator.h"
#include "panel/vor_indicator.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "render/workers.h"

namespace zarv {

void draw_panel(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                const LayoutRect& rect, const InstrumentValues& values) {
    // Read once: every step of this pass sees the same layout and navigation variant.
    const bool twin = TWIN_LAYOUT.load(std::memory_order_relaxed);
    const bool hsi = NAV_HSI_LAYOUT.load(std::memory_order_relaxed);
    const PanelLayout& layout = twin ? TWIN_PANEL_LAYOUT : SINGLE_PANEL_LAYOUT;

    // Later steps paint over earlier ones where they overlap: the order is part of the picture.

    // Step 1, airspeed indicator (layout.airspeed).
    draw_airspeed_indicator(pixels, len, width, height, rect, layout, values.ias_kt, values.vs1_kt,
                            values.vne_kt);

    // Step 2, attitude indicator (layout.attitude).
    draw_attitude_indicator(pixels, len, width, height, rect, layout.attitude, values.pitch_deg,
                            values.bank_deg);

    // Step 3, altimeter (layout.altimeter).
    draw_altimeter(pixels, len, width, height, rect, layout, values.altitude_ft, values.baro_inhg);

    // Step 4, top-right slot (layout.top_right):
    if (hsi) {
        draw_radio_altimeter(pixels, len, width, height, rect, layout.top_right, values);
    } else {
        draw_vor_indicator(pixels, len, width, height, rect, layout.top_right, values.nav1_obs_deg,
                           values.nav1_cdi, values.nav1_gs, values.nav1_tofrom);
    }

    // Step 5, second VOR, in both navigation layouts.
    draw_vor_indicator(pixels, len, width, height, rect, layout.vor2, values.nav2_obs_deg,
                       values.nav2_cdi, values.nav2_gs, values.nav2_tofrom);

    // Step 6, turn coordinator.
    draw_turn_coordinator(pixels, len, width, height, rect, layout.turn, values.turn_rate_dps,
                          values.slip_ball);

    // Step 7, heading slot (layout.heading):
    if (hsi) {
        draw_hsi(pixels, len, width, height, rect, layout.heading, values);
    } else {
        draw_heading_indicator(pixels, len, width, height, rect, layout.heading, values);
    }

    // Step 8, vertical speed indicator (layout.vsi).
    draw_vertical_speed_indicator(pixels, len, width, height, rect, layout, values.vertical_speed_fpm);

    // Step 9, engine instruments. In the single layout the bar strip goes between the
    // tachometer and the clock and EGT/CHT dials.
    if (twin) {
        draw_twin_engine_cluster(pixels, len, width, height, rect, values);
        draw_twin_bar_strip(pixels, len, width, height, rect, values);
    } else {
        draw_single_engine_tachometer(pixels, len, width, height, rect, layout, values);
        draw_single_bar_strip(pixels, len, width, height, rect, layout, values);
        draw_single_engine_clock_and_temps(pixels, len, width, height, rect, layout, values);
    }
}

uint64_t panel_thread_count(const std::optional<std::string>& zarv_threads, uint64_t processors) {
    if (zarv_threads) {
        if (const auto v = parse_unsigned_decimal(*zarv_threads)) return *v;
    }
    return std::min(processors, PANEL_DEFAULT_MAX_THREADS);
}

BandPlan plan_panel_bands(uint64_t threads, uint64_t frame_height) {
    if (frame_height <= PANEL_SINGLE_THREAD_MAX_ROWS || threads <= 1) return {threads, 1, 0};
    const uint64_t bands = (frame_height + PANEL_BAND_ROWS - 1) / PANEL_BAND_ROWS;
    return {threads, bands, std::min(threads, bands)};
}

namespace {

// The integer part of a supersample factor, as an unsigned number: negative and
// not-a-number give 0, values beyond the range saturate.
double integer_scale(double v) { return static_cast<double>(trunc_saturating<uint64_t>(v)); }

int32_t row_i32(uint64_t v) { return static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX)); }

void end_band_at_frame(uint64_t frame_height) {
    RENDER_BAND.y1 = row_i32(frame_height);
}

[[noreturn]] void render_failed(const std::string& what) { fatal_stop("panel: " + what); }

}  // namespace

RenderBand panel_band_rows(uint64_t band, uint64_t frame_height) {
    const uint64_t y0 = band * PANEL_BAND_ROWS;
    return {row_i32(y0), row_i32(std::min(y0 + PANEL_BAND_ROWS, frame_height))};
}

BandPlan render_panel_bands(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                            const LayoutRect& rect, const InstrumentValues& values,
                            uint64_t threads, PanelPass pass) {
    const BandPlan plan = plan_panel_bands(threads, height);
    if (plan.workers == 0) {
        end_band_at_frame(height);
        pass(pixels, len, width, height, rect, values);
        return plan;
    }
    // Workers draw at the integer part of the caller's factor. The bands are shared out as the
    // workers come free; the call returns only once all are drawn, since they hold references
    // into this call's frame. A failure inside one stops the program after that.
    const double worker_scale = integer_scale(SS_SCALE);
    const std::string failure =
        run_pieces_on_workers(0, height, PANEL_BAND_ROWS, plan.workers, [&](uint64_t y0, uint64_t y1) {
            SS_SCALE = worker_scale;
            RENDER_BAND = {row_i32(y0), row_i32(y1)};
            pass(pixels, len, width, height, rect, values);
        });
    if (!failure.empty()) render_failed(failure);
    end_band_at_frame(height);
    return plan;
}

BandPlan render_panel_parallel(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                               const LayoutRect& rect, const InstrumentValues& values) {
    const uint64_t threads =
        panel_thread_count(get_env("ZARV_THREADS"), std::thread::hardware_concurrency());
    return render_panel_bands(pixels, len, width, height, rect, values, threads, draw_panel);
}

}  // namespace zarv
