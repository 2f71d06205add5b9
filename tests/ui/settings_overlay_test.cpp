#include "ui/settings_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "drawing_settings.h"
#include "ui/widgets.h"

namespace zarv {
namespace {

// A supersampled frame of a W x H window at factor k, filled with one colour.
struct Frame {
    uint64_t W, H, k;
    std::vector<uint32_t> px;
    Frame(uint64_t w, uint64_t h, uint64_t k_, uint32_t fill = 0x000000) : W(w), H(h), k(k_), px(w * h * k_ * k_, fill) {}
    uint64_t width() const { return W * k; }
    uint64_t height() const { return H * k; }
    uint32_t at(double x, double y) const {
        return px[static_cast<uint64_t>(y) * width() + static_cast<uint64_t>(x)];
    }
    void overlay(const OverlayView& v) { draw_settings_overlay(px.data(), px.size(), width(), height(), k, v); }
    // Pixels of exactly this colour inside [x0, x1) x [y0, y1).
    size_t count(uint32_t colour, double x0, double y0, double x1, double y1) const {
        size_t n = 0;
        for (auto y = static_cast<uint64_t>(std::max(y0, 0.0)); y < std::min<uint64_t>(static_cast<uint64_t>(y1), height()); ++y) {
            for (auto x = static_cast<uint64_t>(std::max(x0, 0.0)); x < std::min<uint64_t>(static_cast<uint64_t>(x1), width()); ++x) {
                n += px[y * width() + x] == colour;
            }
        }
        return n;
    }
};

int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST(Widgets, BrightnessRoundsHalfAwayAndClamps) {
    EXPECT_EQ(at_brightness(0x808080, 1.0), 0x808080u);
    EXPECT_EQ(at_brightness(0x010203, 1.5), 0x020305u);  // 1.5, 3, 4.5 rounded away from zero
    EXPECT_EQ(at_brightness(0xFFC24D, 1.06), 0xFFCE52u);  // 270.3 clamps; 205.72; 81.62
    EXPECT_EQ(at_brightness(0x123456, -1.0), 0x000000u);
    const RectF p = pressed_rect({100, 200, 50, 20}, 1.0);
    EXPECT_DOUBLE_EQ(p.x, 100.4);
    EXPECT_DOUBLE_EQ(p.y, 200.7);
    EXPECT_DOUBLE_EQ(p.w, 49.2);
    EXPECT_DOUBLE_EQ(p.h, 18.6);
    EXPECT_DOUBLE_EQ(pressed_rect({0, 0, 50, 20}, 3.0).w, 49.2);  // the press is clamped to 1
}

// The caret is a stored block at the end of the last shown line, there only in the shown half
// of the blink.
TEST(SettingsOverlay, CaretFollowsTheLastShownLine) {
    ThreadSettings keep;
    const uint64_t k = 2;
    const SettingsLayout L = settings_layout(1600, 900);
    const double u = k * overlay_scale(900);
    const double tx = k * L.feedback_text.x, ty = k * L.feedback_text.y;
    struct Case {
        const char* text;
        double centre_units;  // vertical centre of the caret's line below the field's top
        bool at_start;        // the block starts at the text's left edge (nothing on its line)
    };
    const Case cases[] = {
        {"", 24, true},
        {"abc", 24, false},
        // The field holds two lines whole, descenders included: lines 4 and 5 are shown.
        {"1\n2\n3\n4\n5", 24 + 30, false},
        {"1\n", 24 + 30, true},              // an empty last line: the caret at its start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OverlayView v;
        v.feedback_text = c.text;
        v.focus = 1;
        v.caret_on = true;
        Frame f(1600, 900, k);
        f.overlay(v);
        const double centre = ty + c.centre_units * u;
        const double rows = std::round(centre + 12 * u) - std::round(centre - 12 * u);
        // The block's column nearest the text: a full column of caret colour.
        size_t best = 0;
        double best_x = 0;
        for (double x = tx; x < tx + 200 * u; x += 1) {
            const size_t n = f.count(0xD2D2CE, x, centre - 20 * u, x + 1, centre + 20 * u);
            if (n > best) best = n, best_x = x;
        }
        EXPECT_EQ(best, static_cast<size_t>(rows));
        if (c.at_start) {
            EXPECT_NEAR(best_x, tx + 14 * u + 3 * u * (c.text[0] != 0), 3 * u);
        } else {
            EXPECT_GT(best_x, tx + 20 * u);
        }
        // Hidden half of the blink: no block at all.
        v.caret_on = false;
        Frame g(1600, 900, k);
        g.overlay(v);
        EXPECT_EQ(g.count(0xD2D2CE, tx, centre - 20 * u, tx + 200 * u, centre + 20 * u), 0u);
    }
}

TEST(SettingsOverlay, EmailCaretSpansTheMiddleOfTheField) {
    ThreadSettings keep;
    const uint64_t k = 1;
    const SettingsLayout L = settings_layout(1600, 900);
    const UiRect M = L.email;
    OverlayView v;
    v.focus = 2;
    v.caret_on = true;
    v.email_text = "me@example.com";
    Frame f(1600, 900, k);
    f.overlay(v);
    const double y0 = std::round(M.y + 0.22 * M.h), y1 = std::round(M.y + 0.78 * M.h);
    const size_t in_band = f.count(0xD2D2CE, M.x, y0, M.x + M.w, y1);
    EXPECT_GT(in_band, 0u);
    EXPECT_EQ(in_band % static_cast<size_t>(y1 - y0), 0u);  // whole columns only
    EXPECT_EQ(f.count(0xD2D2CE, M.x, M.y, M.x + M.w, y0), 0u);
    EXPECT_EQ(f.count(0xD2D2CE, M.x, y1, M.x + M.w, M.y + M.h), 0u);
}

// The bar's fill: a stub as long as the bar is high at 0 %, the whole track at or above 100 %.
TEST(SettingsOverlay, ProgressFillFromStubToTrack) {
    ThreadSettings keep;
    const uint64_t k = 1;
    const SettingsLayout L = settings_layout(1600, 900);
    const double u = overlay_scale(900);
    const double X = L.panel.x, Y = L.panel.y, PW = L.panel.w;
    const double length = PW - 56 * u - L.update_button.w - 12 * u;
    const double mid = Y + 684 * u + 7 * u;
    // Columns of the bar's middle row that are lighter than the track (the fill's gradient).
    auto filled = [&](double progress) {
        OverlayView v;
        v.progress_caption = "x";
        v.progress = progress;
        Frame f(1600, 900, k);
        f.overlay(v);
        double n = 0;
        for (double x = X; x < X + PW; x += 1) n += channel(f.at(x, mid), 8) > 0x60;
        return n;
    };
    EXPECT_NEAR(filled(0.0), 14 * u, 1.5);
    EXPECT_NEAR(filled(0.5), length / 2, 1.5);
    EXPECT_NEAR(filled(1.0), length, 1.5);
    EXPECT_NEAR(filled(7.0), length, 1.5);
    EXPECT_EQ(filled(-1.0), 0.0);
}

// Amber faces, the shine's whitened amber and the disabled face, counted inside a widget.
struct Look {
    size_t amber = 0, white = 0, flat_grey = 0;
};
Look look(const Frame& f, const UiRect& r) {
    Look l;
    for (uint64_t y = r.y * f.k; y < (r.y + r.h) * f.k; ++y) {
        for (uint64_t x = r.x * f.k; x < (r.x + r.w) * f.k; ++x) {
            const uint32_t c = f.px[y * f.width() + x];
            l.amber += channel(c, 16) > 0xD0 && channel(c, 0) < 0x90;
            l.white += channel(c, 16) > 0xE0 && channel(c, 0) > 0x60;
            l.flat_grey += c == 0x2A2A2Eu;
        }
    }
    return l;
}

TEST(SettingsOverlay, SubmitAndUpdateButtonForms) {
    ThreadSettings keep;
    const SettingsLayout L = settings_layout(1600, 900);
    struct Case {
        const char* what;
        bool busy, highlight, pulse;
        bool submit_amber, submit_shines, update_amber;
    };
    const Case cases[] = {
        {"idle form, update available", false, true, true, true, true, true},
        {"busy: flat grey, no shine", true, true, false, false, false, false},
        {"update actionable but not new", false, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayView v;
        v.busy = c.busy;
        v.update_highlight = c.highlight;
        v.update_pulse = c.pulse;
        v.update_label = "检查更新";
        v.flash_widget = WIDGET_SUBMIT;
        v.flash_value = 0.5;  // the shine in the middle of the button
        Frame f(1600, 900, 1);
        f.overlay(v);
        const Look submit = look(f, L.submit), update = look(f, L.update_button);
        EXPECT_EQ(submit.amber > 1000, c.submit_amber);
        EXPECT_EQ(submit.white > 20, c.submit_shines);
        EXPECT_EQ(submit.flat_grey > 1000, c.busy);
        EXPECT_EQ(update.amber > 1000, c.update_amber);
    }
}

TEST(SettingsOverlay, FaceColourAndSmallWindows) {
    ThreadSettings keep;
    Frame f(1600, 900, 2);
    f.overlay(OverlayView{});
    const UiRect P = settings_layout(1600, 900).panel;
    // The face's upper part, between the title and the feedback box.
    const uint32_t face = f.at(2 * (P.x + P.w / 2.0), 2 * (P.y + 150.0));
    EXPECT_NEAR(channel(face, 16), 0x1C, 2);
    EXPECT_NEAR(channel(face, 8), 0x1C, 2);
    EXPECT_NEAR(channel(face, 0), 0x20, 2);
    // Any window down to 1 x 1 draws inside its frame; a panel too narrow for its rows keeps
    // only its frame and close button.
    for (uint64_t k : {1, 2, 3}) {
        for (uint64_t w : {1, 2, 17, 150, 230, 1600}) {
            for (uint64_t h : {1, 2, 17, 150, 900}) {
                Frame g(w, h, k, 0x123456);
                g.overlay(OverlayView{});
                draw_update_button(g.px.data(), g.px.size(), g.width(), g.height(), k, "UPDATE", true, 1, 1);
                draw_corner_icons(g.px.data(), g.px.size(), g.width(), g.height(), k, true, {1, 1}, {1, 1});
                EXPECT_EQ(g.px.size(), w * h * k * k);
            }
        }
    }
    Frame narrow(200, 900, 1);
    ASSERT_FALSE(settings_layout(200, 900).content_fits);
    narrow.overlay(OverlayView{});
    EXPECT_EQ(narrow.count(0xEDEAE3, 0, 0, 200, 900), 0u);  // no text but the close cross
}

TEST(SettingsOverlay, InformationLinesCloseUpInShortPanels) {
    const double u = 1.0;
    // A panel of its design height keeps the lines where they belong.
    EXPECT_EQ(information_lines(0, 1088, u), (std::array<double, 4>{960, 994, 1030, 1062}));
    // A 1280 x 720 window cuts the panel to 1056 units: the first line stays clear of the
    // preview switch (its row ends at 924) and the last keeps its place at the foot.
    const auto at = information_lines(0, 1056, u);
    ASSERT_TRUE(at);
    EXPECT_GE((*at)[0] - 12, 924);
    EXPECT_EQ((*at)[3], 1030);
    EXPECT_LT((*at)[0], (*at)[1]);
    EXPECT_LT((*at)[1], (*at)[2]);
    // A window a few hundred pixels tall has no room for them under the rows.
    EXPECT_FALSE(information_lines(0, 300 / 0.55, u));
}

TEST(SettingsOverlay, KeyChangesExactlyWithWhatIsDrawn) {
    OverlayView a;
    a.close_fx.hover = 0.50;
    OverlayView b = a;
    EXPECT_EQ(overlay_key_text(a), overlay_key_text(b));
    b.close_fx.hover = 0.55;  // the same sixteenth
    EXPECT_EQ(overlay_key_text(a), overlay_key_text(b));
    auto differs = [&](auto change) {
        OverlayView c = a;
        change(c);
        return overlay_key_text(a) != overlay_key_text(c);
    };
    EXPECT_TRUE(differs([](OverlayView& v) { v.close_fx.hover = 0.57; }));
    EXPECT_TRUE(differs([](OverlayView& v) { v.caret_on = true; }));
    EXPECT_TRUE(differs([](OverlayView& v) { v.flash_widget = WIDGET_SUBMIT, v.flash_value = 0.3; }));
    // The shine of a widget that has none (the close button) changes nothing.
    EXPECT_FALSE(differs([](OverlayView& v) { v.flash_widget = WIDGET_CLOSE, v.flash_value = 0.3; }));
    EXPECT_TRUE(differs([](OverlayView& v) { v.preview_fx.press = 1; }));
    EXPECT_TRUE(differs([](OverlayView& v) { v.feedback_status = FeedbackStatus{"", false}; }));
    // Texts cannot pass for one another: the e-mail's first letter is not the feedback's last.
    OverlayView c = a, d = a;
    c.feedback_text = "ab";
    d.feedback_text = "a";
    d.email_text = "b";
    EXPECT_NE(overlay_key_text(c), overlay_key_text(d));
}

TEST(CornerWidgets, IconsAndUpdateButtonForms) {
    ThreadSettings keep;
    const uint64_t k = 2;
    const UiRect fs = fullscreen_icon_rect(1600, 900), gear = gear_icon_rect(1600, 900);
    auto icons = [&](bool fullscreen) {
        Frame f(1600, 900, k, 0x808080);
        draw_corner_icons(f.px.data(), f.px.size(), f.width(), f.height(), k, fullscreen, {}, {});
        return f;
    };
    const Frame windowed = icons(false), full = icons(true);
    // The gear: a light spoke at 3 o'clock and a dark hub in the middle.
    const double E = k * gear.w, Q = k * gear.x + E / 2, P = k * gear.y + E / 2;
    EXPECT_GT(channel(windowed.at(Q + 0.26 * E, P), 16), 0xC0);
    EXPECT_LT(channel(windowed.at(Q, P), 16), 0x30);
    // The fullscreen icon's brackets move in while fullscreen.
    const double Ef = k * fs.w, Qf = k * fs.x + Ef / 2, Pf = k * fs.y + Ef / 2;
    EXPECT_GT(channel(windowed.at(Qf - 0.26 * Ef, Pf - 0.20 * Ef), 16), 0xC0);
    EXPECT_LT(channel(full.at(Qf - 0.26 * Ef, Pf - 0.20 * Ef), 16), 0x60);
    EXPECT_GT(channel(full.at(Qf - 0.10 * Ef, Pf - 0.05 * Ef), 16), 0xC0);
    // Nothing outside the icons.
    EXPECT_EQ(windowed.at(k * gear.x - 2.0, P), 0x808080u);

    const UiRect b = update_button_rect(1600, 900);
    auto button = [&](bool highlighted) {
        Frame f(1600, 900, k, 0x808080);
        draw_update_button(f.px.data(), f.px.size(), f.width(), f.height(), k, "", highlighted, 0, 0);
        return f.at(k * (b.x + 10.0), k * (b.y + b.h / 2.0));
    };
    EXPECT_GT(channel(button(true), 16), 0xD0);  // amber
    EXPECT_LT(channel(button(true), 0), 0x20);
    EXPECT_LT(channel(button(false), 16), 0x30);  // dark, nearly opaque
}

}  // namespace
}  // namespace zarv
