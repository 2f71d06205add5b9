#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "drawing_settings.h"
#include "fake_window.h"
#include "ime/ime.h"
#include "main/main_loop.h"
#include "render/canvas.h"
#include "render/resolve.h"
#include "simconnect/msfs_values.h"
#include "simconnect/simconnect.h"
#include "ui/settings_layout.h"
#include "xplane/xplane.h"
#include "test_env.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;

// The title line with no simulator, while the MSFS link is still searching for its library.
const std::string NO_SIM_TITLE = std::string("ZARV Gauges - 未连接 MSFS/X-Plane：") + SIMCONNECT_STATUS_SEARCHING;

struct FakeClock final : MonotonicClock {
    std::chrono::nanoseconds t{0};
    std::chrono::nanoseconds step{0};  // added on every reading: the time a frame takes
    std::chrono::nanoseconds now() override { return t += step; }
    void sleep_for(std::chrono::nanoseconds d) override { t += d; }
};

class MainLoop : public ::testing::Test {
protected:
    // A pass leaves this thread's band at its frame; the tests after this one start as they would alone.
    ThreadSettings keep_;
    void SetUp() override {
        dir_ = test::fresh_test_dir("zarv-loop-");
        env_.env = [this](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "ZARV_SS") return ss_;
            return std::nullopt;
        };
        env_.sleep = [this](std::chrono::milliseconds d) { window_.log.push_back("sleep " + std::to_string(d.count())); };
        env_.clock = &clock_;
        env_.settings_file = (dir_ / "settings.ini").string();
        // The links' records as their threads leave them before any simulator answers.
        app_.msfs = std::make_shared<SimConnectShared>();
        app_.xplane = std::make_shared<XPlaneShared>();
        app_.artwork = artwork();
        // The typed-character queue and the composition flag are the process's.
        take_typed_units();
        set_ime_composing(false);
    }
    static const PanelArtwork& artwork() {
        static const PanelArtwork art = std::get<PanelArtwork>(load_panel_artwork());
        return art;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string saved() const {
        std::ifstream in(env_.settings_file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    size_t count(const std::string& entry) const {
        return static_cast<size_t>(std::count(window_.log.begin(), window_.log.end(), entry));
    }
    // Runs the loop with a hard limit so a faulty exit cannot hang the test.
    int run(int limit = 200) {
        int passes = 0;
        while (window_.is_open() && passes < limit) {
            ++passes;
            if (run_pass(app_, window_, env_) == PassOutcome::Quit) break;
        }
        return passes;
    }

    fs::path dir_;
    FakeWindow window_;
    FakeClock clock_;
    AppState app_;
    LoopEnvironment env_;
    std::optional<std::string> ss_;
};

TEST_F(MainLoop, DrawnPassOrderAndPresentedFrame) {
    window_.on_update = [](FakeWindow& w, int n) { if (n == 1) w.open = false; };
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(window_.log, (std::vector<std::string>{
        "title " + NO_SIM_TITLE + " | 1600x900 SS2x 0ms", "period 15", "present 1600x900", "wait",
        "present 1600x900", "wait"}));
    ASSERT_EQ(window_.last_frame.size(), 1600u * 900u);
    EXPECT_DOUBLE_EQ(app_.anim_clock, 0.1);
}

TEST_F(MainLoop, MinimisedPassesDrawNothingAndCloseEndsThem) {
    window_.size = {0, 0};
    window_.on_update = [](FakeWindow& w, int n) {
        if (n == 2) w.size = {1280, 720};  // restored
        if (n == 3) w.size = {1280, 0};    // minimised again
        if (n == 4) w.open = false;        // closed while minimised
    };
    EXPECT_EQ(run(), 5);
    EXPECT_EQ(window_.log, (std::vector<std::string>{
        "events", "wait", "sleep 50", "events", "wait", "sleep 50",
        "events", "wait", "sleep 50",
        "title " + NO_SIM_TITLE + " | 1280x720 SS2x 0ms", "period 15", "present 1280x720", "wait",
        "events", "wait", "sleep 50"}));
    EXPECT_NEAR(app_.anim_clock, 0.25, 1e-12);  // the clock advances while minimised too
    // Only the one restored pass built a background; the minimised ones drew nothing.
    EXPECT_EQ(app_.background.generation, 1u);
}

TEST_F(MainLoop, EscapeClosesOverlayThenLeavesFullscreenThenEnds) {
    app_.settings.fullscreen = true;
    apply_settings_at_start(window_, app_.settings, app_.placement);
    window_.on_update = [](FakeWindow& w, int n) {
        if (n == 0) w.press(Key::F2);
        if (n >= 1 && n <= 3) w.press(Key::Escape);
    };
    EXPECT_EQ(run(), 5);
    EXPECT_TRUE(window_.is_open());
    EXPECT_FALSE(app_.ui.panel_open);
    EXPECT_FALSE(app_.settings.fullscreen);
    EXPECT_EQ(count("fullscreen on"), 1u);
    EXPECT_EQ(count("fullscreen off"), 1u);
    // The overlay raised the rate; the last Esc ended the loop before another frame.
    EXPECT_EQ(count("period 60"), 1u);
    EXPECT_EQ(count("present 1600x900"), 4u);
    EXPECT_EQ(saved(), "fullscreen=0\ntopmost=0\nengine_mode=0\nnav_hsi=1\npreview=1\n");
}

TEST_F(MainLoop, F11TogglesAndSavesEachTime) {
    window_.on_update = [](FakeWindow& w, int n) {
        if (n == 0 || n == 2) w.press(Key::F11);
        if (n == 3) w.open = false;
    };
    std::vector<std::string> files;
    window_.on_update = [&, inner = window_.on_update](FakeWindow& w, int n) {
        inner(w, n);
        files.push_back(saved());
    };
    run();
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(files[1].substr(0, 13), "fullscreen=1\n");
    EXPECT_EQ(files[3].substr(0, 13), "fullscreen=0\n");
    EXPECT_EQ(count("fullscreen on"), 1u);
    EXPECT_EQ(count("fullscreen off"), 1u);
    EXPECT_FALSE(app_.placement.valid);
}

TEST_F(MainLoop, UnwritableSettingsKeepTheProgramRunning) {
    fs::create_directories(env_.settings_file);  // a folder where the file should be
    window_.on_update = [](FakeWindow& w, int n) {
        if (n == 0) w.press(Key::F11);
        if (n == 5) w.open = false;
    };
    EXPECT_EQ(run(), 6);
    EXPECT_TRUE(app_.settings.fullscreen);  // the change holds in the running program
}

TEST_F(MainLoop, HotKeysWaitForTheImeComposition) {
    struct Step {
        bool composing;
        bool acts;
    };
    // Skipped during a composition and in the pass right after it.
    const Step steps[] = {{false, true}, {true, false}, {false, false}, {false, true}};
    for (const Step& s : steps) {
        window_.press(Key::F2);
        refresh_keys(window_.key_state, std::chrono::seconds(1));
        const bool before = app_.ui.panel_open;
        hot_keys_pass(app_, window_, env_, s.composing);
        EXPECT_EQ(app_.ui.panel_open != before, s.acts) << s.composing;
    }
}

// One pass with keys pressed just before it, as the window's messages would leave them.
void pass_with(AppState& app, FakeWindow& window, const LoopEnvironment& env, std::initializer_list<Key> keys) {
    for (Key k : keys) window.press(k);
    refresh_keys(window.key_state, window.now);
    run_pass(app, window, env);
}

TEST_F(MainLoop, TypingReachesOnlyAnOpenFocusedField) {
    app_.ui.focus = 1;  // kept while the overlay is closed
    queue_typed_utf8("lost");
    pass_with(app_, window_, env_, {});
    EXPECT_EQ(app_.ui.feedback_text, "");
    EXPECT_TRUE(window_.ime_windows.empty());
    pass_with(app_, window_, env_, {Key::F2});
    EXPECT_TRUE(app_.ui.panel_open);
    EXPECT_EQ(app_.ui.feedback_text, "");  // what was typed while closed never arrives
    queue_typed_utf8("你好");
    pass_with(app_, window_, env_, {});
    EXPECT_EQ(app_.ui.feedback_text, "你好");
    window_.clipboard = "\t粘贴\r\n";
    key_event(window_.key_state, Key::LeftCtrl, true);
    pass_with(app_, window_, env_, {Key::V});
    EXPECT_EQ(app_.ui.feedback_text, "你好粘贴\n");
    EXPECT_EQ(window_.clipboard_reads, 1);
    // Associated once; the IME's windows follow the caret in every open pass.
    EXPECT_EQ(window_.ime_associations, 1);
    ASSERT_EQ(window_.ime_windows.size(), 3u);
    EXPECT_EQ(window_.ime_windows[0], std::make_pair(467, 354));
    EXPECT_EQ(window_.ime_windows[1], std::make_pair(504, 354));
    EXPECT_EQ(window_.ime_windows[2], std::make_pair(467, 379));  // the new empty line
}

TEST_F(MainLoop, CompositionHoldsKeysOneMorePass) {
    app_.ui.panel_open = true;
    app_.ui.focus = 1;
    app_.ui.feedback_text = "x";
    set_ime_composing(true);
    pass_with(app_, window_, env_, {Key::F2, Key::Delete});
    EXPECT_TRUE(app_.ui.panel_open);
    EXPECT_EQ(app_.ui.feedback_text, "x");
    // The composition ended with its text: the text arrives, the keys still wait a pass.
    queue_typed_utf8("中");
    set_ime_composing(false);
    pass_with(app_, window_, env_, {Key::F2, Key::Delete});
    EXPECT_TRUE(app_.ui.panel_open);
    EXPECT_EQ(app_.ui.feedback_text, "x中");
    pass_with(app_, window_, env_, {Key::Delete});
    EXPECT_EQ(app_.ui.feedback_text, "");
    pass_with(app_, window_, env_, {Key::F2});
    EXPECT_FALSE(app_.ui.panel_open);
}

TEST_F(MainLoop, SettingsAppliedTopmostFirst) {
    Settings s;
    s.topmost = true;
    s.fullscreen = true;
    apply_settings_at_start(window_, s, app_.placement);
    apply_settings_at_start(window_, Settings{}, app_.placement);
    EXPECT_EQ(window_.log, (std::vector<std::string>{"topmost on", "fullscreen on"}));
}

// The first pass builds the background and is not timed: passes 2 to 62 are the 61 slow ones.
TEST_F(MainLoop, SlowFramesFallBackToFactorOne) {
    clock_.step = std::chrono::milliseconds(50);  // the clock moves 50 ms between readings
    window_.on_update = [](FakeWindow& w, int n) { if (n == 63) w.open = false; };
    run();
    EXPECT_EQ(app_.layout.k, 1u);
    EXPECT_EQ(count("title " + NO_SIM_TITLE + " | 1600x900 SS1x 0ms"), 1u);
    EXPECT_EQ(app_.layout.cap, std::optional<uint64_t>(1));
}

// One very slow pass that builds the background, then quick ones: the factor stays.
TEST_F(MainLoop, SlowBackgroundBuildDoesNotFallBack) {
    clock_.step = std::chrono::seconds(2);
    window_.on_update = [&](FakeWindow& w, int n) {
        clock_.step = std::chrono::milliseconds(5);
        if (n == 100) w.open = false;
    };
    run();
    EXPECT_EQ(app_.layout.k, 2u);
    EXPECT_EQ(app_.layout.cap, std::nullopt);
    EXPECT_LT(app_.layout.frame_ms_avg, 40.0);
}

// Whether window pixel (x, y) lies in one of the frame's dirty rectangles, seen at factor k.
bool in_dirty(const std::vector<DirtyRect>& dirty, uint64_t k, uint64_t x, uint64_t y) {
    for (const DirtyRect& r : dirty) {
        if (x * k + k > r.x && x * k < r.x + r.w && y * k + k > r.y && y * k < r.y + r.h) return true;
    }
    return false;
}

TEST_F(MainLoop, PreviewMovesOnlyInsideTheInstruments) {
    std::vector<std::vector<uint32_t>> frames;
    window_.on_update = [&](FakeWindow& w, int n) {
        frames.push_back(w.last_frame);
        if (n == 20) w.open = false;
    };
    run();
    ASSERT_EQ(frames.size(), 21u);
    const std::vector<uint32_t>& first = frames.front();
    const std::vector<uint32_t>& last = frames.back();
    ASSERT_EQ(first.size(), 1600u * 900u);
    // The panel fills the 16:9 window: next to nothing of it is the black fill colour.
    const auto black = std::count(last.begin(), last.end(), 0u);
    EXPECT_LT(black, static_cast<long>(last.size() / 100));
    // A second of preview moves needles; every pixel that changed belongs to an instrument.
    size_t changed = 0, outside = 0;
    for (uint64_t y = 0; y < 900; ++y) {
        for (uint64_t x = 0; x < 1600; ++x) {
            if (first[y * 1600 + x] == last[y * 1600 + x]) continue;
            ++changed;
            if (!in_dirty(app_.buffers.dirty, app_.layout.k, x, y)) ++outside;
        }
    }
    EXPECT_GT(changed, 1000u);
    EXPECT_EQ(outside, 0u);
}

// F2 puts the settings overlay over the panel dimmed behind it; while it is open only its
// rectangle is redrawn (the caret's blink), and F2 again brings back the undimmed panel at once.
TEST_F(MainLoop, SettingsOverlayOverTheDimmedPanel) {
    app_.settings.preview = false;  // a still panel, so that frames compare pixel for pixel
    app_.ui.focus = 1;              // the feedback field keeps the focus while the overlay is shut
    std::vector<std::vector<uint32_t>> frames;
    window_.on_update = [&](FakeWindow& w, int n) {
        frames.push_back(w.last_frame);
        if (n == 0 || n == 26) w.press(Key::F2);
        if (n == 27) w.open = false;
    };
    run();
    ASSERT_EQ(frames.size(), 28u);
    const std::vector<uint32_t>& closed = frames[0];
    const std::vector<uint32_t>& opened = frames[1];
    const UiRect P = settings_layout(1600, 900).panel;
    auto px = [](const std::vector<uint32_t>& f, uint64_t x, uint64_t y) { return f[y * 1600 + x]; };
    auto green = [](uint32_t c) { return static_cast<double>((c >> 8) & 0xFF); };
    auto near_panel = [&](uint64_t x, uint64_t y, uint64_t margin) {
        return x + margin >= P.x && x < P.x + P.w + margin && y + margin >= P.y && y < P.y + P.h + margin;
    };

    // The panel's face in its upper part.
    const uint32_t face = px(opened, P.x + P.w / 2, P.y + 150);
    EXPECT_NEAR(static_cast<int>(face >> 16), 0x1C, 3);
    EXPECT_NEAR(static_cast<int>(face & 0xFF), 0x20, 3);
    // Behind it the panel is dimmed by 0.62 toward (5, 6, 7): each green about 0.38 g + 3.7.
    double expected = 0, after = 0;
    for (uint64_t y = 0; y < 900; y += 3) {
        for (uint64_t x = 0; x < 1600; x += 3) {
            if (near_panel(x, y, 10)) continue;
            expected += 0.38 * green(px(closed, x, y)) + 0.62 * 6;
            after += green(px(opened, x, y));
        }
    }
    EXPECT_NEAR(after / expected, 1.0, 0.03);
    // The corner icons: a light spoke of the gear, in the closed frame and dimmed in the open one.
    const UiRect gear = gear_icon_rect(1600, 900);
    const uint64_t sx = gear.x + gear.w / 2 + gear.w * 26 / 100, sy = gear.y + gear.h / 2;
    EXPECT_GT(green(px(closed, sx, sy)), 0xC0);
    EXPECT_NEAR(green(px(opened, sx, sy)), 0.38 * green(px(closed, sx, sy)) + 3.7, 8);

    // Open: the caret blinks every ten passes; nothing changes outside the overlay's rectangle
    // and its 6-pixel margin.
    size_t blinks = 0, outside = 0;
    for (size_t i = 2; i <= 26; ++i) {
        bool changed = false;
        for (uint64_t y = 0; y < 900; ++y) {
            for (uint64_t x = 0; x < 1600; ++x) {
                if (px(frames[i], x, y) == px(frames[i - 1], x, y)) continue;
                changed = true;
                outside += !near_panel(x, y, 6);
            }
        }
        blinks += changed;
    }
    EXPECT_EQ(blinks, 2u);
    EXPECT_EQ(outside, 0u);
    // Closed again: the live panel, undimmed, in the very next frame.
    EXPECT_TRUE(frames[27] == closed);
}

TEST_F(MainLoop, ResizeRebuildsBeforeTheFrameIsPresented) {
    window_.on_update = [](FakeWindow& w, int n) {
        if (n == 0) w.size = {1601, 900};  // the same content rectangle, one more column
        if (n == 1) w.open = false;
    };
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(count("present 1600x900"), 1u);
    EXPECT_EQ(count("present 1601x900"), 1u);
    EXPECT_EQ(window_.last_frame.size(), 1601u * 900u);
    EXPECT_EQ(app_.background.generation, 2u);
}

TEST_F(MainLoop, LiveLinkDecidesTitleRateAndLayout) {
    struct Case {
        const char* name;
        bool msfs, xplane;
        double engines;
        uint8_t engine_mode;
        std::string title;
        int fps;
        bool twin;
    };
    const Case cases[] = {
        {"X-Plane single", false, true, 1, 0, "ZARV Gauges - X-Plane connected", 30, false},
        {"X-Plane twin", false, true, 2, 0, "ZARV Gauges - X-Plane connected", 30, true},
        {"both, MSFS first", true, true, 1, 0, "ZARV Gauges - MSFS connected", 30, false},
        {"forced twin", false, true, 1, 2, "ZARV Gauges - X-Plane connected", 30, true},
        {"no simulator", false, false, 1, 0, NO_SIM_TITLE, 15, true},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        AppState app;
        app.msfs = std::make_shared<SimConnectShared>();
        app.xplane = std::make_shared<XPlaneShared>();
        app.artwork = artwork();
        app.settings.engine_mode = c.engine_mode;
        InstrumentValues v{};
        v.engine_count = c.engines;
        app.msfs->live = c.msfs;
        if (c.msfs) app.msfs->snapshot = v;
        app.xplane->connected = c.xplane;
        if (c.xplane) app.xplane->snapshot = v;
        window.on_update = [](FakeWindow& w, int) { w.open = false; };
        run_pass(app, window, env_);
        ASSERT_FALSE(window.log.empty()) << c.name;
        EXPECT_EQ(window.log[0], "title " + c.title + " | 1600x900 SS2x 0ms") << c.name;
        EXPECT_EQ(static_cast<int>(1.0f / window.period + 0.5f), c.fps) << c.name;
        EXPECT_EQ(TWIN_LAYOUT.load(), c.twin) << c.name;
        EXPECT_EQ(app.background.key->twin, c.twin) << c.name;
    }
}

// Clicks at 1600 x 900: the overlay's panel is (433, 8, 733, 884), its rows worked out in
// the pointer's own tests.
TEST_F(MainLoop, ClicksOnTheOverlayAndIconsSaveAtOnce) {
    struct Step {
        const char* what;
        float x, y;
        bool open_after;
        const char* saved_after;  // nullptr: no file yet
    };
    const Step steps[] = {
        {"the gear opens the overlay", 1520, 20, true, nullptr},
        {"a click on nothing inside the panel", 450, 300, true, nullptr},
        {"topmost", 805, 620, true, "fullscreen=0\ntopmost=1\nengine_mode=0\nnav_hsi=1\npreview=1\n"},
        {"the single-engine segment", 785, 670, true, "fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=1\npreview=1\n"},
        {"between two segments", 775, 670, true, "fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=1\npreview=1\n"},
        {"the classic navigation segment", 880, 710, true, "fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=1\n"},
        {"preview", 460, 750, true, "fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0\n"},
        {"the feedback text takes the focus", 500, 360, true, "fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0\n"},
        {"the panel's right border pixel is outside", 433 + 733, 300, false, "fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0\n"},
        {"the fullscreen icon", 1560, 20, false, "fullscreen=1\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0\n"},
        {"the gear again", 1520, 20, true, "fullscreen=1\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0\n"},
        {"the close button", 1120, 30, false, "fullscreen=1\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0\n"},
    };
    const size_t n_steps = std::size(steps);
    // Step i's click lands in pass i + 1; its outcome is seen after that pass.
    window_.on_update = [&](FakeWindow& w, int n) {
        if (n >= 1) {
            const Step& done = steps[n - 1];
            EXPECT_EQ(app_.ui.panel_open, done.open_after) << done.what;
            if (done.saved_after) {
                EXPECT_EQ(saved(), done.saved_after) << done.what;
            } else {
                EXPECT_FALSE(fs::exists(env_.settings_file)) << done.what;
            }
        }
        if (static_cast<size_t>(n) < n_steps) w.click(steps[n].x, steps[n].y);
        else w.open = false;
    };
    run();
    EXPECT_EQ(window_.updates, static_cast<int>(n_steps) + 1);
    EXPECT_EQ(app_.ui.focus, 1);
    EXPECT_EQ(count("topmost on"), 1u);
    EXPECT_EQ(count("fullscreen on"), 1u);
}

TEST_F(MainLoop, HoverRaisesTheRateUntilThePointerLeaves) {
    // Over the fullscreen icon, then out of the window: the rate goes back to its idle 5 once
    // the fade-out has settled.
    app_.settings.preview = false;
    clock_.step = std::chrono::milliseconds(5);
    window_.on_update = [this](FakeWindow& w, int n) {
        if (n == 0) w.mouse_state.x = 1560, w.mouse_state.y = 20;
        if (n == 10) {
            EXPECT_EQ(app_.pointer.hovered, WIDGET_FULLSCREEN_ICON);
            EXPECT_GT(app_.pointer.fx[WIDGET_FULLSCREEN_ICON].hover, 0.5);
            w.mouse_state.outside = true;
        }
        if (n == 60) w.open = false;
    };
    run();
    EXPECT_EQ(app_.pointer.hovered, WIDGET_NONE);
    EXPECT_FALSE(app_.pointer.animating);
    EXPECT_EQ(window_.log.back(), "wait");
    const auto last_period = std::find_if(window_.log.rbegin(), window_.log.rend(),
                                          [](const std::string& e) { return e.rfind("period ", 0) == 0; });
    ASSERT_NE(last_period, window_.log.rend());
    EXPECT_EQ(*last_period, "period 5");
    EXPECT_EQ(count("period 60"), 1u);
}

// Install workers the loop would start, recorded instead of run.
struct InstallStarts {
    std::vector<Manifest> manifests;
    std::shared_ptr<std::atomic<bool>> running;
};

TEST_F(MainLoop, UpdateKeyActsOnTheStateOfThePass) {
    InstallStarts starts;
    env_.start_install = [&](Manifest m, std::shared_ptr<UpdateShared> shared, std::shared_ptr<std::atomic<bool>> running) {
        starts.manifests.push_back(m);
        starts.running = running;
        // The worker publishes its first progress, then a check that ran meanwhile ends and
        // puts its finding back over it.
        update_state_set(*shared, update::Downloading{m.version, 0, 0});
        update_state_set(*shared, update::Available{m});
    };
    const Manifest m{"0.9.14", "http://127.0.0.1/p.zip", "", "ab", 0};
    update_state_set(*app_.update_shared, update::Available{m});
    std::vector<std::string> titles;
    window_.on_update = [&](FakeWindow& w, int n) {
        if (n <= 3) w.press(Key::U);
        if (n == 3) {
            starts.running->store(false);  // the worker has ended; the offer stands again
        }
        if (n == 4) w.open = false;
    };
    run();
    ASSERT_EQ(starts.manifests.size(), 2u) << "one worker, then one more only after it ended";
    EXPECT_EQ(starts.manifests[0], m);
    EXPECT_EQ(count("title " + NO_SIM_TITLE + " | 新版 v0.9.14 点右下按钮更新 | 1600x900 SS2x 0ms"), 1u);

    // In the other states U asks for a check, or does nothing.
    struct Row {
        UpdateState state;
        bool panel_open;
        bool check;
    };
    const Row rows[] = {
        {update::Idle{}, false, true},       {update::UpToDate{}, false, true},
        {update::Failed{"x"}, false, true},  {update::Failed{"x"}, true, false},  // typed, not a request
        {update::Checking{}, false, false},  {update::Downloading{"1", 0, 0}, false, false},
    };
    for (const Row& r : rows) {
        update_state_set(*app_.update_shared, r.state);
        app_.check_requested->store(false);
        app_.ui.panel_open = r.panel_open;
        window_.open = true;
        window_.on_update = [](FakeWindow& w, int) { w.open = false; };
        window_.press(Key::U);
        refresh_keys(window_.key_state, window_.now);
        run();
        EXPECT_EQ(app_.check_requested->load(), r.check) << update_state_text(r.state);
    }
    EXPECT_EQ(starts.manifests.size(), 2u);
}

TEST_F(MainLoop, UpdateClicksOnTheOverlayAndTheCornerButton) {
    const Manifest m{"0.9.14", "http://127.0.0.1/p.zip", "", "ab", 0};
    const UiRect overlay_button = settings_layout(1600, 900).update_button;
    const UiRect corner_button = update_button_rect(1600, 900);
    auto centre_x = [](const UiRect& r) { return static_cast<float>(r.x + r.w / 2); };
    auto centre_y = [](const UiRect& r) { return static_cast<float>(r.y + r.h / 2); };
    struct Row {
        const char* what;
        UpdateState state;
        bool panel_open;
        UiRect at;
        bool check, install, open_after;
    };
    const Row rows[] = {
        {"the overlay's button asks for a check", update::UpToDate{}, true, overlay_button, true, false, true},
        {"the overlay's button installs an offer", update::Available{m}, true, overlay_button, false, true, true},
        {"the corner button installs an offer", update::Available{m}, false, corner_button, false, true, false},
        // Outside the panel: the click closes the overlay and acts in the same pass.
        {"the corner button under the open overlay", update::Available{m}, true, corner_button, false, true, false},
        {"a hidden corner button does nothing", update::Idle{}, false, corner_button, false, false, false},
    };
    for (const Row& r : rows) {
        int installs = 0;
        env_.start_install = [&](Manifest, std::shared_ptr<UpdateShared>, std::shared_ptr<std::atomic<bool>>) {
            ++installs;
        };
        app_.update_ui = UpdateUi{};
        update_state_set(*app_.update_shared, r.state);
        app_.check_requested->store(false);
        app_.ui.panel_open = r.panel_open;
        window_.open = true;
        window_.on_update = [](FakeWindow& w, int) { w.open = false; };
        window_.click(centre_x(r.at), centre_y(r.at));
        run();
        EXPECT_EQ(app_.check_requested->load(), r.check) << r.what;
        EXPECT_EQ(installs, r.install ? 1 : 0) << r.what;
        EXPECT_EQ(app_.ui.panel_open, r.open_after) << r.what;
    }
}

TEST_F(MainLoop, EveryFinishedCheckRaisesItsNotice) {
    // Each check below ends between two passes in the state the last one left, as a quick
    // check does at 5 fps: the state copy never changes, yet every check shows its notice.
    struct Row {
        UpdateState outcome;
        const char* notice;
    };
    const Row rows[] = {{update::UpToDate{}, "UP TO DATE"}, {update::Failed{"curl 退出码 Some(6)"}, "UPDATE FAIL"}};
    for (const Row& r : rows) {
        app_.update_ui = UpdateUi{};
        update_check_publish(*app_.update_shared, r.outcome);
        std::vector<bool> shown;
        window_.open = true;
        int pass = 0;
        window_.on_update = [&](FakeWindow& w, int) {
            shown.push_back(app_.update.button.shown);
            // 5 s a pass: each notice has ended by the next pass.
            clock_.t += std::chrono::seconds(5);
            if (++pass <= 3) update_check_publish(*app_.update_shared, r.outcome);
            if (pass == 5) w.open = false;
        };
        run();
        ASSERT_EQ(shown.size(), 5u);
        EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, false})) << r.notice;
        EXPECT_EQ(app_.update_ui.checks_seen, update_snapshot(*app_.update_shared).checks_finished);
    }
}

