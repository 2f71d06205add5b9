/*
 * Draws short texts into small frames and judges the result by measuring pixels, since no
 * reference images are kept. The gauge and ui helpers wrap the two text drawers, and lit and ink
 * reduce a frame to a bounding box or a sum of brightness. The tests go from single glyphs and
 * font loading, through placement, clipping and advances, to the glyph caches and drawing in row
 * bands. SS_SCALE, RENDER_BAND and the caches are state outside the frame, so a test that changes
 * the first two starts with a ThreadSettings object, and cache counts are compared before and
 * after a draw.
 */
#include "render/text.h"

#include <gtest/gtest.h>

#include "drawing_settings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/raster.h"

namespace zarv {
namespace {

// Bounding box of the pixels of a frame that differ from `background`.
struct Box {
    // Starts inside out, so the first pixel found sets all four bounds. The bounds are inclusive:
    // columns 3 to 6 have centre 4.5 and width 4. The methods need at least one pixel found; on an
    // untouched box their arithmetic would overflow.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    double cx() const { return (x0 + x1) / 2.0; }
    double cy() const { return (y0 + y1) / 2.0; }
    int64_t width() const { return x1 - x0 + 1; }
    int64_t height() const { return y1 - y0 + 1; }
};
Box lit(const TestFrame& f, uint32_t background = 0) {
    Box b;
    for (uint64_t y = 0; y < f.h; ++y)
        for (uint64_t x = 0; x < f.w; ++x)
            if (f.at(x, y) != background) {
                // The explicit int64_t converts the unsigned loop counters; without it std::min
                // and std::max could not deduce one type from the two arguments.
                b.x0 = std::min<int64_t>(b.x0, x), b.x1 = std::max<int64_t>(b.x1, x);
                b.y0 = std::min<int64_t>(b.y0, y), b.y1 = std::max<int64_t>(b.y1, y);
            }
    return b;
}
// The summed blue channel of the pixels in [x0, x1) x [y0, y1).
uint64_t ink(const TestFrame& f, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    uint64_t sum = 0;
    // White text on black has equal channels, so the low byte serves as brightness. The bounds are
    // not clamped here and must lie within the frame.
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) sum += f.at(x, y) & 0xFF;
    return sum;
}

void gauge(TestFrame& c, double x, double y, const std::string& text, double size, double angle = 0,
           std::optional<std::pair<double, double>> clip = std::nullopt, uint32_t colour = 0xFFFFFF) {
    draw_gauge_text(c.data(), c.len(), c.w, c.h, x, y, text, size, angle, colour, true, clip);
}

// Hands back what draw_ui_text returns, which the tests below treat as the advance of the whole
// text.
double ui(TestFrame& c, double x, double y, const std::string& text, double size, uint32_t colour = 0xFFFFFF) {
    return draw_ui_text(c.data(), c.len(), c.w, c.h, x, y, text, size, colour);
}

// Encodes code points up to U+FFFF in one to three bytes; there is no four-byte form, so callers
// must stay below that. U+4E00 becomes E4 B8 80.
std::string utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TEST(GlyphRasterizer, MetricsFollowTheBaselineUpwards) {
    struct Case {
        const char* what;
        uint32_t ch;
        bool below_baseline;  // the bitmap's bottom row lies under the baseline
    };
    const Case cases[] = {{"capital", 'H', false}, {"descender", 'g', true}, {"comma", ',', true}};
    const float size = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Glyph g = font_rasterize(font_semibold(), font_glyph_index(font_semibold(), c.ch), size);
        ASSERT_GT(g.width, 0u);
        ASSERT_EQ(g.coverage->size(), g.width * g.height);
        EXPECT_GT(g.advance_width, 0.2f * size);
        // ymin is the height of the bitmap's bottom row relative to the baseline, counted upwards,
        // so a tail below the line makes it negative.
        EXPECT_EQ(g.ymin < 0, c.below_baseline) << g.ymin;
    }
    // A capital's top stands at about the cap height of the font.
    const Glyph h = font_rasterize(font_semibold(), font_glyph_index(font_semibold(), 'H'), size);
    // The bottom plus the height is the top edge: about 0.714 * 40 = 28.6 pixels, with 2 pixels
    // allowed for rounding and antialiasing.
    EXPECT_NEAR(h.ymin + static_cast<double>(h.height), 0.714 * size, 2.0);
    // The space has an advance but no bitmap.
    const Glyph sp = font_rasterize(font_regular(), font_glyph_index(font_regular(), ' '), size);
    EXPECT_EQ(sp.width * sp.height, 0u);
    EXPECT_GT(sp.advance_width, 0.1f * size);
}

