#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fake_window.h"
#include "main/main_loop.h"

namespace zarv {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;

struct FakeClock final : MonotonicClock {
    std::chrono::nanoseconds t{0};
    std::chrono::nanoseconds step{0};  // added on every reading: the time a frame takes
    std::chrono::nanoseconds now() override { return t += step; }
    void sleep_for(std::chrono::nanoseconds d) override { t += d; }
};

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zarv-loop-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        env_.env = [this](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "ZARV_SS") return ss_;
            return std::nullopt;
        };
        env_.sleep = [this](std::chrono::milliseconds d) { window_.log.push_back("sleep " + std::to_string(d.count())); };
        env_.clock = &clock_;
        env_.settings_file = (dir_ / "settings.ini").string();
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
        "title ZARV Gauges | 1600x900 SS2x 0ms", "period 15", "present 1600x900", "wait",
        "present 1600x900", "wait"}));
    // Nothing draws yet: the frame is the fill colour.
    ASSERT_EQ(window_.last_frame.size(), 1600u * 900u);
    EXPECT_TRUE(std::all_of(window_.last_frame.begin(), window_.last_frame.end(),
                            [](uint32_t p) { return p == 0; }));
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
        "title ZARV Gauges | 1280x720 SS2x 0ms", "period 15", "present 1280x720", "wait",
        "events", "wait", "sleep 50"}));
    EXPECT_NEAR(app_.anim_clock, 0.25, 1e-12);  // the clock advances while minimised too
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
    EXPECT_FALSE(app_.panel_open);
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
        const bool before = app_.panel_open;
        hot_keys_pass(app_, window_, env_, s.composing);
        EXPECT_EQ(app_.panel_open != before, s.acts) << s.composing;
    }
}

TEST_F(MainLoop, SettingsAppliedTopmostFirst) {
    Settings s;
    s.topmost = true;
    s.fullscreen = true;
    apply_settings_at_start(window_, s, app_.placement);
    apply_settings_at_start(window_, Settings{}, app_.placement);
    EXPECT_EQ(window_.log, (std::vector<std::string>{"topmost on", "fullscreen on"}));
}

TEST_F(MainLoop, SlowFramesFallBackToFactorOne) {
    clock_.step = std::chrono::milliseconds(50);  // the clock moves 50 ms between readings
    window_.on_update = [](FakeWindow& w, int n) { if (n == 62) w.open = false; };
    run();
    EXPECT_EQ(app_.layout.k, 1u);
    EXPECT_EQ(count("title ZARV Gauges | 1600x900 SS1x 0ms"), 1u);
    EXPECT_EQ(app_.layout.cap, std::optional<uint64_t>(1));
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