TEST_F(MainLoop, WithoutAnUpdateServiceRequestsDoNothing) {
    app_.update_ui.service = false;
    const UiRect overlay_button = settings_layout(1600, 900).update_button;
    std::vector<std::string> lines;
    window_.on_update = [&](FakeWindow& w, int n) {
        lines.push_back(app_.update.line);
        if (n == 0) w.press(Key::U);
        if (n == 1) app_.ui.panel_open = true;
        if (n == 2) w.click(static_cast<float>(overlay_button.x + overlay_button.w / 2),
                            static_cast<float>(overlay_button.y + overlay_button.h / 2));
        if (n == 4) w.open = false;
    };
    app_.check_requested->store(false);
    run();
    EXPECT_FALSE(app_.check_requested->load());
    EXPECT_FALSE(app_.update.button.shown);
    EXPECT_FALSE(app_.update.highlight);
    EXPECT_EQ(app_.update.line, std::string("当前版本 v") + PROGRAM_VERSION + " · 本版本未设置更新服务");
    for (const std::string& e : window_.log) {
        if (e.starts_with("title ")) {
            EXPECT_TRUE(e.starts_with("title " + NO_SIM_TITLE + " | 1600x900 ")) << e;
        }
    }
}

TEST_F(MainLoop, RestartingEndsTheLoopAfterItsFrameIsPresented) {
    window_.on_update = [&](FakeWindow&, int n) {
        if (n == 1) update_state_set(*app_.update_shared, update::Restarting{});
    };
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(count("present 1600x900"), 3u);
    EXPECT_FALSE(app_.keep_running);
    EXPECT_TRUE(window_.is_open());
}