TEST(GlyphRasterizer, RejectsDataThatIsNoFont) {
    const std::vector<uint8_t> empty;
    std::vector<uint8_t> garbage(4096);
    // A fixed pattern, 11, 48, 85 and so on modulo 256, so that each run feeds the loader the same
    // bytes.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::vector<uint8_t>* inputs[] = {&empty, &garbage};
    for (const auto* bytes : inputs) {
        auto r = load_font(*bytes);
        // The string alternative of the variant carries the error; it must be chosen and must say
        // something.
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_FALSE(std::get<std::string>(r).empty());
    }
}

TEST(GaugeText, FringeCopiesFromSize15On) {
    ThreadSettings keep;
    struct Case {
        double size, k;
        bool fringe;
    };
    // Offsets of 0.8 k = 4, 8 and 16 pixels shift the copies by whole pixels, clear of the dot.
    const Case cases[] = {{14.9, 10, false}, {15, 10, true}, {15, 5, true}, {40, 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " k " << c.k);
        SS_SCALE = c.k;
        TestFrame cv(200, 200, 0);
        gauge(cv, 100, 100, ".", c.size);
        // The brightest pixel belongs to the full-opacity copy.
        int64_t bx = 0, by = 0;
        uint32_t best = 0;
        // The strict comparison keeps the first of equally bright pixels in row order. The copies
        // are shifted by whole pixels, so the same spot of the dot is found at the same offset in
        // each.
        for (int64_t y = 0; y < 200; ++y)
            for (int64_t x = 0; x < 200; ++x)
                if ((cv.at(x, y) & 0xFF) > best) best = cv.at(x, y) & 0xFF, bx = x, by = y;
        // Keeps the ratios below meaningful: with a peak above 100, the lower bound of 0.12 is
        // more than 12 levels.
        ASSERT_GT(best, 100u);
        // 0.8 * 10 = 8, so the copies are looked for 8 pixels up and left and 8 pixels down and
        // right of the peak.
        const int64_t d = static_cast<int64_t>(std::lround(0.8 * c.k));
        // Faint: about 0.16 of the full copy (the four-pixel splats make it a little more).
        for (int sign : {-1, 1}) {
            const uint32_t v = cv.at(bx + sign * d, by + sign * d) & 0xFF;
            if (c.fringe) {
                EXPECT_GE(v, 0.12 * best) << "diagonal " << sign;
                EXPECT_LE(v, 0.22 * best) << "diagonal " << sign;
            } else {
                EXPECT_EQ(v, 0u) << "diagonal " << sign;
            }
        }
        // Nothing on the other diagonal.
        EXPECT_EQ(cv.at(bx + d, by - d) & 0xFF, 0u);
        EXPECT_EQ(cv.at(bx - d, by + d) & 0xFF, 0u);
    }
}

