#pragma once
// The preview animation: a plausible twin-engine flight as a pure function of time,
// shown whenever no simulator data is.
#include "panel/instrument_values.h"

namespace zarv {

// TO/FROM codes the preview cycles through, one per 2.5 s phase (to, from, off, to).
inline constexpr double PREVIEW_NAV_FLAGS[4] = {1.0, 2.0, 0.0, 1.0};

// Step response of a spring of natural frequency 11 rad/s and damping ratio 0.5, h seconds
// after the step: 0 before it, peak 1.16303 at 0.32978 s, settling at 1.
double spring_step_response(double h);

// A pulse of period `period` seconds at time t: springs up at phase `rise`, back down at
// phase `fall`; the fall begun in one period carries on into the start of the next.
double flag_pulse(double t, double rise, double fall, double period);

// Complete record at animation time t (seconds). Pure: t = 0 is the still first picture.
InstrumentValues preview_instrument_values(double t);

}  // namespace zarv
