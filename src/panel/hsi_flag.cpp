#include "panel/hsi_flag.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"
#include "panel/instrument_parts.h"
#include "render/canvas.h"
#include "render/raster.h"
#include "render/text.h"

namespace zarv {
namespace {

// Diagonal warning stripes, 55 per cent orange, moving with the bar's left edge xf.
uint32_t hsi_flag_stripe(double col, double row, double xf, double yi, double p) {
    double q = std::fmod((col - xf + row - yi) / p, 1.0);
    if (q < 0) q += 1;
    // Signed distance across the stripe, in periods: positive inside the orange part.
    const double e = q < 0.55 ? std::min(q, 0.55 - q) : -std::min(q - 0.55, 1 - q);
    const double t = std::clamp(e * p / std::sqrt(2.0) + 0.5, 0.0, 1.0);
    return mix_colour(0x141210, 0xE65E26, t);
}

}  // namespace

void draw_hsi_flag(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x,
                   double y, double fw, double fh, double value, std::string_view label) {
    fill_rounded_rect(pixels, len, width, height, x, y, fw, fh, 0.18 * fh, 0x35373B, 0x35373B, 1.0);
    fill_rounded_rect(pixels, len, width, height, x + 0.045 * fh, y + 0.045 * fh, fw - 0.09 * fh,
                      fh - 0.09 * fh, 0.14 * fh, 0x101113, 0x101113, 1.0);

    const double k = SS_SCALE;
    const double m = std::isnan(k) ? 0.11 * fh : std::max(0.11 * fh, 2.5 * k);
    const double xi = x + m, yi = y + m, iw = fw - 2 * m, ih = fh - 2 * m;
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    const double xf = xi + (1 - v) * iw;
    const double rr = 6 * ih / 92;
    const double period = 0.24 * ih;

    const Canvas frame(pixels, len, width, height);
    const Range rows = frame.rows(yi, yi + ih), cols = frame.cols(xi, xi + iw);
    for (int64_t row = rows.lo; row <= rows.hi; ++row) {
        const double r = static_cast<double>(row);
        if (!(r >= yi && r <= yi + ih)) continue;
        const double ry = r - std::clamp(r, yi + rr, yi + ih - rr);
        for (int64_t col = cols.lo; col <= cols.hi; ++col) {
            const double c = static_cast<double>(col);
            if (!(c >= xi && c <= xi + iw)) continue;
            // Hard-cut corners, like the flag window's aperture.
            const double rx = c - std::clamp(c, xi + rr, xi + iw - rr);
            if (rx * rx + ry * ry > rr * rr) continue;
            uint32_t colour;
            if (r - yi < 0.68 * ih) {
                colour = 0x1D1E1C;
            } else if (c < xf) {
                colour = 0x0E0F10;
            } else {
                colour = hsi_flag_stripe(c, r, xf, yi, period);
            }
            frame.row(row)[col] = colour;
        }
    }

    if (v > 0.01 && v < 0.99) {
        draw_line(pixels, len, width, height, xf, yi, xf, yi + ih, std::max(0.03 * ih, 1.0),
                  0x050506, 0.65);
    }
    draw_line(pixels, len, width, height, xi, yi + 0.68 * ih, xi + iw, yi + 0.68 * ih,
              std::max(0.025 * ih, 1.0), 0x050506, 1.0);

    // Two copies one window width apart, each cut at the bar's edge.
    const double ty = yi + 0.34 * ih, size = 0.72 * ih;
    if (v < 0.999) {
        draw_gauge_text(pixels, len, width, height, xi + 0.5 * iw - v * iw, ty, label, size, 0,
                        0xE0DCCF, true, std::pair{xi, xf});
    }
    if (v > 0.001) {
        draw_gauge_text(pixels, len, width, height, xi + 1.5 * iw - v * iw, ty, label, size, 0,
                        0xEE7040, true, std::pair{xf, xi + iw});
    }

    shade_window_well(pixels, len, width, height, x, y, fw, fh);
}

}  // namespace zarv
