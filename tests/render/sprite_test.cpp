#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "drawing_settings.h"
#include "render/image_fixtures.h"
#include "render/raster.h"
#include "render/sprite.h"

namespace zarv {
namespace {

using test::encode_png;
using test::uniform_rgba;

void clear_sprite_cache() {
    std::lock_guard<std::mutex> lock(sprite_cache().mutex);
    sprite_cache().entries.clear();
}

size_t entries_of(uint8_t id) {
    std::lock_guard<std::mutex> lock(sprite_cache().mutex);
    size_t n = 0;
    for (const SpriteCacheEntry& e : sprite_cache().entries) n += e.id == id;
    return n;
}

// 4 x 4, colour and opacity different per pixel; alpha rows: 0, 255, 128 and a ramp.
std::vector<uint8_t> pattern_rgba() {
    const uint8_t alphas[16] = {0, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 128, 1, 64, 200, 254};
    std::vector<uint8_t> px;
    for (int i = 0; i < 16; ++i) px.insert(px.end(), {uint8_t(16 * i), uint8_t(200 - 7 * i), uint8_t(3 * i), alphas[i]});
    return px;
}

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override { clear_sprite_cache(); }
    void TearDown() override {
        RENDER_BAND = RenderBand{};
        clear_sprite_cache();
    }
    const std::vector<uint8_t> red_ = encode_png(8, 8, uniform_rgba(8, 8, 255, 0, 0, 255));
    const std::vector<uint8_t> pattern_ = encode_png(4, 4, pattern_rgba());
};

TEST_F(SpriteTest, SplitsColourAndAlpha) {
    // At the image's own size the resize keeps every pixel.
    const std::optional<Sprite> s = make_sprite(pattern_, 4);
    ASSERT_TRUE(s);
    const std::vector<uint8_t> px = pattern_rgba();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s->alpha[i], px[4 * i + 3]) << i;
        if (px[4 * i + 3] != 0) {
            EXPECT_EQ(s->pixels[i], (uint32_t(px[4 * i]) << 16) | (uint32_t(px[4 * i + 1]) << 8) | px[4 * i + 2]) << i;
        }
    }
    // Any proportions stretch to the square asked for.
    const std::optional<Sprite> wide = make_sprite(encode_png(9, 2, uniform_rgba(9, 2, 1, 2, 3, 255)), 5);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->side, 5u);
    EXPECT_EQ(wide->pixels, std::vector<uint32_t>(25, 0x010203));
    EXPECT_EQ(wide->alpha, std::vector<uint8_t>(25, 255));
}

TEST_F(SpriteTest, OneEntryPerIdAndSide) {
    const auto a = sprite_cache_get(SPRITE_HSI_CARD, red_, 300);
    ASSERT_TRUE(a);
    EXPECT_EQ(sprite_cache_get(SPRITE_HSI_CARD, red_, 300), a);  // shared, not rebuilt
    const auto b = sprite_cache_get(SPRITE_HSI_CARD, red_, 301);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->side, 301u);
    EXPECT_EQ(entries_of(SPRITE_HSI_CARD), 1u);
    EXPECT_EQ(a->side, 300u);  // a holder keeps its sprite after the entry is gone
    const auto c = sprite_cache_get(SPRITE_HSI_CARD, red_, 300);
    EXPECT_NE(c, a);  // decoded again
    EXPECT_EQ(entries_of(SPRITE_HSI_CARD), 1u);
    // Other ids are kept beside it.
    ASSERT_TRUE(sprite_cache_get(SPRITE_HSI_FACE, red_, 300));
    EXPECT_EQ(entries_of(SPRITE_HSI_CARD), 1u);
    EXPECT_EQ(entries_of(SPRITE_HSI_FACE), 1u);
}

TEST_F(SpriteTest, NothingForUnusableInput) {
    const std::vector<uint8_t> junk = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    struct Case { std::vector<uint8_t> bytes; uint64_t side; };
    const Case cases[] = {{junk, 50}, {{}, 50}, {red_, 0}};
    for (const Case& c : cases) {
        EXPECT_FALSE(sprite_cache_get(SPRITE_RADIO_ALT_FACE, c.bytes, c.side)) << c.bytes.size() << " " << c.side;
        EXPECT_EQ(entries_of(SPRITE_RADIO_ALT_FACE), 0u);
    }
    // A failure leaves an earlier sprite of the id alone, and the id still works afterwards.
    ASSERT_TRUE(sprite_cache_get(SPRITE_RADIO_ALT_FACE, red_, 40));
    EXPECT_FALSE(sprite_cache_get(SPRITE_RADIO_ALT_FACE, junk, 41));
    EXPECT_TRUE(sprite_cache_get(SPRITE_RADIO_ALT_FACE, red_, 40));
    EXPECT_EQ(entries_of(SPRITE_RADIO_ALT_FACE), 1u);
}

