#include "ui/pointer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zarv {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Points just inside and just outside the widgets' edges, with the numbers worked out by hand
// from the overlay's and the corner's scales, so a rectangle drawn in one place and hit in
// another shows here.
struct HitCase {
    float x, y;
    bool open;
    bool button_shown;
    uint8_t id;
};

void expect_hits(uint64_t W, uint64_t H, std::initializer_list<HitCase> cases) {
    for (const HitCase& c : cases) {
        const PointerScene scene{W, H, c.open, c.button_shown};
        EXPECT_EQ(hovered_widget(scene, PointerPos{c.x, c.y}), c.id)
            << W << "x" << H << " at (" << c.x << ", " << c.y << ") open " << c.open;
    }
}

TEST(HoveredWidget, At1600x900) {
    // Corner scale 0.833: icons 36 square with a margin of 8; the update button 140 x 30.
    expect_hits(1600, 900, {
        {1512, 8, false, false, WIDGET_GEAR_ICON},
        {1547.9f, 43.9f, false, false, WIDGET_GEAR_ICON},
        {1548, 20, false, false, WIDGET_NONE},  // between the icons
        {1512, 7.9f, false, false, WIDGET_NONE},
        {1556, 8, false, false, WIDGET_FULLSCREEN_ICON},
        {1591.9f, 43.9f, false, false, WIDGET_FULLSCREEN_ICON},
        {1592, 20, false, false, WIDGET_NONE},
        {1452, 862, false, true, WIDGET_UPDATE_BUTTON},
        {1591.9f, 891.9f, false, true, WIDGET_UPDATE_BUTTON},
        {1451.9f, 870, false, true, WIDGET_NONE},
        {1452, 862, false, false, WIDGET_NONE},  // not shown, not hovered
        // Closed: the overlay's widgets are not there.
        {597, 664, false, false, WIDGET_NONE},
        // Open: the gear still, the fullscreen icon and the update button no more.
        {1512, 8, true, true, WIDGET_GEAR_ICON},
        {1556, 8, true, true, WIDGET_NONE},
        {1452, 862, true, true, WIDGET_NONE},
        // The overlay (scale 0.833): panel (433, 8, 733, 884).
        {1113, 21, true, false, WIDGET_CLOSE},
        {1142.9f, 50.9f, true, false, WIDGET_CLOSE},
        {1143, 21, true, false, WIDGET_NONE},
        {1018, 434, true, false, WIDGET_SUBMIT},
        {1018, 534, true, false, WIDGET_OVERLAY_UPDATE},
        {1017.9f, 534, true, false, WIDGET_NONE},
        {456, 611, true, false, WIDGET_FULLSCREEN},
        {798.9f, 643.9f, true, false, WIDGET_FULLSCREEN},
        {799, 611, true, false, WIDGET_TOPMOST},
        {456, 744, true, false, WIDGET_PREVIEW},
        {597, 664, true, false, WIDGET_ENGINE_AUTO},
        {772.9f, 696.9f, true, false, WIDGET_ENGINE_AUTO},
        {773, 680, true, false, WIDGET_NONE},  // the 6-pixel gap
        {778.9f, 680, true, false, WIDGET_NONE},
        {779, 680, true, false, WIDGET_ENGINE_SINGLE},
        {961, 664, true, false, WIDGET_ENGINE_TWIN},
        {597, 697, true, false, WIDGET_NONE},  // below the engine row
        {597, 704, true, false, WIDGET_NAV_HSI},
        {870, 704, true, false, WIDGET_NAV_CLASSIC},
        {866, 704, true, false, WIDGET_NONE},
        {456, 344, true, false, WIDGET_NONE},  // text fields are clicked, not hovered
    });
}

