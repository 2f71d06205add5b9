#include "render/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/angles.h"
#include "base/utf8.h"
#include "embedded_assets.h"
#include "platform/window.h"
#include "render/canvas.h"
#include "render/raster.h"

namespace zarv {
namespace {

constexpr size_t CACHE_LIMIT = 4096;

[[noreturn]] void font_fatal(const char* what, const std::string& error) {
    fatal_stop(std::string(what) + ": " + error);
}

std::shared_ptr<const Font> embedded_font(const char* asset, const char* failure_text) {
    auto loaded = load_font(embedded_asset(asset));
    if (auto* err = std::get_if<std::string>(&loaded)) font_fatal(failure_text, *err);
    return std::get<std::shared_ptr<const Font>>(loaded);
}

struct GlyphKey {
    uint32_t character;
    uint32_t size_bits;  // the size as f32, compared bit for bit
    bool bold;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        uint64_t h = (static_cast<uint64_t>(k.character) << 33) ^ (static_cast<uint64_t>(k.size_bits) << 1) ^
                     static_cast<uint64_t>(k.bold);
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 32;
        return static_cast<size_t>(h);
    }
};

struct GlyphCache {
    std::mutex mutex;
    std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> map;

    // Never evicts single entries: past the limit everything goes, and glyphs in use are
    // rasterised again on their next use. Call with the mutex held.
    void empty_if_full() {
        if (map.size() > CACHE_LIMIT) map.clear();
    }
    // Call with the mutex held.
    const Glyph& get(const Font& font, uint32_t character, float size, bool bold) {
        uint32_t bits;
        std::memcpy(&bits, &size, sizeof bits);
        const GlyphKey key{character, bits, bold};
        auto it = map.find(key);
        if (it == map.end()) {
            it = map.emplace(key, font_rasterize(font, font_glyph_index(font, character), size)).first;
        }
        return it->second;
    }
};

GlyphCache& latin_cache() {
    static GlyphCache cache;
    return cache;
}
GlyphCache& cjk_cache() {
    static GlyphCache cache;
    return cache;
}

// Malformed or truncated sequences each give U+FFFD, which the fonts draw like any other
// character they lack.
std::vector<uint32_t> decode_utf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = static_cast<uint8_t>(s[i]);
        uint32_t cp;
        int extra;
        if (b < 0x80) {
            cp = b, extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra) && i + j < s.size(); ++j) {
            const uint8_t c = static_cast<uint8_t>(s[i + j]);
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (j != static_cast<size_t>(extra) + 1) {
            out.push_back(0xFFFD);
            i += j;
            continue;
        }
        static constexpr uint32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
        if (cp < MIN_FOR_LENGTH[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        out.push_back(cp);
        i += j;
    }
    return out;
}

// One coverage sample at a fractional position, shared bilinearly by its four nearest pixels.
void splat(const Canvas& c, double X, double Y, double a, uint32_t colour) {
    // floor(X) lies in (-2, 2e9) exactly when X lies in [-1, 2e9); not-a-number in neither.
    if (!(X >= -1.0 && Y >= -1.0 && X < 2.0e9 && Y < 2.0e9)) return;
    // floor of such figures: the truncation, one less where it went up.
    const auto floor_of = [](double v) {
        const auto i = static_cast<int64_t>(v);
        return static_cast<double>(i) > v ? i - 1 : i;
    };
    const int64_t ix = floor_of(X), iy = floor_of(Y);
    // Both rows out of reach: every one of the four blends below would refuse.
    if (iy + 1 < c.rows().lo || iy > c.rows().hi) return;
    const double fx = X - static_cast<double>(ix), fy = Y - static_cast<double>(iy);
    const double c00 = a * (1 - fx) * (1 - fy), c10 = a * fx * (1 - fy), c01 = a * (1 - fx) * fy, c11 = a * fx * fy;
    if (c.holds(ix, iy) && c.holds(ix + 1, iy + 1)) {
        // All four may be written; blend_value itself leaves a pixel of no coverage as it is.
        uint32_t* top = c.row(iy) + ix;
        uint32_t* bottom = c.row(iy + 1) + ix;
        top[0] = blend_value(top[0], colour, c00);
        top[1] = blend_value(top[1], colour, c10);
        bottom[0] = blend_value(bottom[0], colour, c01);
        bottom[1] = blend_value(bottom[1], colour, c11);
        return;
    }
    c.blend_pixel(ix, iy, colour, c00);
    c.blend_pixel(ix + 1, iy, colour, c10);
    c.blend_pixel(ix, iy + 1, colour, c01);
    c.blend_pixel(ix + 1, iy + 1, colour, c11);
}

// v / 255.0 for every coverage byte v.
const std::array<double, 256>& byte_fractions() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) t[v] = v / 255.0;
        return t;
    }();
    return table;
}

