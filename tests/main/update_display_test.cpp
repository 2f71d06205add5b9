#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "drawing_settings.h"
#include "main/update_display.h"
#include "render/raster.h"

namespace zarv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const Manifest NEWER{"0.9.14", "https://example.invalid/p.zip", "", "ab", 10};
const std::optional<UpdateToast> NO_TOAST;
const std::optional<UpdateToast> UP_TOAST = UpdateToast{"UP TO DATE", Clock::time_point{}};
const std::optional<UpdateToast> FAIL_TOAST = UpdateToast{"UPDATE FAIL", Clock::time_point{}};

TEST(UpdateDisplay, TitleAndButtonPerState) {
    struct Row {
        UpdateState state;
        std::optional<UpdateToast> toast;
        std::string title;
        bool shown;
        std::string label;
        bool highlighted;
        bool keep_running;
    };
    const std::vector<Row> rows = {
        {update::Idle{}, NO_TOAST, "B", false, "", false, true},
        {update::Idle{}, UP_TOAST, "B", true, "UP TO DATE", false, true},
        {update::Checking{}, UP_TOAST, "B", true, "CHECKING...", false, true},
        {update::UpToDate{}, NO_TOAST, "B", false, "", false, true},
        {update::UpToDate{}, UP_TOAST, "B", true, "UP TO DATE", false, true},
        {update::Available{NEWER}, NO_TOAST, "B | 新版 v0.9.14 点右下按钮更新", true, "UPDATE v0.9.14", true, true},
        {update::Downloading{"0.9.14", 512, 1024}, NO_TOAST, "B | 正在下载 v0.9.14 50%", true, "DOWNLOADING 50%", true,
         true},
        {update::Downloading{"0.9.14", 512, 0}, NO_TOAST, "B | 正在下载 v0.9.14 0%", true, "DOWNLOADING 0%", true, true},
        {update::Downloading{"0.9.14", 3000, 1000}, FAIL_TOAST, "B | 正在下载 v0.9.14 300%", true, "DOWNLOADING 300%",
         true, true},
        {update::Installing{"0.9.14"}, NO_TOAST, "B | 正在安装 v0.9.14", true, "INSTALLING...", true, true},
        {update::Restarting{}, NO_TOAST, "B", true, "RESTARTING", true, false},
        {update::Failed{"boom"}, FAIL_TOAST, "B | 更新检查失败: boom", true, "UPDATE FAIL", true, true},
        {update::Failed{"boom"}, NO_TOAST, "B | 更新检查失败: boom", false, "", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(update_state_text(r.state));
        const UpdateTexts t = update_texts(r.state, r.toast, "B");
        EXPECT_EQ(t.title_line, r.title);
        EXPECT_EQ(t.draw.button.shown, r.shown);
        EXPECT_EQ(update_button_shown(r.state, r.toast), r.shown);
        EXPECT_EQ(t.draw.button.label, r.label);
        EXPECT_EQ(t.draw.button.style, r.highlighted ? UPDATE_BUTTON_HIGHLIGHTED : UPDATE_BUTTON_PLAIN);
        EXPECT_EQ(t.keep_running, r.keep_running);
    }
}

TEST(UpdateDisplay, OverlayBlockPerState) {
    struct Row {
        UpdateState state;
        std::string line, label;
        bool highlight, pulse;
        std::optional<std::string> caption;
        double progress;
    };
    const std::vector<Row> rows = {
        {update::Idle{}, "当前版本 v0.9.13 · 已是最新版", "检查更新", true, false, std::nullopt, -1.0},
        {update::UpToDate{}, "当前版本 v0.9.13 · 已是最新版", "检查更新", true, false, std::nullopt, -1.0},
        {update::Checking{}, "当前版本 v0.9.13 · 正在检查更新…", "检查中…", false, false, std::nullopt, -1.0},
        {update::Available{NEWER}, "当前版本 v0.9.13 · 最新版 v0.9.14", "更新到 v0.9.14", true, true, std::nullopt,
         -1.0},
        {update::Downloading{"0.9.14", 1572864, 4194304}, "当前版本 v0.9.13 · 最新版 v0.9.14", "下载中…", false, false,
         "下载中 37% · 1.5/4.0 MB", 0.375},
        {update::Downloading{"0.9.14", 1572864, 0}, "当前版本 v0.9.13 · 最新版 v0.9.14", "下载中…", false, false,
         "下载中 · 1.5 MB", -1.0},
        {update::Downloading{"0.9.14", 2000, 1000}, "当前版本 v0.9.13 · 最新版 v0.9.14", "下载中…", false, false,
         "下载中 200% · 0.0/0.0 MB", 2.0},
        {update::Installing{"0.9.14"}, "当前版本 v0.9.13 · 最新版 v0.9.14", "安装中…", false, false,
         "下载完成，正在安装…", 1.0},
        {update::Restarting{}, "当前版本 v0.9.13", "重启中…", false, false, "更新就绪，正在重启…", 1.0},
        {update::Failed{"网络不通"}, "当前版本 v0.9.13 · 更新失败", "重新检查", true, false, "更新失败：网络不通", -1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(update_state_text(r.state));
        const UpdateDrawState d = update_texts(r.state, NO_TOAST, "B").draw;
        EXPECT_EQ(d.line, r.line);
        EXPECT_EQ(d.label, r.label);
        EXPECT_EQ(d.highlight, r.highlight);
        EXPECT_EQ(d.pulse, r.pulse);
        EXPECT_EQ(d.progress_caption, r.caption);
        EXPECT_DOUBLE_EQ(d.progress, r.progress);
    }
}

TEST(UpdateDisplay, OutsideTextIsCleanedAndCutByCharacters) {
    // 70 CJK characters: the title takes 60 of them, the overlay 40, each whole.
    std::string cjk;
    for (int i = 0; i < 70; ++i) cjk += "错";
    const UpdateTexts t = update_texts(update::Failed{cjk}, NO_TOAST, "B");
    EXPECT_EQ(t.title_line, "B | 更新检查失败: " + cjk.substr(0, 60 * 3));
    EXPECT_EQ(*t.draw.progress_caption, "更新失败：" + cjk.substr(0, 40 * 3));

    // Line breaks and other controls from a child's output, and bytes that are not UTF-8.
    const UpdateTexts c = update_texts(update::Failed{"curl: (7)\r\nFailed\tto\x1b[0m \xff!"}, NO_TOAST, "B");
    EXPECT_EQ(c.title_line, "B | 更新检查失败: curl: (7)  Failed to [0m \xEF\xBF\xBD!");

    // A manifest may say anything in its version; what it says is cut and cleaned everywhere.
    Manifest odd = NEWER;
    odd.version = std::string("1.0\n") + std::string(500, '9');
    const UpdateTexts v = update_texts(update::Available{odd}, NO_TOAST, "B");
    const std::string shown = "1.0 " + std::string(SHOWN_VERSION_CHARS - 4, '9');
    EXPECT_EQ(v.title_line, "B | 新版 v" + shown + " 点右下按钮更新");
    EXPECT_EQ(v.draw.button.label, "UPDATE v" + shown);
    EXPECT_EQ(v.draw.label, "更新到 v" + shown);
    EXPECT_EQ(update_texts(update::Downloading{odd.version, 0, 0}, NO_TOAST, "B").title_line,
              "B | 正在下载 v" + shown + " 0%");
}

TEST(UpdateDisplay, PercentTruncatesAndNeverOverflows) {
    EXPECT_EQ(download_percent(0, 0), 0u);
    EXPECT_EQ(download_percent(999, 1000), 99u);
    EXPECT_EQ(download_percent(UINT64_MAX, UINT64_MAX), 100u);
    EXPECT_EQ(download_percent(uint64_t(1) << 62, uint64_t(1) << 61), 200u);
}

TEST(UpdateDisplay, NoticeRaisedOncePerChangeAndHeldFourWholeSeconds) {
    UpdateUi ui;
    const Clock::time_point t0{std::chrono::seconds(100)};
    update_notice_pass(ui, {update::Idle{}}, t0);
    EXPECT_FALSE(ui.toast) << "the first state is Idle: no notice";
    update_notice_pass(ui, {update::Checking{}}, t0);
    update_notice_pass(ui, {update::UpToDate{}}, t0 + 1s);
    ASSERT_TRUE(ui.toast);
    EXPECT_EQ(ui.toast->text, "UP TO DATE");
    update_notice_pass(ui, {update::UpToDate{}}, t0 + 4999ms);
    ASSERT_TRUE(ui.toast) << "3.999 s";
    EXPECT_EQ(ui.toast->at, t0 + 1s) << "an unchanged copy raises nothing";
    update_notice_pass(ui, {update::UpToDate{}}, t0 + 5s);
    EXPECT_FALSE(ui.toast);

    // A failure replaces the notice; another error text is another change.
    update_notice_pass(ui, {update::Failed{"a"}}, t0 + 6s);
    EXPECT_EQ(ui.toast->text, "UPDATE FAIL");
    update_notice_pass(ui, {update::Failed{"b"}}, t0 + 8s);
    EXPECT_EQ(ui.toast->at, t0 + 8s);
    // Other states leave a running notice to run out.
    update_notice_pass(ui, {update::Checking{}}, t0 + 9s);
    ASSERT_TRUE(ui.toast);
    update_notice_pass(ui, {update::Checking{}}, t0 + 12s);
    EXPECT_FALSE(ui.toast);
}

TEST(UpdateDisplay, RequestRouting) {
    struct Row {
        UpdateRequestInput in;
        bool requested;
    };
    const std::vector<Row> rows = {
        {{.u_pressed = true}, true},
        {{.press_edge = true, .pointer_over_button = true, .button_shown = true}, true},
        {{.press_edge = true, .pointer_over_button = true, .button_shown = false}, false},
        {{.press_edge = true, .pointer_over_button = false, .button_shown = true}, false},
        {{.pointer_over_button = true, .button_shown = true}, false},
        {{.overlay_button_click = true}, false},  // a stale overlay click with the overlay closed
        {{.overlay_open = true, .u_pressed = true}, false},
        {{.overlay_open = true, .press_edge = true, .pointer_over_button = true, .button_shown = true}, false},
        {{.overlay_open = true, .overlay_button_click = true}, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(update_requested(rows[i].in), rows[i].requested) << i;
}

TEST(UpdateDisplay, ActionPerState) {
    struct Row {
        UpdateState state;
        bool running;
        UpdateAction action;
    };
    const std::vector<Row> rows = {
        {update::Idle{}, false, UpdateAction::Check},
        {update::UpToDate{}, false, UpdateAction::Check},
        {update::Failed{"x"}, false, UpdateAction::Check},
        {update::Failed{"x"}, true, UpdateAction::Check},
        {update::Available{NEWER}, false, UpdateAction::Install},
        // A check that ended while a worker ran put Available back: not a second worker.
        {update::Available{NEWER}, true, UpdateAction::None},
        {update::Checking{}, false, UpdateAction::None},
        {update::Downloading{"0.9.14", 0, 0}, false, UpdateAction::None},
        {update::Installing{"0.9.14"}, false, UpdateAction::None},
        {update::Restarting{}, false, UpdateAction::None},
    };
    for (const Row& r : rows) EXPECT_EQ(update_action(r.state, r.running), r.action) << update_state_text(r.state);
}

TEST(CaptionBadge, GeometryFollowsTheFrameHeight) {
    const CaptionBadge b = caption_badge("NO SIM", 1600, 900);
    EXPECT_DOUBLE_EQ(b.size, 25.2);
    EXPECT_DOUBLE_EQ(b.text_width, 129.6);
    const std::array<uint64_t, 4> box{b.x0, b.y0, b.x1, b.y1};
    EXPECT_EQ(box, (std::array<uint64_t, 4>{8, 8, 154, 47}));
    EXPECT_DOUBLE_EQ(b.text_x, 16 + 64.8);
    EXPECT_DOUBLE_EQ(b.text_y, 15 + 12.6);

    EXPECT_DOUBLE_EQ(caption_badge("NO SIM", 100, 100).size, 14.0);
    EXPECT_DOUBLE_EQ(caption_badge("NO SIM", 4000, 3000).size, 42.0);
    // Cut at the frame's edges; nothing filled when the right edge would be below 9.
    EXPECT_EQ(caption_badge("X-Plane CONNECTED - WAITING DATA", 300, 900).x1, 300u);
    EXPECT_EQ(caption_badge("NO SIM", 1600, 20).y1, 20u);
    const CaptionBadge tiny = caption_badge("NO SIM", 8, 900);
    EXPECT_EQ(tiny.x1, tiny.x0);
}

TEST(CaptionBadge, DrawnInsideItsAreaAndRowBand) {
    const uint64_t W = 400, H = 300;
    std::vector<uint32_t> frame(W * H, 0x00FF00);
    const ThreadSettings restore;
    RENDER_BAND = {0, 20};  // only rows 0 to 19 belong to this thread
    draw_caption_badge(frame.data(), frame.size(), W, H, "NO SIM");
    RENDER_BAND = {0, static_cast<int32_t>(H)};
    const CaptionBadge b = caption_badge("NO SIM", W, H);
    EXPECT_EQ(frame[10 * W + 10], 0x101114u);
    EXPECT_EQ(frame[(b.y1 - 1) * W + 10], 0x00FF00u) << "below the band";
    EXPECT_EQ(frame[10 * W + b.x1], 0x00FF00u);

    frame.assign(W * H, 0x00FF00);
    const std::string caption = "X-Plane CONNECTED - WAITING DATA";
    draw_caption_badge(frame.data(), frame.size(), W, H, caption);
    const DirtyRect area = *caption_badge_area(caption, W, H, 1);
    for (uint64_t y = 0; y < H; ++y)
        for (uint64_t x = 0; x < W; ++x)
            if (frame[y * W + x] != 0x00FF00u) {
                ASSERT_TRUE(x < area.x + area.w && y < area.y + area.h) << x << "," << y;
            }
    // The band of the background's dirty list is half the width: this badge reaches past it.
    EXPECT_EQ(area.w, W);
}

}  // namespace
}  // namespace zarv