TEST(HoveredWidget, AtSmallAndLargeSizes) {
    // H = 500: both scales 0.55. Icons 24 square at margin 5; update button 92 x 19.
    expect_hits(800, 500, {
        {742, 5, false, false, WIDGET_GEAR_ICON},
        {771, 5, false, false, WIDGET_FULLSCREEN_ICON},
        {770.9f, 5, false, false, WIDGET_NONE},
        {703, 476, false, true, WIDGET_UPDATE_BUTTON},
        {794.9f, 494.9f, false, true, WIDGET_UPDATE_BUTTON},
        {608, 16, true, false, WIDGET_CLOSE},
        {266, 441, true, false, WIDGET_ENGINE_AUTO},
        {380, 441, true, false, WIDGET_NONE},
        {386, 441, true, false, WIDGET_ENGINE_SINGLE},
        {506, 462.9f, true, false, WIDGET_ENGINE_TWIN},
        {446, 467, true, false, WIDGET_NAV_CLASSIC},
        {545, 355, true, false, WIDGET_OVERLAY_UPDATE},
    });
    // H = 2376: the overlay's scale stops at 2.0, the corner's goes on to 2.2.
    expect_hits(3840, 2376, {
        {3604, 22, false, false, WIDGET_GEAR_ICON},
        {3699.9f, 117.9f, false, false, WIDGET_GEAR_ICON},
        {3722, 22, false, false, WIDGET_FULLSCREEN_ICON},
        {3449, 2275, false, true, WIDGET_UPDATE_BUTTON},
        {3448.9f, 2275, false, true, WIDGET_NONE},
        {2672, 132, true, false, WIDGET_CLOSE},
        {1436, 1676, true, false, WIDGET_ENGINE_AUTO},
        {1866, 1676, true, false, WIDGET_NONE},
        {1872, 1676, true, false, WIDGET_ENGINE_SINGLE},
        {2090, 1772, true, false, WIDGET_NAV_CLASSIC},
        {1920, 1548, true, false, WIDGET_TOPMOST},
    });
}

TEST(RectHitIndex, FirstContainingRectangleOrNone) {
    const UiRect rects[] = {{10, 10, 5, 5}, {12, 12, 10, 10}, {30, 0, 1, 1}};
    EXPECT_EQ(rect_hit_index(rects, PointerPos{10, 10}), 0u);
    EXPECT_EQ(rect_hit_index(rects, PointerPos{13, 13}), 0u);  // both hold it: the first wins
    EXPECT_EQ(rect_hit_index(rects, PointerPos{15, 13}), 1u);
    EXPECT_EQ(rect_hit_index(rects, PointerPos{30.5f, 0.5f}), 2u);
    EXPECT_EQ(rect_hit_index(rects, PointerPos{31, 0}), std::nullopt);
    EXPECT_EQ(rect_hit_index(rects, std::nullopt), std::nullopt);
    EXPECT_EQ(rect_hit_index({}, PointerPos{0, 0}), std::nullopt);
}