// Whether every sample between two on one line of a glyph (its screen y is monotonic along the
// line) lands in rows that splat refuses.
bool line_outside(const Canvas& c, double y_first, double y_last) {
    if (!std::isfinite(y_first) || !std::isfinite(y_last)) return false;
    const double lo = std::floor(std::min(y_first, y_last)), hi = std::floor(std::max(y_first, y_last));
    return hi + 1 < static_cast<double>(c.rows().lo) || lo > static_cast<double>(c.rows().hi);
}

}  // namespace

const Font& font_semibold() {
    static const std::shared_ptr<const Font> f = embedded_font("fonts/NotoSans-CondensedSemiBold.ttf", "字体加载失败");
    return *f;
}
const Font& font_regular() {
    static const std::shared_ptr<const Font> f = embedded_font("fonts/NotoSans-Condensed.ttf", "字体加载失败");
    return *f;
}
const Font& font_cjk() {
    static const std::shared_ptr<const Font> f = embedded_font("fonts/NotoSansCJKsc-Bold-subset.otf", "中文字体加载失败");
    return *f;
}

size_t glyph_cache_latin_size() {
    std::lock_guard lock(latin_cache().mutex);
    return latin_cache().map.size();
}
size_t glyph_cache_cjk_size() {
    std::lock_guard lock(cjk_cache().mutex);
    return cjk_cache().map.size();
}

namespace {

// The gauge font's glyphs of a text and their summed advance.
std::vector<Glyph> gauge_glyphs(std::string_view text, double size, bool bold, double& advance) {
    const Font& font = bold ? font_semibold() : font_regular();
    const std::vector<uint32_t> chars = decode_utf8(text);
    const float size32 = static_cast<float>(size);
    std::vector<Glyph> glyphs;
    glyphs.reserve(chars.size());
    advance = 0;
    GlyphCache& cache = latin_cache();
    std::lock_guard lock(cache.mutex);
    cache.empty_if_full();
    for (uint32_t ch : chars) {
        glyphs.push_back(cache.get(font, ch, size32, bold));
        advance += glyphs.back().advance_width;
    }
    return glyphs;
}

}  // namespace

double gauge_char_advance(char32_t c, double size, bool bold) {
    const Font& font = bold ? font_semibold() : font_regular();
    return font_advance(font, font_glyph_index(font, c), static_cast<float>(size));
}

double gauge_text_width(std::string_view text, double size, bool bold) {
    double advance = 0;
    gauge_glyphs(text, size, bold, advance);
    return advance;
}

void draw_gauge_text(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                     double x, double y, std::string_view text, double size, double angle,
                     uint32_t colour, bool bold, std::optional<std::pair<double, double>> clip) {
    double advance = 0;
    const std::vector<Glyph> glyphs = gauge_glyphs(text, size, bold, advance);
    if (glyphs.empty()) return;

    const double rad = angle * DEG;
    const double s = std::sin(rad), c = std::cos(rad);
    // Band workers skip text that cannot reach their rows.
    const Canvas t(pixels, len, width, height);
    const std::array<double, 256>& fraction = byte_fractions();
    const double reach = 1.2 * size + 0.5 * advance;
    if (t.rows(y - reach, y + reach).empty()) return;

    struct Pass {
        double ox, oy, opacity;
    };
    const double k = SS_SCALE;
    const Pass fringe[] = {{-0.8 * k, -0.8 * k, 0.16}, {0.8 * k, 0.8 * k, 0.16}, {0, 0, 1.0}};
    const size_t first_pass = size >= 15 ? 0 : 2;

    for (size_t p = first_pass; p < 3; ++p) {
        const Pass& pass = fringe[p];
        double px = -advance / 2;
        for (const Glyph& g : glyphs) {
            const uint8_t* cov = g.coverage ? g.coverage->data() : nullptr;
            const double row0 = 0.36 * size - g.ymin - static_cast<double>(g.height) + 0.5;
            for (uint64_t j = 0; cov && j < g.height && g.width > 0; ++j) {
                const double w = static_cast<double>(j) + row0;
                const auto screen_y = [&](uint64_t i) {
                    const double u = px + g.xmin + static_cast<double>(i) + 0.5;
                    return u * s + w * c + y + pass.oy;
                };
                if (line_outside(t, screen_y(0), screen_y(g.width - 1))) continue;
                for (uint64_t i = 0; i < g.width; ++i) {
                    const uint8_t v = cov[j * g.width + i];
                    if (v == 0) continue;
                    const double u = px + g.xmin + static_cast<double>(i) + 0.5;
                    const double X = u * c - w * s + x + pass.ox;
                    const double Y = screen_y(i);
                    if (clip && !(clip->first <= X && X < clip->second)) continue;
                    splat(t, X, Y, fraction[v] * pass.opacity, colour);
                }
            }
            px += g.advance_width;
        }
    }
}

