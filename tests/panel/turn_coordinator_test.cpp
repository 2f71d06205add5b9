#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/instrument_frame.h"
#include "panel/turn_coordinator.h"

namespace zarv {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = 3.14159265358979323846;

// A large dial in the middle of a 16:9 frame: R = 94.5 px, the ball 16.875 px below the centre.
constexpr DialPlacement DIAL{0.5, 0.45, 0.35};
constexpr uint64_t W = 480, H = 270;

void draw(TestFrame& f, double rate, double ball, const DialPlacement& p = DIAL) {
    draw_turn_coordinator(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f), p, rate, ball);
}

// A point of the symbol given in units of R, after banking by bank_deg about the dial centre.
Point banked(const TestFrame& f, double x, double y, double bank_deg) {
    const DialGeometry g = dial_geometry(whole_frame(f), DIAL);
    const double a = bank_deg * PI / 180.0;
    return {g.cx + g.r * (x * std::cos(a) - y * std::sin(a)),
            g.cy + g.r * (x * std::sin(a) + y * std::cos(a))};
}

TEST(TurnCoordinator, StandardRateBanksTwentyDegreesAndStopsAtForty) {
    const struct {
        double rate, bank;
    } cases[] = {{0, 0}, {3, 20}, {-3, -20}, {1.5, 10}, {6, 40}, {9, 40}, {100, 40},
                 {-100, -40}, {INFINITY, 40}, {NaN, 0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(turn_symbol_bank_deg(c.rate), c.bank) << "rate " << c.rate;
    }
}

TEST(TurnCoordinator, WingsAreDrawnAtTheBankOfTheTurn) {
    // A right turn lowers the right wing: the wing's middle lies on the banked line and not on
    // the line banked the other way.
    for (const double rate : {0.0, 3.0, -3.0, 9.0, NaN}) {
        ThreadSettings keep;
        SS_SCALE = 1;
        TestFrame f(W, H);
        draw(f, rate, 0);
        const double bank = turn_symbol_bank_deg(rate);
        for (const double x : {0.35, -0.35, 0.58, -0.58}) {
            EXPECT_TRUE(is_marking(f.at(banked(f, x, -0.004, bank)))) << rate << " at " << x;
            if (bank != 0) {
                EXPECT_FALSE(is_marking(f.at(banked(f, x, -0.004, -bank)))) << rate << " at " << x;
            }
        }
        // The fin stays upright in the symbol's frame.
        EXPECT_TRUE(is_marking(f.at(banked(f, 0, -0.25, bank)))) << rate;
    }
}

TEST(TurnCoordinator, BallFollowsItsCurvedTube) {
    const LayoutRect rect{0, 0, W, H};
    const DialGeometry g = dial_geometry(rect, DIAL);
    const double low = g.cy + 0.0625 * H;
    const double rise = 0.1 * 0.34 * 0.34 * g.r;  // 0.01156 R at the stops
    const struct {
        double ball, x, y;
    } cases[] = {{0, g.cx, low},
                 {1, g.cx + 0.34 * g.r, low - rise},
                 {5, g.cx + 0.34 * g.r, low - rise},
                 {-1, g.cx - 0.34 * g.r, low - rise},
                 {-INFINITY, g.cx - 0.34 * g.r, low - rise},
                 {0.5, g.cx + 0.17 * g.r, low - rise / 4},
                 {NaN, g.cx, low}};
    for (const auto& c : cases) {
        const Point b = slip_ball_centre(rect, DIAL, c.ball);
        EXPECT_NEAR(b.x, c.x, 1e-9) << "ball " << c.ball;
        EXPECT_NEAR(b.y, c.y, 1e-9) << "ball " << c.ball;
    }
}

TEST(TurnCoordinator, BallIsLitFromTheUpperLeft) {
    ThreadSettings keep;
    SS_SCALE = 1;
    TestFrame f(W, H);
    draw(f, 0, 1);
    const Point b = slip_ball_centre(whole_frame(f), DIAL, 1);
    const double br = 0.085 * dial_geometry(whole_frame(f), DIAL).r;
    const uint32_t lit = f.at(b.x - 0.3 * br, b.y - 0.2 * br);
    const uint32_t dark = f.at(b.x + 0.6 * br, b.y + 0.6 * br);
    EXPECT_GT(brightness(lit), brightness(dark) + 60);
    // Blue-grey, not a neutral grey.
    EXPECT_GT(channel(lit, 0), channel(lit, 16));
    // The glint is near white.
    EXPECT_GT(brightness(f.at(b.x - 0.42 * br, b.y - 0.46 * br)), 3 * 200);
    // The ball ends within a pixel of its radius.
    EXPECT_EQ(f.at(b.x + br + 2, b.y), TEST_GROUND);
    EXPECT_NE(f.at(b.x + br - 1, b.y), TEST_GROUND);
}

TEST(TurnCoordinator, DrawnInBandsEqualsDrawnWhole) {
    const struct {
        double rate, ball;
        double k;
    } cases[] = {{0, 0, 1}, {3, 1, 1}, {-5, -0.6, 2}, {100, -3, 1}, {NaN, NaN, 1}};
    for (const auto& c : cases) {
        for (const int32_t rows : {7, 32}) {
            EXPECT_TRUE(same_in_bands(W, H, rows, [&](TestFrame& f) {
                SS_SCALE = c.k;
                draw(f, c.rate, c.ball);
            })) << "rate " << c.rate << " ball " << c.ball << " rows " << rows;
        }
    }
}

TEST(TurnCoordinator, BallOverTheFrameEdgeIsDrawnInPart) {
    // Dial placed so that the ball's centre sits 2 px above the bottom row and, at full left
    // deflection, its centre 3 px right of the left edge.
    ThreadSettings keep;
    SS_SCALE = 1;
    const double r = 0.2;  // R = 54 px
    const double cy = (H - 2 - 0.0625 * H + 0.1 * 0.34 * 0.34 * r * H) / H;
    const double cx = (3 + 0.34 * r * H) / W;
    const DialPlacement edge{cx, cy, r};
    TestFrame f(W, H);
    draw(f, 0, -1, edge);
    const Point b = slip_ball_centre(whole_frame(f), edge, -1);
    ASSERT_NEAR(b.y, H - 2, 1e-9);
    ASSERT_NEAR(b.x, 3, 1e-9);
    EXPECT_NE(f.at(1, H - 1), TEST_GROUND);
    EXPECT_NE(f.at(0, H - 3), TEST_GROUND);
    // Only the rows the band allows are written.
    TestFrame g(W, H);
    RENDER_BAND = {static_cast<int32_t>(H - 3), static_cast<int32_t>(H - 1)};
    draw(g, 0, -1, edge);
    const std::vector<bool> rows = touched_rows(g);
    for (uint64_t y = 0; y < H; ++y) {
        EXPECT_EQ(rows[y], y == H - 3 || y == H - 2) << "row " << y;
    }
}

}  // namespace
}  // namespace zarv