TEST_F(MainLoop, CaptionBadgeLeavesNothingBehindInANarrowWindow) {
    // 600 x 900: the long caption's badge is wider than the top-left band the background's
    // dirty list gives it. Window pixel (400, 15) lies in the black letterbox above the panel.
    window_.size = {600, 900};
    std::vector<uint32_t> seen;
    window_.on_update = [&](FakeWindow& w, int n) {
        seen.push_back(w.last_frame[15 * 600 + 400]);
        if (n == 0) app_.xplane->connected = true;  // connected, no data yet: the long caption
        if (n == 2) app_.xplane->connected = false;
        if (n == 4) {
            app_.xplane->connected = true;  // live with data: no caption, no badge
            app_.xplane->snapshot = InstrumentValues{};
        }
        if (n == 6) w.open = false;
    };
    run();
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], 0u) << "NO SIM is short";
    EXPECT_EQ(seen[1], 0x101114u) << "X-Plane CONNECTED - WAITING DATA";
    EXPECT_EQ(seen[3], 0u) << "NO SIM again: the long badge is gone";
    const uint32_t badge_corner = window_.last_frame[10 * 600 + 10];
    EXPECT_EQ(seen[6], 0u);
    EXPECT_NE(badge_corner, 0x101114u) << "live: no badge";
}