namespace {

// The CJK font has no space; the gap is a fixed share of the size.
constexpr uint32_t UI_SPACE = 0x20;
constexpr double UI_SPACE_SHARE = 0.35;

}  // namespace

double ui_char_advance(char32_t c, double size) {
    if (c == UI_SPACE) return UI_SPACE_SHARE * size;
    const Font& font = font_cjk();
    return font_advance(font, font_glyph_index(font, c), static_cast<float>(size));
}

double ui_text_width(std::string_view text, double size) {
    double w = 0;
    for (uint32_t c : decode_utf8(text)) w += ui_char_advance(c, size);
    return w;
}

TextReach ui_text_reach(double size) {
    const FontInkBounds ink = font_ink_bounds(font_cjk(), size);
    // The baseline lies 0.36 size below the given y.
    return {ink.top - 0.36 * size, 0.36 * size - ink.bottom};
}

namespace {

constexpr char32_t ELLIPSIS = 0x2026;

// The fitting of both drawers: advance(c, size) is the pen advance the drawer gives c.
template <typename Advance>
FittedText fit_text(std::string_view text, double size, double min_size, double max_width, Advance advance) {
    const std::vector<uint32_t> chars = decode_utf8(text);
    const auto width_at = [&](double at) {
        double w = 0;
        for (uint32_t c : chars) w += advance(c, at);
        return w;
    };
    const double full = width_at(size);
    if (full <= max_width) return {std::string(text), size};
    min_size = std::min(min_size, size);
    if (full > 0 && max_width > 0) {
        // Advances grow in proportion to the size; the float advances may round a hair over.
        for (double at = size * max_width / full; at >= min_size; at *= 0.999) {
            if (width_at(at) <= max_width) return {std::string(text), at};
        }
    }
    FittedText out{std::string(), min_size};
    double used = advance(ELLIPSIS, min_size);
    if (used > max_width) return out;
    for (uint32_t c : chars) {
        const double w = advance(c, min_size);
        if (used + w > max_width) break;
        used += w;
        append_utf8(out.text, c);
    }
    append_utf8(out.text, ELLIPSIS);
    return out;
}

}  // namespace

FittedText fit_ui_text(std::string_view text, double size, double min_size, double max_width) {
    return fit_text(text, size, min_size, max_width, [](uint32_t c, double at) { return ui_char_advance(c, at); });
}

FittedText fit_gauge_text(std::string_view text, double size, double min_size, bool bold, double max_width) {
    return fit_text(text, size, min_size, max_width,
                    [bold](uint32_t c, double at) { return gauge_char_advance(c, at, bold); });
}

double draw_ui_text(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height,
                    double x, double y, std::string_view text, double size, uint32_t colour,
                    std::optional<PixelClip> clip) {
    const Font& font = font_cjk();
    const float size32 = static_cast<float>(size);
    Canvas t(pixels, len, width, height);
    if (clip) {
        // Whole pixel indices, so the canvas's floor and ceiling keep them as they are.
        t = t.clipped(static_cast<double>(clip->x0), static_cast<double>(clip->y0),
                      static_cast<double>(clip->x1) - 1, static_cast<double>(clip->y1) - 1);
    }
    const std::array<double, 256>& fraction = byte_fractions();
    const double baseline = y + 0.36 * size;
    double px = x;
    for (uint32_t ch : decode_utf8(text)) {
        if (ch == UI_SPACE) {
            px += UI_SPACE_SHARE * size;
            continue;
        }
        Glyph g;
        {
            GlyphCache& cache = cjk_cache();
            std::lock_guard lock(cache.mutex);
            cache.empty_if_full();
            g = cache.get(font, ch, size32, false);
        }
        const uint8_t* cov = g.coverage ? g.coverage->data() : nullptr;
        const double top = baseline - g.ymin - static_cast<double>(g.height) + 0.5;
        for (uint64_t j = 0; cov && j < g.height; ++j) {
            const double Y = top + static_cast<double>(j);
            if (t.rows(Y - 1, Y + 1).empty()) continue;
            for (uint64_t i = 0; i < g.width; ++i) {
                const uint8_t v = cov[j * g.width + i];
                if (v == 0) continue;
                splat(t, px + g.xmin + static_cast<double>(i) + 0.5, Y, fraction[v], colour);
            }
        }
        px += g.advance_width;
    }
    return px - x;
}

}  // namespace zarv
