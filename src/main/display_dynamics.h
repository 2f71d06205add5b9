#pragma once
// Smoothing and animation of the frame copy before it is drawn: spring-driven TO/FROM drums
// and warning flags, low-pass filters on baro, deviations and attitude, and a clock that runs
// on between the simulator's updates, driven by the caller's monotonic clock; and the bar
// strip's scale choices, which follow the aircraft of the live link on show.
#include <chrono>
#include <cstdint>
#include <optional>

#include "main/source_select.h"
#include "panel/instrument_values.h"

namespace zarv {

struct Spring {
    double position = 0.0;
    double velocity = 0.0;
};

// Kept between frames by the main loop.
struct DisplayDynamics {
    bool initialised = false;
    // Set to the program's start time before the first pass.
    std::chrono::steady_clock::time_point last_step_at{};
    Spring nav1_drum, nav2_drum, ra_off, hsi_nav, hsi_hdg;
    std::optional<double> baro;
    double nav1_cdi = 0.0, nav1_gs = 0.0, nav2_cdi = 0.0, nav2_gs = 0.0;
    struct Attitude {
        double pitch, bank;
    };
    std::optional<Attitude> attitude;
    struct ClockBase {
        double seconds_of_day;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<ClockBase> clock;
};

// One frame: rewrites slots 1, 2, 4, 19, 21, 23, 25, 26, 27, 41, 59, 61 and 62 of `frame`.
// Attitude smoothing and clock extrapolation apply only while showing_live.
void apply_display_dynamics(DisplayDynamics& dyn, InstrumentValues& frame, bool showing_live,
                            std::chrono::steady_clock::time_point now);

// The twin strip's printed scales as chosen for the aircraft the live link on show is flying,
// kept between frames by the main loop. Both scales are chosen from live values, so a bus
// voltage or a fuel load hovering at a boundary would flip them, and each flip rebuilds the
// background; the memory lets a scale go back down only once the values have read clearly below
// its boundary for a while, and starts afresh when the aircraft changes.
struct StripScaleMemory {
    LinkId source = LinkId::None;  // whose values the choices follow; None: nothing chosen yet
    // What tells one aircraft from the next: its engine count and the tank capacities it
    // reports (0 where it reports none). A new nominal voltage shows in the flag and the
    // buses, which the choice follows within a second.
    double engine_count = 0.0;
    double left_cap_gal = 0.0, right_cap_gal = 0.0;
    bool volts_24 = false;
    double fuel_scale = 0.0;
    // Since when, and over how many passes, the values have read clearly below a held choice;
    // no passes: they have not.
    struct Lowering {
        std::chrono::steady_clock::time_point since{};
        int passes = 0;
    };
    Lowering volts_lowering, fuel_lowering;
};

// Chooses the strip's scales for a frame of `source` and writes them into the frame: `volts_24`
// as chosen and, where the aircraft reports no tank capacity, the chosen fuel scale as both
// capacities. A frame that shows a 24-V system or a larger fuel scale than the one held is
// followed at once; a held scale is given up once the values have read beyond a band below its
// boundary for half a second and a few passes. A reported capacity is left as it reads. The
// memory starts afresh when the source or the aircraft changes or the source's live link is not
// on show (live_shown false: the preview, or the last snapshot of a link that was lost), which
// leaves the frame as it is.
void hold_strip_scales(StripScaleMemory& memory, InstrumentValues& frame, LinkId source, bool live_shown,
                       std::chrono::steady_clock::time_point now);

// engine_mode: 0 automatic, 1 single, 2 twin. In automatic mode the live aircraft's engine
// count decides; the preview shows the twin layout.
bool twin_layout_for(uint8_t engine_mode, double engine_count, bool showing_live);

// Writes TWIN_LAYOUT and NAV_HSI_LAYOUT for this frame's panel.
void set_layout_flags(uint8_t engine_mode, bool nav_hsi, const InstrumentValues& frame,
                      bool showing_live);

}  // namespace zarv