TEST_F(SpriteTest, ConcurrentMissesBuildOnce) {
    std::shared_ptr<const Sprite> got[6];
    std::vector<std::thread> threads;
    for (auto& g : got) threads.emplace_back([&g, this] { g = sprite_cache_get(SPRITE_HSI_CARD, red_, 257); });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
    EXPECT_TRUE(got[0]);
}

TEST_F(SpriteTest, SizeRoundsHalfAwayFromZero) {
    struct Case { double cx, cy, size; int64_t x0, y0, side; };
    const Case cases[] = {
        {60.3, 70.1, 99.5, 11, 20, 100},  // corner (round(10.55), round(20.35))
        {60.0, 60.0, 98.5, 11, 11, 99},   // 98.5 -> 99, where ties-to-even would give 98
        {20.0, 30.0, 10.4, 15, 25, 10},
    };
    for (const Case& c : cases) {
        clear_sprite_cache();
        TestFrame f(200, 200, 0);
        blit_sprite(f.px.data(), f.px.size(), f.w, f.h, c.cx, c.cy, c.size, SPRITE_HSI_FACE, red_);
        for (int64_t y = 0; y < 200; ++y)
            for (int64_t x = 0; x < 200; ++x) {
                const bool inside = x >= c.x0 && x < c.x0 + c.side && y >= c.y0 && y < c.y0 + c.side;
                ASSERT_EQ(f.at(x, y), inside ? 0xFF0000u : 0u) << "size " << c.size << " at " << x << "," << y;
            }
    }
}

TEST_F(SpriteTest, AlphaDecidesStoreBlendOrSkip) {
    const uint32_t back = 0x336699;
    TestFrame f(6, 6, back);
    blit_sprite(f.px.data(), f.px.size(), f.w, f.h, 3.0, 3.0, 4.0, SPRITE_HSI_FACE, pattern_);  // corner (1, 1)
    const auto sprite = sprite_cache_get(SPRITE_HSI_FACE, pattern_, 4);
    ASSERT_TRUE(sprite);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const uint8_t a = sprite->alpha[i * 4 + j];
            const uint32_t colour = sprite->pixels[i * 4 + j];
            const uint32_t want = a == 0 ? back : a == 255 ? colour : blend_value(back, colour, a / 255.0);
            EXPECT_EQ(f.at(1 + j, 1 + i), want) << "alpha " << int(a);
        }
    // The ring around it is untouched.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(f.at(k, 0), back);
        EXPECT_EQ(f.at(0, k), back);
        EXPECT_EQ(f.at(k, 5), back);
        EXPECT_EQ(f.at(5, k), back);
    }
}

TEST_F(SpriteTest, CutAtEveryEdgeWithoutWrapping) {
    const std::vector<uint8_t> opaque = encode_png(4, 4, [] {
        std::vector<uint8_t> px;
        for (int i = 0; i < 16; ++i) px.insert(px.end(), {uint8_t(i + 1), 0, 0, 255});
        return px;
    }());
    struct Case { double cx, cy; int64_t x0, y0; };
    const Case cases[] = {{1.0, 1.0, -1, -1}, {0.0, 4.0, -2, 2}, {5.0, 6.0, 3, 4}, {-3.0, 2.0, -5, 0}};
    for (const Case& c : cases) {
        TestFrame f(5, 6, 0);
        blit_sprite(f.px.data(), f.px.size(), f.w, f.h, c.cx, c.cy, 4.0, SPRITE_HSI_FACE, opaque);
        for (int64_t y = 0; y < int64_t(f.h); ++y)
            for (int64_t x = 0; x < int64_t(f.w); ++x) {
                const int64_t i = y - c.y0, j = x - c.x0;
                const bool inside = i >= 0 && i < 4 && j >= 0 && j < 4;
                EXPECT_EQ(f.at(x, y), inside ? uint32_t(i * 4 + j + 1) << 16 : 0u)
                    << "centre " << c.cx << "," << c.cy << " at " << x << "," << y;
            }
    }
}

