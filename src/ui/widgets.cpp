/*
 * Draws the buttons, switches, field frames and fitted text that the overlay is put together from,
 * and supplies the brightness and press helpers they share. A button that reacts to a press first
 * shrinks its rectangle, then fills its face in a brightened colour and puts the label on last, so
 * the label moves with the face. Labels and lines are first fitted to the room they have and then
 * clipped by frame columns. No state is kept here: hover, press and flash come in with each call.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "render/raster.h"
#include "render/text.h"
#include "ui/settings_layout.h"

namespace zarv {
namespace {

// The upper and lower ends of the gradient shared by the accent button and a switch that is on.
constexpr uint32_t AMBER_TOP = 0xFFC24D;
constexpr uint32_t AMBER_BOTTOM = 0xE8930C;
// Design units between a button's edges and the widest label it shows.
constexpr double LABEL_INSET = 6.0;

// The frame's columns [x0, x1) over all its rows, whole pixels.
PixelClip frame_columns(uint64_t width, uint64_t height, double x0, double x1) {
    // Rounding down drops a column that is only partly inside on the right: x1 = 100.7 ends with
    // column 99. The left side is held at 0 and the right at the frame's width.
    const auto at = [](double v) { return int64_t{saturate_i32(std::floor(v))}; };
    return {std::max<int64_t>(at(x0), 0), 0, std::min<int64_t>(at(x1), saturate_i32(static_cast<double>(width))),
            saturate_i32(static_cast<double>(height))};
}


// A label centred on the rectangle by its estimated width, as the wrapping and the e-mail cut
// estimate it, so that labels do not depend on the glyphs' own metrics; but kept inside the
// face, by the advances it is drawn with, when the face is narrower than the label.
double centred_label(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& r, double u,
                     std::string_view label, uint32_t colour) {
    const double inset = LABEL_INSET * u, x0 = r.x + inset, x1 = r.x + r.w - inset;
    const FittedText fitted = fit_ui_text(label, 0.46 * r.h, MIN_TEXT_SHARE * 0.46 * r.h, x1 - x0);
    const double drawn = ui_text_width(fitted.text, fitted.size);
    const double centred = r.x + r.w / 2 - estimated_text_width(fitted.text, fitted.size) / 2;
    // Two measures meet here: the estimate centres the label and the drawn advance keeps it
    // inside. For a face from 0 to 100 with u = 1 the room is 6 to 94; a label estimated at 60 but
    // drawn 80 wide would start at 20 and end at 100, so it starts at 14. The outer maximum lets
    // the left edge win if both cannot be met.
    const double left = std::max(x0, std::min(centred, x1 - drawn));
    return draw_ui_text(pixels, len, width, height, left, r.y + r.h / 2, fitted.text, fitted.size, colour,
                        frame_columns(width, height, 0, x1));
}

// The slanted hover shine across the face r, its centre column sweeping from 0.3 w left of the
// button (flash 0) to 0.3 w beyond its right edge (flash 1).
void hover_shine(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& r, double u,
                 double flash) {
    // On a face 100 wide starting at 0, the centre runs from -30 through 50 to 130. With a reach
    // of 28 the shine is clear of the face at both ends, so it neither appears nor vanishes
    // abruptly.
    const double c = std::min(flash, 1.0) * 1.6 * r.w + r.x - 0.3 * r.w;
    const int64_t i0 = saturate_i32(std::ceil(r.x + 4 * u));
    const int64_t i1 = saturate_i32(std::floor(r.x + r.w - 4 * u));
    const int64_t j0 = saturate_i32(std::ceil(r.y + 3 * u));
    const int64_t j1 = saturate_i32(std::floor(r.y + r.h - 3 * u));
    const double reach = 0.28 * r.w;
    // Stops a face of zero width before the division below; NaN fails the test too.
    if (!(reach > 0)) return;
    for (int64_t i = i0; i <= i1; ++i) {
        const double d = std::abs(static_cast<double>(i) - c) / reach;
        if (!(d < 1)) continue;
        // Fades evenly from 0.45 at the centre column to nothing at the reach.
        const double a = 0.45 * (1 - d);
        for (int64_t j = j0; j <= j1; ++j) {
            // Each row down shifts the column right by 0.36: 30 rows below the top it is 10
            // columns over. The shifted column is checked again, because the loop's limits only
            // cover the unshifted one.
            const int64_t col = i + static_cast<int64_t>(std::trunc((static_cast<double>(j) - r.y) * 0.36));
            if (col < i0 || col > i1) continue;
            blend_pixel(pixels, len, width, height, static_cast<int32_t>(col), static_cast<int32_t>(j), 0xFFFFFF,
                        a);
        }
    }
}

}  // namespace

double draw_fitted_text(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x, double y,
                        std::string_view text, double size, uint32_t colour, double right,
                        std::optional<PixelClip> clip) {
    // Callers add the result to a position, so a line without room counts as 0 wide. Written this
    // way round, the test also turns away NaN.
    if (!(right > x)) return 0;
    const FittedText fitted = fit_ui_text(text, size, MIN_TEXT_SHARE * size, right - x);
    // Columns from the frame's left: a glyph's ink may start left of its pen.
    PixelClip within = frame_columns(width, height, 0, right);
    // The caller's clip can only narrow the area, so the limit at `right` holds with or without
    // one.
    if (clip) {
        within = {std::max(within.x0, clip->x0), std::max(within.y0, clip->y0), std::min(within.x1, clip->x1),
                  std::min(within.y1, clip->y1)};
    }
    return draw_ui_text(pixels, len, width, height, x, y, fitted.text, fitted.size, colour, within);
}

// Scales the three channels separately and drops the top byte. 0x80 at 1.5 becomes 0xC0, while
// 0xFF at 1.06 stays 0xFF. NaN has to become 0 before the cast, which is undefined for it.
uint32_t at_brightness(uint32_t colour, double b) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double v = std::round(static_cast<double>((colour >> shift) & 0xFF) * b);
        const double c = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 255.0);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

// Shrinks around the middle: each offset is half of what the size loses. A 100 x 50 face at full
// press moves by 0.8 and 1.75 and becomes 98.4 x 46.5. Press is limited to 0 to 1, so an
// overshooting animation cannot turn the face inside out.
RectF pressed_rect(const RectF& r, double press) {
    const double p = std::isnan(press) ? 0.0 : std::clamp(press, 0.0, 1.0);
    return {r.x + 0.008 * r.w * p, r.y + 0.035 * r.h * p, r.w * (1 - 0.016 * p), r.h * (1 - 0.07 * p)};
}

void draw_accent_button(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& rect,
                        double u, std::string_view label, bool enabled, double flash, double hover,
                        double press) {
    // A disabled button returns early with fixed colours, so flash, hover and press do not reach
    // it.
    if (!enabled) {
        fill_rounded_rect(pixels, len, width, height, rect.x, rect.y, rect.w, rect.h, 10 * u, 0x2A2A2E, 0x2A2A2E,
                          1.0);
        centred_label(pixels, len, width, height, rect, u, label, 0x7A776F);
        return;
    }
    const double b = 1 + 0.06 * hover - 0.16 * press;
    const RectF r = pressed_rect(rect, press);
    fill_rounded_rect(pixels, len, width, height, r.x, r.y, r.w, r.h, 10 * u, at_brightness(AMBER_TOP, b),
                      at_brightness(AMBER_BOTTOM, b), 1.0);
    // Goes between face and label, so that the shine passes beneath the text.
    if (flash >= 0) hover_shine(pixels, len, width, height, r, u, flash);
    centred_label(pixels, len, width, height, r, u, label, 0x1A1206);
}

double draw_secondary_button(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             const RectF& rect, double u, std::string_view label, bool active, double hover,
                             double press) {
    // An inactive button neither moves nor changes its border and label colours, but its face
    // still answers hover and press below.
    const RectF r = active ? pressed_rect(rect, press) : rect;
    const uint32_t border = active ? at_brightness(0x8A5A14, 1 + 0.9 * hover - 0.2 * press) : 0x4A3A20;
    const uint32_t text = active ? at_brightness(0xFFC24D, 1 + 0.08 * hover - 0.12 * press) : 0x8A7A5A;
    const double face = 1 + 0.35 * hover - 0.22 * press;
    // The border is a larger fill beneath the face, one unit out on each side with a radius one
    // unit larger.
    fill_rounded_rect(pixels, len, width, height, r.x - u, r.y - u, r.w + 2 * u, r.h + 2 * u, 11 * u, border,
                      border, 1.0);
    fill_rounded_rect(pixels, len, width, height, r.x, r.y, r.w, r.h, 10 * u, at_brightness(0x2B2113, face),
                      at_brightness(0x211A0F, face), 1.0);
    return centred_label(pixels, len, width, height, r, u, label, text);
}

void draw_field_frame(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& r, double u,
                      bool focused) {
    // Focus adds a translucent glow 4 units out and a rim of 1.5 units in place of the plain rim
    // of 1. Only the outside changes; the face keeps its rectangle, so the text does not shift
    // when focus does.
    if (focused) {
        fill_rounded_rect(pixels, len, width, height, r.x - 4 * u, r.y - 4 * u, r.w + 8 * u, r.h + 8 * u, 13 * u,
                          0xD2D2CE, 0xD2D2CE, 0.22);
        fill_rounded_rect(pixels, len, width, height, r.x - 1.5 * u, r.y - 1.5 * u, r.w + 3 * u, r.h + 3 * u,
                          11 * u, 0xD2D2CE, 0x93938E, 1.0);
    } else {
        fill_rounded_rect(pixels, len, width, height, r.x - u, r.y - u, r.w + 2 * u, r.h + 2 * u, 11 * u,
                          0x333338, 0x333338, 1.0);
    }
    fill_rounded_rect(pixels, len, width, height, r.x, r.y, r.w, r.h, 10 * u, 0x101013, 0x101013, 1.0);
}

void draw_toggle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& row, double u,
                 std::string_view label, bool on, double hover, double press, bool strong_track) {
    const double left = row.x;
    // Centres the 30 unit track in the row and lowers it by up to 2 units with the press; the
    // label below gets the same shift.
    const double top = row.y + (row.h - 30 * u) / 2 + 2 * u * press;
    const double e = 1 + 0.1 * hover - 0.16 * press;
    if (on) {
        fill_rounded_rect(pixels, len, width, height, left, top, 58 * u, 30 * u, 15 * u,
                          at_brightness(AMBER_TOP, e), at_brightness(AMBER_BOTTOM, e), 1.0);
        // The knob's two places mirror each other, 15 units from either end of the 58 unit track,
        // and its radius of 11.4 leaves 3.6 units of track around it.
        fill_circle(pixels, len, width, height, left + 43 * u, top + 15 * u, 11.4 * u, 0x1B1B1E, 1.0);
    } else {
        // A strong track gains 35 % under the pointer instead of 10 %; the knob follows e in both
        // cases.
        const double t = strong_track ? 1 + 0.35 * hover - 0.16 * press : e;
        fill_rounded_rect(pixels, len, width, height, left, top, 58 * u, 30 * u, 15 * u, at_brightness(0x333338, t),
                          at_brightness(0x2A2A2E, t), 1.0);
        fill_circle(pixels, len, width, height, left + 15 * u, top + 15 * u, 11.4 * u, at_brightness(0xA8A49B, e),
                    1.0);
    }
    draw_fitted_text(pixels, len, width, height, left + 72 * u, row.y + row.h / 2 + 2 * u * press, label, 24 * u,
                     at_brightness(0xEDEAE3, 1 - 0.12 * press), row.x + row.w);
}

}  // namespace zarv
