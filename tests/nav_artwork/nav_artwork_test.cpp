// The embedded navigation pictures, handed to the store as start-up does. A program of its own:
// the store can be set only once per process, and the other panel tests need it unset.
#include <gtest/gtest.h>

#include <cmath>

#include "panel/instrument_frame.h"
#include "main/background.h"
#include "panel/hsi.h"
#include "panel/nav_parts.h"
#include "panel/radio_altimeter.h"
#include "render/image_decoder.h"
#include "render/sprite.h"

namespace zarv {
namespace {

constexpr uint32_t GROUND = 0x303030;

uint32_t pixel(const std::vector<uint32_t>& px, uint64_t w, Point p) {
    return px[static_cast<size_t>(std::lround(p.y)) * w + static_cast<size_t>(std::lround(p.x))];
}

// Marks are cream; the card and the faces are near black.
bool marking(uint32_t c) { return brightness(c) > 400; }

class NavArtworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nav_artwork_set(embedded_nav_artwork()); }
};

TEST_F(NavArtworkTest, PicturesAreEmbeddedDecodeAndAreSquare) {
    const NavArtwork* art = nav_artwork();
    ASSERT_NE(art, nullptr);
    for (size_t i = 0; i < 3; ++i) {
        const auto image = decode_image((*art)[i]);
        ASSERT_TRUE(image.has_value()) << "image " << i;
        EXPECT_EQ(image->width, image->height) << "image " << i;
        // Opaque where the card ring is read (and the faces show), transparent in the corners,
        // where the panel shows through.
        const uint64_t ring_row = image->height / 2 - static_cast<uint64_t>(0.8 * image->height / HSI_ARTWORK_SIZE);
        EXPECT_EQ(image->rgba[(ring_row * image->width + image->width / 2) * 4 + 3], 255);
        EXPECT_EQ(image->rgba[3], 0);
    }
    // A second hand-over changes nothing.
    nav_artwork_set(embedded_nav_artwork());
    EXPECT_EQ(nav_artwork(), art);
}

// The card drawn alone by the HSI's own resampling, at a size where one degree is a few pixels.
std::vector<uint32_t> card_at(double heading, double rh, uint64_t side_px) {
    const auto card = sprite_cache_get(SPRITE_HSI_CARD, nav_artwork_image(NAV_HSI_CARD),
                                       static_cast<uint64_t>(std::lround(HSI_ARTWORK_SIZE * rh)));
    EXPECT_NE(card, nullptr);
    TestFrame f(side_px, side_px, GROUND);
    if (card) draw_hsi_card(f.data(), f.len(), f.w, f.h, *card, side_px / 2.0, side_px / 2.0, rh, heading);
    return f.px;
}

TEST_F(NavArtworkTest, CardMarksStandWhereTheRotationPutsThem) {
    constexpr double rh = 400;
    constexpr uint64_t side = 900;
    const double c = side / 2.0;
    // Marks every 5 degrees on the outer edge: the heading's mark is under the lubber line,
    // half way between two marks is empty.
    for (const double heading : {0.0, 5.0, 90.0, 237.0 - 2.0, 300.0}) {
        const auto px = card_at(heading, rh, side);
        EXPECT_TRUE(marking(pixel(px, side, dial_point(c, c, 0, 0.94 * rh)))) << heading;
        EXPECT_FALSE(marking(pixel(px, side, dial_point(c, c, 2.5, 0.94 * rh)))) << heading;
        // The card's 30-degree marks come round with it.
        const double to_next_30 = 30 - std::fmod(heading, 30.0);
        EXPECT_TRUE(marking(pixel(px, side, dial_point(c, c, to_next_30, 0.87 * rh)))) << heading;
    }
}

TEST_F(NavArtworkTest, RadioAltimeterScaleMarksLieUnderTheNeedle) {
    // Face alone (no lamp, no flag in the way) at a size where the ticks are several pixels.
    const double rr = RADIO_ALT_RADIUS_SCALE * 0.4 * 1000;
    TestFrame f(1000, 1000, GROUND);
    blit_sprite(f.data(), f.len(), f.w, f.h, 500, 500, RADIO_ALT_FACE_SIZE * rr, SPRITE_RADIO_ALT_FACE,
                nav_artwork_image(NAV_RADIO_ALT_FACE));
    // Every point of the scale table has a long tick from where the needle's tip (0.742) ends
    // to where the bug's base (0.83) lies.
    for (const RadioAltitudeMark& m : RADIO_ALTITUDE_SCALE) {
        for (const double d : {0.76, 0.85}) {
            const Point p = dial_point(500, 500, m.degrees, d * rr);
            EXPECT_TRUE(marking(f.at(p.x, p.y))) << m.feet << " at " << d;
        }
    }
    // Between the ticks and past the end of the scale the face is dark.
    for (const double feet : {10.0, 130.0, 450.0, 1050.0, 2460.0}) {
        const Point p = dial_point(500, 500, radio_altitude_angle(feet), 0.83 * rr);
        EXPECT_FALSE(marking(f.at(p.x, p.y))) << feet;
    }
    const Point beyond = dial_point(500, 500, 340, 0.8 * rr);
    EXPECT_FALSE(marking(f.at(beyond.x, beyond.y)));
}

TEST_F(NavArtworkTest, InstrumentsDrawTheirFacesOnceTheStoreIsSet) {
    ThreadSettings keep;
    RENDER_BAND = {0, 800};
    const LayoutRect rect{0, 0, 800, 800};
    const DialPlacement place{0.5, 0.5, 0.4};
    InstrumentValues v{};
    TestFrame hsi(800, 800, GROUND), ra(800, 800, GROUND);
    draw_hsi_face(hsi.data(), hsi.len(), hsi.w, hsi.h, rect, place);
    draw_hsi(hsi.data(), hsi.len(), hsi.w, hsi.h, rect, place, v);
    draw_radio_altimeter_face(ra.data(), ra.len(), ra.w, ra.h, rect, place);
    draw_radio_altimeter(ra.data(), ra.len(), ra.w, ra.h, rect, place, v);
    // Where only the artwork can be, it is.
    EXPECT_NE(hsi.at(400 - 0.3 * 332, 400 + 0.3 * 332), GROUND);
    EXPECT_NE(ra.at(400 - 0.3 * 358, 400 + 0.3 * 358), GROUND);
    // Far outside the instruments the panel shows through the transparent corners.
    EXPECT_EQ(hsi.at(5, 5), GROUND);
    EXPECT_EQ(ra.at(5, 5), GROUND);
}

}  // namespace
}  // namespace zarv