// On the diagnostics screen the lines start below the caption badge, for each caption the link
// states give it: none of their pixels lies in the rows of the badge's area. With the overlay
// open no badge is drawn and the lines keep the top rows.
TEST(DiagScreen, LinesStartBelowTheCaptionBadge) {
    ThreadSettings keep;
    const DiagLines lines = {"DIAG X-PLANE 1600x900 SS2x", "BUG 120.00 HDG 90.00 SCR 30.00", "TWIN false MODE 0 ENG 1"};
    const char* const captions[] = {"NO SIM", "X-PLANE CONNECTED - WAITING DATA", "MSFS CONNECTED - WAITING DATA"};
    const FrameLayout frames[] = {{1600, 900, 0, 0, 1600, 900, 2}, {3840, 2160, 0, 0, 3840, 2160, 1},
                                  {640, 360, 0, 0, 640, 360, 1}};
    for (const FrameLayout& frame : frames) {
        for (const char* caption : captions) {
            for (const bool overlay_open : {false, true}) {
                SCOPED_TRACE(::testing::Message() << frame.W << "x" << frame.H << " k " << frame.k << ": " << caption
                                                << (overlay_open ? ", overlay open" : ""));
                AppState app;
                app.diag_mode = true;
                app.caption = caption;
                app.ui.panel_open = overlay_open;
                app.buffers.frame.assign(frame.hiW() * frame.hiH(), 0);
                draw_diag_and_badge(app, frame, lines);
                // The first row with a pixel of the lines' green.
                uint64_t first = frame.hiH();
                for (uint64_t i = 0; i < app.buffers.frame.size() && first == frame.hiH(); ++i) {
                    const uint32_t p = app.buffers.frame[i];
                    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                    if (g > r + 0x40 && g > b + 0x40) first = i / frame.hiW();
                }
                ASSERT_LT(first, frame.hiH()) << "no line drawn";
                if (overlay_open) {
                    EXPECT_FALSE(app.badge_area.has_value());
                    EXPECT_LT(first, 20u) << "the lines at the top";
                } else {
                    ASSERT_TRUE(app.badge_area.has_value());
                    EXPECT_GE(first, app.badge_area->y + app.badge_area->h);
                }
            }
        }
    }
}

