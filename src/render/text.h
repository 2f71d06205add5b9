#pragma once
// Lettering: the instruments' Latin text and the interface's Chinese text, from the embedded fonts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "render/font_rasterizer.h"

namespace zarv {

// Text in Noto Sans Condensed (SemiBold when bold), centred on x, its baseline at y + 0.36 size so
// that y is about the middle of capitals and numerals, turned by angle degrees clockwise about
// (x, y). With a clip, only samples whose screen x lies in [first, second) are drawn. From size 15
// on, a faint copy on each diagonal (0.8 SS_SCALE away) gives large lettering a soft fringe.
void draw_gauge_text(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                     double x, double y, std::string_view text, double size, double angle,
                     uint32_t colour, bool bold,
                     std::optional<std::pair<double, double>> clip = std::nullopt);

// The advance of a text drawn by draw_gauge_text.
double gauge_text_width(std::string_view text, double size, bool bold);

// Frame columns [x0, x1) and rows [y0, y1), whole pixels; nothing outside them is written.
struct PixelClip {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Interface text in the CJK font, pen starting at x, baseline at y + 0.36 size. Returns the
// advance to the pen position after the last character; this is also how a text is measured.
double draw_ui_text(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                    double x, double y, std::string_view text, double size, uint32_t colour,
                    std::optional<PixelClip> clip = std::nullopt);

// The pen advance draw_ui_text gives one character at a size, so that a text can be laid out
// before it is drawn; summed over a text it is draw_ui_text's result.
double ui_char_advance(char32_t c, double size);
// What draw_ui_text returns for a text, without drawing it.
double ui_text_width(std::string_view text, double size);

// The pen advance of one character in draw_gauge_text.
double gauge_char_advance(char32_t c, double size, bool bold);

// A text as it fits a width, and the size to draw it at.
struct FittedText {
    std::string text;
    double size = 0;
};

// Fits a text into max_width, measured with the advances its drawer draws it by: whole at its
// size when it fits; else whole at the size at which it just fits, when that is not below
// min_size; else at min_size, cut after the last character that leaves room for an ellipsis
// (just the ellipsis, or nothing, when not even one character does).
FittedText fit_ui_text(std::string_view text, double size, double min_size, double max_width);
FittedText fit_gauge_text(std::string_view text, double size, double min_size, bool bold, double max_width);

// How far above and below the y that draw_ui_text is given (the line's middle) any character of
// the interface font can reach at a size, before its bitmap is rounded to whole pixels.
struct TextReach {
    double above = 0;
    double below = 0;
};
TextReach ui_text_reach(double size);

// The three embedded fonts, parsed on first use; a font that does not parse stops the program.
const Font& font_semibold();
const Font& font_regular();
const Font& font_cjk();

// Entries held by the two glyph caches (for tests and diagnostics).
size_t glyph_cache_latin_size();
size_t glyph_cache_cjk_size();

}  // namespace zarv