TEST_F(SpriteTest, StaysInsideTheRowBand) {
    TestFrame f(10, 10, 0);
    RENDER_BAND = RenderBand{3, 5};
    blit_sprite(f.px.data(), f.px.size(), f.w, f.h, 5.0, 5.0, 8.0, SPRITE_HSI_FACE, red_);
    for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 10; ++x)
            EXPECT_EQ(f.at(x, y), (y == 3 || y == 4) && x >= 1 && x < 9 ? 0xFF0000u : 0u) << x << "," << y;
}

TEST_F(SpriteTest, NothingDrawnForBadSizesOrNoBytes) {
    for (double size : {0.0, 0.4, -5.0, std::nan("")}) {
        TestFrame f(8, 8, 7);
        blit_sprite(f.px.data(), f.px.size(), f.w, f.h, 4.0, 4.0, size, SPRITE_HSI_FACE, red_);
        EXPECT_EQ(f.px, std::vector<uint32_t>(64, 7)) << size;
    }
    TestFrame f(8, 8, 7);
    blit_sprite(f.px.data(), f.px.size(), f.w, f.h, 4.0, 4.0, 6.0, SPRITE_HSI_FACE, {});
    EXPECT_EQ(f.px, std::vector<uint32_t>(64, 7));
    EXPECT_EQ(entries_of(SPRITE_HSI_FACE), 0u);
}

TEST(NavArtwork, SetOnceAndKeepsTheFirst) {
    // Nothing else in this program sets the store.
    ASSERT_EQ(nav_artwork(), nullptr);
    EXPECT_TRUE(nav_artwork_image(NAV_HSI_FACE).empty());
    nav_artwork_set({std::vector<uint8_t>{1}, std::vector<uint8_t>{2, 2}, std::vector<uint8_t>{3, 3, 3}});
    nav_artwork_set({std::vector<uint8_t>{9}, std::vector<uint8_t>{9}, std::vector<uint8_t>{9}});
    ASSERT_NE(nav_artwork(), nullptr);
    EXPECT_EQ(nav_artwork_image(NAV_HSI_FACE).size(), 1u);
    EXPECT_EQ(nav_artwork_image(NAV_HSI_CARD).size(), 2u);
    ASSERT_EQ(nav_artwork_image(NAV_RADIO_ALT_FACE).size(), 3u);
    EXPECT_EQ(nav_artwork_image(NAV_RADIO_ALT_FACE)[0], 3);
    EXPECT_TRUE(nav_artwork_image(3).empty());
}

TEST(ScaledImage, ReusedUntilSideFaceOrImageChanges) {
    const std::vector<uint8_t> blue = encode_png(6, 6, uniform_rgba(6, 6, 0, 0, 255, 255));
    const std::vector<uint8_t> green = encode_png(5, 5, uniform_rgba(5, 5, 0, 255, 0, 255));
    ASSERT_NE(blue.size(), green.size());
    const uint32_t* last = nullptr;
    auto use = [&](const std::vector<uint8_t>& bytes, uint64_t side, int32_t full_scale) {
        const uint32_t* seen = nullptr;
        const bool ok = with_scaled_image(bytes, side, full_scale, [&](const ScaledImage& img) {
            seen = img.pixels.data();
            EXPECT_EQ(img.side, side);
            EXPECT_EQ(img.full_scale, full_scale);
            EXPECT_EQ(img.source_len, bytes.size());
            EXPECT_EQ(img.pixels.size(), side * side);
            EXPECT_EQ(img.alpha, std::vector<uint8_t>(side * side, 255));
        });
        const bool rebuilt = seen != last;
        last = seen;
        return ok ? (rebuilt ? 1 : 0) : -1;  // 1 built, 0 reused, -1 failed
    };
    EXPECT_EQ(use(blue, 30, 200), 1);
    EXPECT_EQ(use(blue, 30, 200), 0);
    EXPECT_EQ(use(blue, 31, 200), 1);
    EXPECT_EQ(use(blue, 31, 160), 1);
    EXPECT_EQ(use(green, 31, 160), 1);
    last = nullptr;
    EXPECT_EQ(with_scaled_image(std::vector<uint8_t>{1, 2, 3}, 31, 300, [](const ScaledImage&) { FAIL(); }), false);
    std::lock_guard<std::mutex> lock(scaled_image_cache().mutex);
    ASSERT_TRUE(scaled_image_cache().image);
    EXPECT_EQ(scaled_image_cache().image->pixels[0], 0x00FF00u);  // the failure kept the held face
}

}  // namespace
}  // namespace zarv