TEST_F(MainLoop, CornerIconsWholeInNarrowWindows) {
    // Each width at a height of 900 is rebuilt from the one before. The corner icons keep their
    // size and distance from the right edge, and above the letterboxed panel they lie on black.
    ss_ = "2";
    const uint32_t widths[] = {330, 450, 1200};
    std::vector<std::vector<uint32_t>> shown, drawn;
    window_.on_update = [&](FakeWindow& w, int n) {
        if (n > 0) {
            // What was presented, and the whole composed frame of the same pass resolved.
            shown.push_back(w.last_frame);
            const std::vector<uint32_t>& frame = app_.buffers.frame;
            std::vector<uint32_t> all(w.size.w * w.size.h);
            resolve_supersampled(frame.data(), frame.size(), 2 * w.size.w, all.data(), all.size(), w.size.w,
                                 w.size.h, 2);
            drawn.push_back(std::move(all));
        }
        if (n == 3) w.open = false;
        else w.size = {widths[n], 900};
    };
    run();
    ASSERT_EQ(shown.size(), 3u);
    // Both icons and a few pixels round them (their anti-aliased edges), right-aligned.
    const UiRect gear = gear_icon_rect(1600, 900), full = fullscreen_icon_rect(1600, 900);
    const uint64_t from_right = 1600 - gear.x + 3, bottom = full.y + full.h + 3;
    auto corner = [&](const std::vector<uint32_t>& px, uint32_t W) {
        std::vector<uint32_t> out;
        for (uint64_t y = 0; y < bottom; ++y) {
            for (uint64_t x = W - from_right; x < W; ++x) out.push_back(px[y * W + x]);
        }
        return out;
    };
    const std::vector<uint32_t> wide = corner(shown[2], 1200);
    // The gear's centre is its dark hub; a spoke lies 0.26 of its width to the right of it.
    const uint64_t spoke = (3 + gear.w / 2 + gear.w * 26 / 100) + (gear.y + gear.h / 2) * from_right;
    EXPECT_GT((wide[spoke] >> 8) & 0xFF, 0xC0u) << "the wide window's gear";
    auto channel_gap = [](uint32_t a, uint32_t b) {
        int gap = 0;
        for (int shift : {0, 8, 16}) gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return gap;
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(::testing::Message() << widths[i] << " x 900");
        // Every pixel the icons were drawn with reached the window...
        EXPECT_TRUE(corner(shown[i], widths[i]) == corner(drawn[i], widths[i]));
        // ...and they look as in the wide window (positions further right round a little
        // differently: a level at the most).
        const std::vector<uint32_t> here = corner(shown[i], widths[i]);
        int gap = 0;
        for (size_t j = 0; j < wide.size(); ++j) gap = std::max(gap, channel_gap(here[j], wide[j]));
        EXPECT_LE(gap, 1);
    }
}

