#include "panel/airspeed_indicator.h"

#include <algorithm>
#include <cmath>

#include "panel/instrument_parts.h"

namespace zarv {

int airspeed_full_scale(double vs1_kt, double vne_kt) {
    // An aircraft without believable V-speeds gets the default set's dial.
    const double vne = (vs1_kt < 15 || vne_kt < 80) ? DEFAULT_V_SPEEDS.vne : vne_kt;
    // An unknown Vne also takes the middle dial, the one the default set uses.
    if (std::isnan(vne)) return 200;
    if (vne <= 150) return 160;
    if (vne <= 215) return 200;
    return 300;
}

std::span<const AirspeedDialPoint> airspeed_dial_table(int full_scale) {
    if (full_scale == 160) return AIRSPEED_DIAL_160;
    if (full_scale == 300) return AIRSPEED_DIAL_300;
    return AIRSPEED_DIAL_200;
}

double airspeed_dial_angle(int full_scale, double kt) {
    const auto table = airspeed_dial_table(full_scale);
    if (std::isnan(kt)) return table.back().deg;
    const double v = std::min(table.back().kt, std::max(0.0, kt));
    for (size_t i = 1; i < table.size(); ++i) {
        if (table[i].kt >= v) {
            const auto& a = table[i - 1];
            const auto& b = table[i];
            return a.deg + (b.deg - a.deg) * (v - a.kt) / (b.kt - a.kt);
        }
    }
    return table.back().deg;
}

void draw_airspeed_indicator(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             const LayoutRect& rect, const PanelLayout& layout, double ias_kt,
                             double vs1_kt, double vne_kt) {
    const DialGeometry g = dial_geometry(rect, layout.airspeed);
    const double angle = airspeed_dial_angle(airspeed_full_scale(vs1_kt, vne_kt), ias_kt);
    draw_needle(pixels, len, width, height, g.cx, g.cy, g.r, angle, 0.84, true);
}

}  // namespace zarv
