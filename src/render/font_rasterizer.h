#pragma once
// TrueType/CFF font reading and glyph rasterising, the one place that knows which library does it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zarv {

// One character rasterised at one size. The coverage bitmap is shared so that a drawer holding
// a Glyph keeps it alive after a cache has dropped its entry.
struct Glyph {
    int32_t xmin = 0;        // pen position to the bitmap's left column, pixels
    int32_t ymin = 0;        // baseline up to the bitmap's bottom row (positive upwards)
    uint64_t width = 0;      // bitmap columns
    uint64_t height = 0;     // bitmap rows
    float advance_width = 0; // pen advance, pixels
    std::shared_ptr<const std::vector<uint8_t>> coverage;  // width x height, top row first
};

// A parsed font. It refers to the bytes it was loaded from; they must outlive it (the embedded
// fonts live as long as the program).
struct Font;

// Parses face 0 of a font file; the error text says why it could not.
std::variant<std::shared_ptr<const Font>, std::string> load_font(std::span<const uint8_t> bytes);

// Glyph index of a character through the font's character map; 0 when the font lacks it.
uint32_t font_glyph_index(const Font& font, uint32_t character);

// Coverage bitmap and metrics of a glyph at an em size of `size` pixels.
Glyph font_rasterize(const Font& font, uint32_t glyph_index, float size);

// The pen advance font_rasterize gives the glyph, without rasterising it.
float font_advance(const Font& font, uint32_t glyph_index, float size);

// How far the ink of the font's glyphs reaches above and below the baseline at a size, from the
// bounding box its header gives for all of them (both upwards positive; bottom is negative for a
// font with descenders).
struct FontInkBounds {
    double top = 0;
    double bottom = 0;
};
FontInkBounds font_ink_bounds(const Font& font, double size);

}  // namespace zarv
