#pragma once
// The settings overlay's widgets: buttons, text-field frames and switches, drawn into the
// supersampled frame. Rectangles and the design unit u are in frame pixels; hover and press are
// the pointer's animation amounts, 0 at rest to 1.
#include <cstdint>
#include <optional>
#include <string_view>

#include "render/text.h"

namespace zarv {

// A rectangle in frame pixels.
struct RectF {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

// A line of interface text kept within frame columns [x, right), and within clip when given:
// shrunk to fit, down to MIN_TEXT_SHARE of its size, and cut with an ellipsis past that, as the
// text drawer measures it. Returns the drawn advance.
inline constexpr double MIN_TEXT_SHARE = 0.7;
double draw_fitted_text(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x, double y,
                        std::string_view text, double size, uint32_t colour, double right,
                        std::optional<PixelClip> clip = std::nullopt);

// Each channel times b, rounded half away from zero and kept within 0..255.
uint32_t at_brightness(uint32_t colour, double b);

// The rectangle of a widget pressed down by press (0 to 1): it shrinks by 1.6 % and 7 % of its
// size and moves right and down by half of that.
RectF pressed_rect(const RectF& r, double press);

// The amber button. flash >= 0 sweeps the hover shine across it (0 to 1); a disabled button is
// flat grey and neither shines nor moves.
void draw_accent_button(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& rect,
                        double u, std::string_view label, bool enabled, double flash, double hover,
                        double press);

// The dark button with an amber border; an inactive one keeps its place and dims its border and
// label. Returns the label's advance.
double draw_secondary_button(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                             const RectF& rect, double u, std::string_view label, bool active, double hover,
                             double press);

// A text field's box, with a light glow round it while it has the keyboard focus.
void draw_field_frame(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& rect,
                      double u, bool focused);

// A switch at the left of its row with its label to the right. The fullscreen and topmost
// switches light their track on hover more than the preview switch does (`strong_track`).
void draw_toggle(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& row, double u,
                 std::string_view label, bool on, double hover, double press, bool strong_track);

}  // namespace zarv