TEST(GaugeText, CentredAndTurnedClockwise) {
    struct Case {
        double angle;
        bool vertical;
        int first_end;  // where the text's first character lies: -1 top/left, +1 bottom/right
    };
    // Turning clockwise by 90 makes the text run downwards, with its start at the top; -90 makes
    // it run upwards, with its start at the bottom.
    const Case cases[] = {{0, false, -1}, {90, true, -1}, {-90, true, +1}, {180, false, +1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        TestFrame plain(300, 300, 0);
        // Five equal letters are balanced about their middle, so the centre of the lit box can
        // stand for the centre of the text.
        gauge(plain, 150, 150, "HHHHH", 30, c.angle);
        const auto b = lit(plain);
        EXPECT_NEAR(b.cx(), 150, 2.0);
        EXPECT_NEAR(b.cy(), 150, 2.0);
        EXPECT_EQ(b.height() > b.width(), c.vertical);

        // A heavy first character and a light last one show which way the text runs.
        TestFrame dir(300, 300, 0);
        gauge(dir, 150, 150, "WWW...", 30, c.angle);
        // The frame is halved at the text's centre, across the direction it runs in. For angle 180
        // the heavy W's fall in the right half, so head is the smaller sum.
        const uint64_t head = c.vertical ? ink(dir, 0, 0, 300, 150) : ink(dir, 0, 0, 150, 300);
        const uint64_t tail = c.vertical ? ink(dir, 0, 150, 300, 300) : ink(dir, 150, 0, 300, 300);
        EXPECT_EQ(head > tail, c.first_end < 0);
    }
}

TEST(GaugeText, ClipKeepsColumnsOutsideTheInterval) {
    for (double angle : {0.0, 30.0}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        TestFrame cv(320, 200, 0x102030);
        // Column 200 itself is left unchecked. The background is not black, so darkened pixels
        // outside the interval would show up too.
        gauge(cv, 150, 100, "CLIPPED TEXT", 40, angle, std::pair{100.0, 200.0});
        for (uint64_t y = 0; y < cv.h; ++y) {
            for (uint64_t x = 0; x < 100; ++x) ASSERT_EQ(cv.at(x, y), 0x102030u) << x << "," << y;
            for (uint64_t x = 201; x < cv.w; ++x) ASSERT_EQ(cv.at(x, y), 0x102030u) << x << "," << y;
        }
        const auto b = lit(cv, 0x102030);
        // The text must also reach both limits, or a clip that removes too much would pass. A
        // frame with nothing drawn fails here as well, because x0 is then still INT64_MAX.
        EXPECT_LE(b.x0, 101);
        EXPECT_GE(b.x1, 198);
    }
}

TEST(UiText, AdvanceIncludesAFixedSpace) {
    TestFrame cv(400, 100, 0);
    const double size = 24;
    const double a = ui(cv, 0, 50, "A", size);
    const double han = ui(cv, 0, 50, "中", size);
    EXPECT_GT(a, 0.3 * size);
    EXPECT_NEAR(han, size, 1.0);  // a hanzi fills the em
    // The space counts 0.35 * 24 = 8.4 pixels whatever the font says. Starting at x = 10 instead
    // of 0 shows that the result is a width, not an end position.
    EXPECT_DOUBLE_EQ(ui(cv, 10, 50, "A 中", size), a + 0.35 * size + han);
    EXPECT_DOUBLE_EQ(ui(cv, 10, 50, "  ", size), 0.7 * size);

    TestFrame empty(50, 50, 0x123456);
    EXPECT_EQ(ui(empty, 10, 10, "", size), 0.0);
    EXPECT_TRUE(std::all_of(empty.px.begin(), empty.px.end(), [](uint32_t p) { return p == 0x123456; }));
}

TEST(Text, MissingCharacterDrawsTheFontsGlyphZero) {
    struct Case {
        const char* what;
        bool ui_font;
        std::string missing_a, missing_b, present;
    };
    const Case cases[] = {
        {"ui", true, "é", "ж", "A"},
        {"gauge", false, "中", "设", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto draw = [&](const std::string& s) {
            TestFrame cv(120, 120, 0);
            if (c.ui_font) {
                ui(cv, 40, 60, s, 40);
            } else {
                gauge(cv, 60, 60, s, 40);
            }
            return cv.px;
        };
        const auto a = draw(c.missing_a);
        // Two different missing characters give the same frame only if both fall back to one
        // glyph. The next two checks rule out that everything looks alike or that the fallback is
        // blank.
        EXPECT_EQ(a, draw(c.missing_b));
        EXPECT_NE(a, draw(c.present));
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](uint32_t p) { return p != 0; }));
    }
    // Ties the fallback to index 0 of the CJK font: the advance for a missing character must be
    // that glyph's own at the same size.
    const Glyph zero = font_rasterize(font_cjk(), 0, 40);
    TestFrame cv(120, 120, 0);
    EXPECT_DOUBLE_EQ(ui(cv, 0, 60, "é", 40), static_cast<double>(zero.advance_width));
}

