#include "render/font_rasterizer.h"

#include <cmath>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace zarv {

struct Font {
    stbtt_fontinfo info{};
    float units_per_em = 0;
};

std::variant<std::shared_ptr<const Font>, std::string> load_font(std::span<const uint8_t> bytes) {
    if (bytes.size() < 12) return std::string("font data is empty or truncated");
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || static_cast<size_t>(offset) >= bytes.size()) {
        return std::string("not a TrueType or OpenType font");
    }
    auto font = std::make_shared<Font>();
    if (!stbtt_InitFont(&font->info, bytes.data(), offset)) {
        return std::string("font tables missing or damaged (cmap, head, hhea, hmtx, loca/glyf or CFF)");
    }
    // The em square, so that a size means the same for every font whatever its design units.
    const float one_px = stbtt_ScaleForMappingEmToPixels(&font->info, 1.0f);
    if (!(one_px > 0) || !std::isfinite(one_px)) return std::string("font header gives no em size");
    font->units_per_em = 1.0f / one_px;
    return std::shared_ptr<const Font>(std::move(font));
}

uint32_t font_glyph_index(const Font& font, uint32_t character) {
    const int index = stbtt_FindGlyphIndex(&font.info, static_cast<int>(character));
    return index > 0 ? static_cast<uint32_t>(index) : 0u;
}

float font_advance(const Font& font, uint32_t glyph_index, float size) {
    if (!(size > 0) || !std::isfinite(size)) return 0;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font.info, static_cast<int>(glyph_index), &advance, &lsb);
    return static_cast<float>(advance) * (size / font.units_per_em);
}

FontInkBounds font_ink_bounds(const Font& font, double size) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetFontBoundingBox(&font.info, &x0, &y0, &x1, &y1);
    const double scale = size / static_cast<double>(font.units_per_em);
    return {y1 * scale, y0 * scale};
}

Glyph font_rasterize(const Font& font, uint32_t glyph_index, float size) {
    Glyph g;
    if (!(size > 0) || !std::isfinite(size)) return g;
    const float scale = size / font.units_per_em;
    const int index = static_cast<int>(glyph_index);
    g.advance_width = font_advance(font, glyph_index, size);

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The library works out the bitmap box in int, which a glyph of millions of pixels
    // overflows; no frame shows one, so such sizes keep their advance but draw nothing.
    constexpr float MAX_BITMAP_SIZE = 8192.0f;
    if (size <= MAX_BITMAP_SIZE) {
        stbtt_GetGlyphBitmapBox(&font.info, index, scale, scale, &x0, &y0, &x1, &y1);
    }
    if (x1 > x0 && y1 > y0) {
        const int w = x1 - x0, h = y1 - y0;
        auto cov = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(w) * h);
        stbtt_MakeGlyphBitmap(&font.info, cov->data(), w, h, w, scale, scale, index);
        g.xmin = x0;
        g.ymin = -y1;  // the library's y grows downwards
        g.width = static_cast<uint64_t>(w);
        g.height = static_cast<uint64_t>(h);
        g.coverage = std::move(cov);
    } else {
        g.coverage = std::make_shared<std::vector<uint8_t>>();
    }
    return g;
}

}  // namespace zarv
