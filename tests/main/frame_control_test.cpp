#include <gtest/gtest.h>

#include "fake_window.h"
#include "main/frame_control.h"
#include "render/raster.h"

namespace zarv {
namespace {

TEST(ContentRect, LetterboxedSixteenByNine) {
    struct Case {
        uint64_t W, H;
        ContentRect expected;
    };
    const Case cases[] = {
        {1600, 900, {0, 0, 1600, 900}},     // exact
        {1366, 768, {0, 0, 1365, 768}},     // a hair wider than 16:9: truncated width
        {1603, 900, {1, 0, 1600, 900}},     // the odd column goes to the right
        {2000, 900, {200, 0, 1600, 900}},   // wide: side bars
        {1600, 1000, {0, 50, 1600, 900}},   // tall: bars top and bottom
        {801, 1001, {0, 275, 801, 450}},    // odd remainder: the smaller half on top
        {1, 1, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(content_rect(c.W, c.H), c.expected) << c.W << "x" << c.H;
    }
}

TEST(SupersampleFactor, FromTheEnvironmentOrAutomatic) {
    struct Case {
        std::optional<std::string> value;
        uint64_t W, H;
        uint64_t k;
        bool fallback_off;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {none, 1600, 900, 2, false},
        {none, 1920, 1080, 2, false},
        {none, 2560, 1440, 1, false},
        {none, 2133, 1200, 2, false},   // content height 1200
        {none, 2136, 1201, 1, false},   // 1201
        {std::string("0"), 1600, 900, 1, true},
        {std::string("2"), 2560, 1440, 2, true},
        {std::string("7"), 1600, 900, 3, true},
        {std::string("+2"), 2560, 1440, 2, true},
        {std::string("x"), 1600, 900, 2, true},
        {std::string("abc"), 2560, 1440, 1, true},
        {std::string(""), 1600, 900, 2, true},
        {std::string("-1"), 1600, 900, 2, true},
        {std::string(" 2"), 2560, 1440, 1, true},
        {std::string("99999999999999999999"), 2560, 1440, 1, true},  // overflows 64 bits
        {std::string("18446744073709551615"), 1600, 900, 3, true},
        {std::string("\xFF"), 1600, 900, 2, false},  // not valid text: as if absent
    };
    for (const Case& c : cases) {
        LayoutState st;
        layout_pass(st, c.W, c.H, c.value);
        const std::string label = c.value ? '"' + *c.value + '"' : "absent";
        EXPECT_EQ(st.k, c.k) << label << " " << c.W << "x" << c.H;
        EXPECT_EQ(st.ss_set, c.fallback_off) << label;
        EXPECT_EQ(SS_SCALE, static_cast<double>(c.k)) << label;
    }
    LayoutState st;
    layout_pass(st, 1600, 900, none);
    EXPECT_EQ(st.layout.w, 3200u);
    EXPECT_EQ(st.layout.h, 1800u);
    EXPECT_EQ(st.hiW, 3200u);
    EXPECT_EQ(st.hiH, 1800u);
    layout_pass(st, 2000, 900, none);
    EXPECT_EQ(st.layout.x, 400u);
    EXPECT_EQ(st.hiW, 4000u);
}

// Drives drawn passes of a given frame time; returns k of each pass.
std::vector<uint64_t> run(LayoutState& st, const std::optional<std::string>& ss,
                          const std::vector<std::pair<int, double>>& runs, uint64_t W = 1600) {
    std::vector<uint64_t> ks;
    for (const auto& [count, t_ms] : runs) {
        for (int i = 0; i < count; ++i) {
            layout_pass(st, W, 900, ss);
            ks.push_back(st.k);
            frame_time_pass(st, t_ms);
        }
    }
    return ks;
}

TEST(SlowFrameFallback, SixtyOneSlowPassesDropToOne) {
    LayoutState st;
    auto ks = run(st, std::nullopt, {{61, 50.0}, {2, 50.0}});
    EXPECT_EQ(ks[60], 2u);
    EXPECT_EQ(ks[61], 1u);  // from the next pass on
    EXPECT_EQ(st.frame_ms_avg, 50.0);  // restarted from the next measured frame
    // A resize lifts the cap.
    ks = run(st, std::nullopt, {{1, 10.0}}, 1700);
    EXPECT_EQ(ks[0], 2u);
}

TEST(SlowFrameFallback, OneFastAverageRestartsTheCount) {
    LayoutState st;
    // Averages: first pass sets the average, later ones move it 5 % toward the frame time.
    run(st, std::nullopt, {{60, 41.0}});
    EXPECT_EQ(st.slow_count, 60u);
    st.frame_ms_avg = 40.0;  // at the limit is not slow
    run(st, std::nullopt, {{1, 40.0}});
    EXPECT_EQ(st.slow_count, 0u);
    EXPECT_EQ(run(st, std::nullopt, {{61, 100.0}}).back(), 2u);
    EXPECT_EQ(run(st, std::nullopt, {{1, 100.0}}).back(), 1u);
}

TEST(SlowFrameFallback, NeverWithTheEnvironmentSet) {
    for (const char* v : {"2", "x", ""}) {
        LayoutState st;
        const auto ks = run(st, std::string(v), {{200, 100.0}});
        EXPECT_EQ(ks.back(), 2u) << '"' << v << '"';
    }
}

TEST(WindowTitle, SuffixInFiveMillisecondSteps) {
    EXPECT_EQ(window_title("ZARV Gauges", 1600, 900, 2, 15.0), "ZARV Gauges | 1600x900 SS2x 15ms");
    struct Case {
        double avg;
        const char* ms;
    };
    const Case cases[] = {{12.4, "10ms"}, {12.5, "15ms"}, {0.0, "0ms"}, {2.4, "0ms"},
                          {2.5, "5ms"}, {1002.6, "1005ms"}};
    for (const Case& c : cases) {
        const std::string t = window_title("t", 1, 2, 1, c.avg);
        EXPECT_EQ(t.substr(t.rfind(' ') + 1), c.ms) << c.avg;
    }
}

TEST(WindowTitle, SetOnlyWhenChanged) {
    testing::FakeWindow w;
    LayoutState st;
    layout_pass(st, 1600, 900, std::nullopt);
    EXPECT_TRUE(title_pass(st, w, "A"));
    EXPECT_FALSE(title_pass(st, w, "A"));
    st.frame_ms_avg = 16.0;  // still shows 15 ms
    EXPECT_TRUE(title_pass(st, w, "A"));
    st.frame_ms_avg = 16.5;
    EXPECT_FALSE(title_pass(st, w, "A"));
    EXPECT_TRUE(title_pass(st, w, "B"));
    EXPECT_EQ(w.log, (std::vector<std::string>{"title A | 1600x900 SS2x 0ms",
                                               "title A | 1600x900 SS2x 15ms",
                                               "title B | 1600x900 SS2x 15ms"}));
}

TEST(FrameRate, Choice) {
    struct Case {
        FrameRateInputs in;
        uint64_t fps;
    };
    const Case cases[] = {
        {{.overlay_open = true, .preview = false}, 60},  // open overlay, nothing moving
        {{.left_button_down = true, .showing_live = true}, 60},
        {{.widget_hovered = true}, 60},
        {{.animating = true}, 60},
        {{.showing_live = true, .preview = false}, 30},  // live, pointer outside all widgets
        {{.preview = true}, 15},
        {{.preview = false}, 5},  // preview off, no simulator
    };
    for (const Case& c : cases) EXPECT_EQ(choose_fps(c.in), c.fps) << c.fps;
}

TEST(FrameRate, PeriodChangesOnlyWithTheChoice) {
    testing::FakeWindow w;
    LayoutState st;
    frame_rate_pass(st, w, {.showing_live = true});  // 30 already, as the shell starts
    frame_rate_pass(st, w, {.preview = true});
    frame_rate_pass(st, w, {.preview = true});
    frame_rate_pass(st, w, {.overlay_open = true});
    EXPECT_EQ(w.log, (std::vector<std::string>{"period 15", "period 60"}));
    EXPECT_EQ(w.period, 1.0f / 60.0f);
}

}  // namespace
}  // namespace zarv