// A twin as the MSFS link converts it: the main bus at `volts` (the per-bus rows reading 0, so
// both buses and the 24-V flag follow it) and both tanks holding `fuel` gal, no capacity known.
InstrumentValues msfs_twin(double volts, double fuel) {
    MsfsValues raw{};
    raw[48] = volts;
    raw[63] = raw[64] = fuel;
    raw[67] = 2;
    MsfsReceived received{};
    received.fill(true);
    HeadingBugChoice choice;
    return convert_msfs_values(raw, received, choice);
}

// The twin strip's printed scales of the last built background.
std::pair<bool, double> strip_scales(const AppState& app) {
    return {app.background.key->volts_24, app.background.key->fuel_scale};
}

TEST_F(MainLoop, StripScalesHoldAtTheirBoundaries) {
    struct Case {
        const char* name;
        std::function<double(int)> volts, fuel;  // of pass i
        std::pair<bool, double> held;            // the scales proved, shown from then on
    };
    // 17 +/- 0.3 V and 120 +/- 0.3 gal of noise, the same on every run.
    const auto noise = [](unsigned seed) {
        auto gen = std::make_shared<std::minstd_rand>(seed);
        return [gen](int) { return static_cast<double>(static_cast<int>((*gen)() % 601) - 300) / 1000.0; };
    };
    const auto volts_noise = noise(7), fuel_noise = noise(11);
    const Case cases[] = {
        {"bus alternating 16.9 / 17.1 V", [](int i) { return i % 2 ? 17.1 : 16.9; }, [](int) { return 30.0; },
         {true, 60}},
        {"bus 17 +/- 0.3 V", [&](int i) { return 17 + volts_noise(i); }, [](int) { return 30.0; }, {true, 60}},
        {"tanks alternating 59.9 / 60.1 gal", [](int) { return 28.0; }, [](int i) { return i % 2 ? 60.1 : 59.9; },
         {true, 120}},
        {"tanks 120 +/- 0.3 gal", [](int) { return 13.8; }, [&](int i) { return 120 + fuel_noise(i); },
         {false, 240}},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        window.size = {480, 270};
        AppState app;
        app.msfs = std::make_shared<SimConnectShared>();
        app.xplane = std::make_shared<XPlaneShared>();
        app.artwork = artwork();
        app.msfs->live = true;
        std::vector<std::pair<bool, double>> shown;
        for (int i = 0; i < 40; ++i) {
            app.msfs->snapshot = msfs_twin(c.volts(i), c.fuel(i));
            run_pass(app, window, env_);
            ASSERT_TRUE(TWIN_LAYOUT.load()) << c.name;
            shown.push_back(strip_scales(app));
        }
        // The first build, and one more at most where the larger scale is first proved.
        EXPECT_LE(app.background.generation, 2u) << c.name;
        const auto first_held = std::find(shown.begin(), shown.end(), c.held);
        ASSERT_NE(first_held, shown.end()) << c.name;
        EXPECT_EQ(std::count(first_held, shown.end(), c.held), shown.end() - first_held) << c.name;
    }
}