// Each distinct (character, size) adds an entry; above 4,096 the whole cache goes at the next check.
TEST(Text, CacheEmptiesWholeAbove4096Entries) {
    struct Case {
        const char* what;
        size_t (*size)();
        void (*draw)(const std::string& text, double size);
    };
    // Lambdas without captures convert to the plain function pointers in Case, which lets one loop
    // body test both caches.
    const Case cases[] = {
        {"latin", glyph_cache_latin_size,
         [](const std::string& t, double s) {
             TestFrame cv(8, 8, 0);
             gauge(cv, 4, 4, t, s);
         }},
        {"cjk", glyph_cache_cjk_size,
         [](const std::string& t, double s) {
             TestFrame cv(8, 8, 0);
             ui(cv, 0, 4, t, s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t emptied = 0;
        for (int i = 0; i < 4100; ++i) {
            const size_t before = c.size();
            // Steps of 1/256 are exact in binary, so no two sizes merge into one key. From an
            // empty cache, 4,097 draws fill it and the next one empties it, so 4,100 rounds see at
            // least one emptying.
            c.draw("A", 3.0 + i / 256.0);
            const size_t after = c.size();
            if (before > 4096) {
                // The limit is tested before the new glyph is added: at 4,096 a draw still goes
                // through and makes 4,097, and the draw after it clears the cache and leaves only
                // its own glyph.
                EXPECT_EQ(before, 4097u);
                EXPECT_EQ(after, 1u);
                ++emptied;
            } else {
                EXPECT_EQ(after, before + 1) << i;
            }
        }
        EXPECT_GE(emptied, 1u);
        // After an emptying, glyphs from before are rasterised again.
        while (c.size() <= 4096) c.draw("B", 3.0 + c.size() / 256.0);
        // The B's have filled the cache to 4,097, so this draw clears it and adds one entry. The
        // repeat below finds that entry and adds none.
        c.draw("A", 3.0);
        EXPECT_EQ(c.size(), 1u);
        c.draw("A", 3.0);
        EXPECT_EQ(c.size(), 1u);
    }

    // The Latin drawer checks once per call: a long text may take the cache past the limit.
    std::string many;
    // 5,000 different characters, U+4E00 to U+6187. Those the gauge font lacks, such as 中, still
    // take an entry each, although they share a picture.
    for (uint32_t cp = 0x4E00; cp < 0x4E00 + 5000; ++cp) many += utf8(cp);
    TestFrame cv(8, 8, 0);
    gauge(cv, 4, 4, many, 5.5);
    // One entry was left from the loop above, so the check at the start of the call passed and all
    // 5,000 were added to it.
    EXPECT_EQ(glyph_cache_latin_size(), 5001u);
    gauge(cv, 4, 4, "A", 3.0);
    EXPECT_EQ(glyph_cache_latin_size(), 1u);
}

TEST(Text, BandsTogetherDrawWhatOnePassDraws) {
    ThreadSettings keep;
    SS_SCALE = 2;
    auto draw = [](TestFrame& cv) {
        // Turned text of size 48 has fringe copies and rows that cross many band borders, while
        // size 14 stays below the fringe threshold.
        gauge(cv, 160, 100, "FUEL 25", 48, 30);
        gauge(cv, 100, 160, "N1", 14, -60);
        ui(cv, 20, 60, "发动机 OIL", 36, 0xFFD080);
    };
    TestFrame whole(320, 240, 0x202020);
    RENDER_BAND = {};
    draw(whole);

    TestFrame banded(320, 240, 0x202020);
    for (int32_t y0 = 0; y0 < 240; y0 += 16) {
        RENDER_BAND = {y0, y0 + 16};
        // Taken anew for each band, so the check covers rows finished earlier as well as rows
        // still to come.
        const auto before = banded.px;
        draw(banded);
        for (uint64_t y = 0; y < banded.h; ++y) {
            if (static_cast<int32_t>(y) >= y0 && static_cast<int32_t>(y) < y0 + 16) continue;
            for (uint64_t x = 0; x < banded.w; ++x)
                ASSERT_EQ(banded.at(x, y), before[y * banded.w + x]) << "band " << y0 << " wrote row " << y;
        }
    }
    // Also catches rows drawn twice: the soft edges of glyphs would blend a second time and come
    // out stronger than in the single pass.
    EXPECT_EQ(banded.px, whole.px);
}

}  // namespace
}  // namespace zarv