TEST(WidgetEasing, RatesTargetsAndSettling) {
    struct Case {
        const char* what;
        double hover0, press0;
        uint8_t hovered, pressed;
        bool down;
        double dt;
        double hover1, press1;
    };
    // Widget 4 throughout; one step of dt seconds.
    const Case cases[] = {
        {"hover fades in at 12/s", 0, 0, 4, 0, false, 1.0 / 60, 0.2, 0},
        {"hover fades out at 12/s", 1, 0, 0, 0, false, 1.0 / 60, 0.8, 0},
        {"press rises at 22/s", 1, 0, 4, 4, true, 1.0 / 60, 1, 22.0 / 60},
        {"press falls at 14/s", 1, 1, 4, 4, false, 1.0 / 60, 1, 1 - 14.0 / 60},
        {"sliding off releases the press", 1, 1, 0, 4, true, 1.0 / 60, 0.8, 1 - 14.0 / 60},
        {"pressed elsewhere does not press", 1, 0, 4, 5, true, 1.0 / 60, 1, 0},
        {"a long pause steps 0.1 s at most", 0, 0, 4, 4, true, 5.0, 1, 1},
        {"0.05 s of hover", 0, 0, 4, 0, false, 0.05, 0.6, 0},
        {"a clock that went back moves nothing", 0.5, 0.5, 4, 4, true, -1.0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        std::array<WidgetFx, WIDGET_COUNT> fx{};
        fx[4] = {c.hover0, c.press0};
        animate_widgets(fx, c.hovered, c.pressed, c.down, c.dt);
        EXPECT_NEAR(fx[4].hover, c.hover1, 1e-12) << c.what;
        EXPECT_NEAR(fx[4].press, c.press1, 1e-12) << c.what;
    }
    // Id 0 never moves, even when nothing is "hovered" and pressed as 0.
    std::array<WidgetFx, WIDGET_COUNT> fx{};
    EXPECT_FALSE(animate_widgets(fx, 0, 0, true, 0.1));
    EXPECT_EQ(fx[0], WidgetFx{});
    // Moving while any amount is more than 0.01 from its target: at 60 passes a second a
    // fade-in closes a fifth of the distance per pass and is still moving after 20 passes.
    int steps = 0;
    while (animate_widgets(fx, 7, 0, false, 1.0 / 60)) ++steps;
    EXPECT_EQ(steps, 20);
    EXPECT_GT(fx[7].hover, 0.99);
}

struct Pointer : ::testing::Test {
    PointerState st;
    MouseState mouse;
    PointerScene scene{1600, 900, false, false};
    nanoseconds now{milliseconds(1000)};
    void pass(nanoseconds step = milliseconds(16)) {
        now += step;
        pointer_pass(st, mouse, scene, now);
        mouse.left_pressed = false;  // the shell clears its latch on every update
    }
};

TEST_F(Pointer, PressEdgeIncludesATapWithinOnePass) {
    mouse.x = 1520, mouse.y = 20;
    pass();
    EXPECT_FALSE(st.press_edge);
    // Down and up again before the pass, and moved on: the shell's latch still makes it a
    // click where the button went down.
    mouse.left_pressed = true;
    mouse.press_x = 1520, mouse.press_y = 20;
    mouse.x = 800;
    pass();
    EXPECT_TRUE(st.press_edge);
    EXPECT_TRUE(st.left);
    EXPECT_EQ(st.pressed, WIDGET_GEAR_ICON);
    EXPECT_EQ(st.press_pos->x, 1520);
    EXPECT_EQ(st.hovered, WIDGET_NONE);
    mouse.x = 1520;
    pass();
    EXPECT_FALSE(st.press_edge);
    // Held over several passes: one edge.
    mouse.left_down = mouse.left_pressed = true;
    pass();
    EXPECT_TRUE(st.press_edge);
    pass();
    EXPECT_FALSE(st.press_edge);
    EXPECT_TRUE(st.left);
    mouse.left_down = false;
    pass();
    EXPECT_FALSE(st.left);
    // A shell that reports only the live state still gives the edge.
    mouse.left_down = true;
    pass();
    EXPECT_TRUE(st.press_edge);
}

TEST_F(Pointer, LeavingTheWindowClearsTheHoverAndTheAnimationSettles) {
    mouse.x = 1560, mouse.y = 20;  // the fullscreen icon at the window's edge
    pass();
    EXPECT_EQ(st.hovered, WIDGET_FULLSCREEN_ICON);
    EXPECT_TRUE(st.animating);
    mouse.outside = true;
    pass();
    EXPECT_EQ(st.hovered, WIDGET_NONE);
    EXPECT_FALSE(st.pos);
    int passes = 0;
    while (st.animating && passes < 100) pass(), ++passes;
    EXPECT_FALSE(st.animating);
    EXPECT_LT(st.fx[WIDGET_FULLSCREEN_ICON].hover, 0.011);
}

TEST_F(Pointer, HoverShineStartsWhenTheWidgetChanges) {
    scene.panel_open = true;
    mouse.x = 1018, mouse.y = 440;  // submit
    pass();
    EXPECT_EQ(st.flash_widget, WIDGET_SUBMIT);
    EXPECT_DOUBLE_EQ(st.flash_value, 0.0);
    pass(milliseconds(300));
    EXPECT_NEAR(st.flash_value, 0.5, 1e-9);
    pass(milliseconds(400));
    EXPECT_DOUBLE_EQ(st.flash_value, 1.0);
    mouse.x = 600;  // onto the engine row's auto segment
    mouse.y = 670;
    pass();
    EXPECT_EQ(st.flash_widget, WIDGET_ENGINE_AUTO);
    EXPECT_DOUBLE_EQ(st.flash_value, 0.0);
    // The gear icon shows no shine, nor does anything while the overlay is closed.
    mouse.x = 1520, mouse.y = 20;
    pass();
    EXPECT_EQ(st.hovered, WIDGET_GEAR_ICON);
    EXPECT_EQ(st.flash_widget, 0);
    scene.panel_open = false;
    mouse.x = 1560;
    pass();
    EXPECT_EQ(st.flash_widget, 0);

    OverlayView view;
    st.fx[WIDGET_NAV_CLASSIC] = {0.25, 0.5};
    st.fx[WIDGET_ENGINE_TWIN] = {0.75, 0.125};
    apply_pointer_view(view, st);
    EXPECT_EQ(view.nav_fx[1], (WidgetFx{0.25, 0.5}));
    EXPECT_EQ(view.engine_fx[2], (WidgetFx{0.75, 0.125}));
}

}  // namespace
}  // namespace zarv