TEST_F(MainLoop, StripScalesStartAfreshWhenTheLinkOnShowGoes) {
    struct Step {
        const char* what;
        bool msfs, xplane;  // live flags; each live link's snapshot is (volts, fuel)
        double volts, fuel;
        int advance_s;
        std::pair<bool, double> shown;
    };
    const Step steps[] = {
        {"MSFS proves 24 V and 120 gal", true, false, 17.1, 61, 0, {true, 120}},
        {"MSFS below both boundaries: held", true, false, 16.9, 59, 0, {true, 120}},
        {"MSFS lost: its last snapshot as it reads", false, false, 16.9, 59, 0, {false, 60}},
        {"MSFS back below both: nothing held", true, false, 16.9, 59, 0, {false, 60}},
        {"MSFS proves them again", true, false, 17.1, 61, 0, {true, 120}},
        {"MSFS held again", true, false, 16.9, 59, 0, {true, 120}},
        {"MSFS lost, X-Plane live", false, true, 16.9, 59, 0, {false, 60}},
        {"X-Plane taken on", false, true, 16.9, 59, 6, {false, 60}},
        {"X-Plane proves them", false, true, 17.1, 61, 0, {true, 120}},
        {"X-Plane held", false, true, 16.9, 59, 0, {true, 120}},
        {"X-Plane lost", false, false, 16.9, 59, 0, {false, 60}},
        {"no simulator: the preview", false, false, 16.9, 59, 6, {false, 120}},
        {"MSFS after the preview", true, false, 16.9, 59, 0, {false, 60}},
    };
    window_.size = {480, 270};
    for (const Step& s : steps) {
        clock_.t += std::chrono::seconds(s.advance_s);
        app_.msfs->live = s.msfs;
        if (s.msfs) app_.msfs->snapshot = msfs_twin(s.volts, s.fuel);
        app_.xplane->connected = s.xplane;
        if (s.xplane) app_.xplane->snapshot = msfs_twin(s.volts, s.fuel);
        run_pass(app_, window_, env_);
        EXPECT_EQ(strip_scales(app_), s.shown) << s.what;
    }
}

// The loop's own clock paces the memory: with the link up, a 28-V twin carrying 70 gal a tank
// followed by a 14-V twin carrying 8 (neither reporting its capacities) shows the 12-V table and
// the 0-60 scale within a second of the change, one rebuild for it.
TEST_F(MainLoop, StripScalesFollowAnAircraftChangeWithinASecond) {
    window_.size = {480, 270};
    app_.msfs->live = true;
    std::vector<std::pair<bool, double>> shown;
    for (int i = 0; i < 90; ++i) {
        clock_.t += std::chrono::milliseconds(33);
        app_.msfs->snapshot = i < 30 ? msfs_twin(28, 70) : msfs_twin(14, 8);
        run_pass(app_, window_, env_);
        shown.push_back(strip_scales(app_));
    }
    EXPECT_EQ(shown[29], std::make_pair(true, 120.0));
    EXPECT_EQ(shown[60], std::make_pair(false, 60.0));
    EXPECT_EQ(app_.background.generation, 2u);
}

TEST(DiagFlag, WholeArgumentOnly) {
    struct Case {
        std::vector<const char*> args;
        bool on;
    };
    const Case cases[] = {
        {{"zarv", "--diag"}, true},
        {{"--diag"}, true},  // the program path counts too
        {{"zarv", "x", "--diag", "y"}, true},
        {{"zarv", "--DIAG"}, false},
        {{"zarv", "--diag=1"}, false},
        {{"zarv", "-diag"}, false},
        {{"zarv"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_diag_flag(static_cast<int>(c.args.size()), c.args.data()), c.on) << c.args.back();
    }
}

}  // namespace
}  // namespace zarv
