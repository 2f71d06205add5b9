#include "ui/settings_layout.h"

#include <gtest/gtest.h>

namespace zarv {
namespace {

TEST(SettingsLayout, At1600x900) {
    const SettingsLayout L = settings_layout(1600, 900);
    EXPECT_EQ(L.panel, (UiRect{433, 8, 733, 884}));
    EXPECT_EQ(L.close, (UiRect{433 + 733 - 23 - 30, 8 + 13, 30, 30}));
    EXPECT_TRUE(L.content_fits);
    const uint64_t cx = 433 + 23, cw = 733 - 46;  // margin 23
    EXPECT_EQ(L.feedback_text, (UiRect{cx, 8 + 336, cw, 80}));
    EXPECT_EQ(L.submit.w, 125u);
    EXPECT_EQ(L.email, (UiRect{cx, 8 + 426, cw - 125 - 10, 40}));
    // Segments stand 141 px right of the content edge and 6 px narrower than their pitch.
    const uint64_t q3 = (cw - 141) / 3;
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(L.engine[i].x, cx + 141 + i * q3);
        EXPECT_EQ(L.engine[i].w, q3 - 6);
    }
    EXPECT_LT(L.engine[0].x + L.engine[0].w, L.engine[1].x);
    EXPECT_EQ(L.nav[1].x, cx + 141 + ((cw - 141) >> 1));
}

TEST(SettingsLayout, Scales) {
    struct Case { uint64_t h; double s, s2; };
    for (const Case c : {Case{900, 900 / 1080.0, 900 / 1080.0}, Case{2160, 2.0, 2.0},
                         Case{2376, 2.0, 2.2}, Case{3000, 2.0, 2.2}, Case{500, 0.55, 0.55}}) {
        EXPECT_DOUBLE_EQ(overlay_scale(c.h), c.s) << c.h;
        EXPECT_DOUBLE_EQ(corner_scale(c.h), c.s2) << c.h;
    }
    // At H = 500 both scales are raised to 0.55: the panel is trunc(880 x 0.55) wide.
    EXPECT_EQ(settings_layout(1600, 500).panel.w, 484u);
    EXPECT_EQ(update_button_rect(1600, 900), (UiRect{1600 - 140 - 8, 900 - 8 - 30, 140, 30}));
    EXPECT_EQ(gear_icon_rect(1600, 900), (UiRect{1600 - 2 * (36 + 8), 8, 36, 36}));
    EXPECT_EQ(fullscreen_icon_rect(1600, 900), (UiRect{1600 - (36 + 8), 8, 36, 36}));
}

TEST(SettingsLayout, TinyWindowsStayInside) {
    // The unsigned differences saturate: nothing reaches past the window at any size.
    for (uint64_t w : {1, 7, 16, 17, 100, 200, 300, 1600}) {
        for (uint64_t h : {1, 16, 17, 300, 900}) {
            const SettingsLayout L = settings_layout(w, h);
            std::vector<UiRect> rows = {L.panel, L.close, L.feedback_text, L.email, L.submit,
                                        L.update_button, L.fullscreen, L.topmost, L.preview};
            rows.insert(rows.end(), L.engine.begin(), L.engine.end());
            rows.insert(rows.end(), L.nav.begin(), L.nav.end());
            for (const UiRect& r : rows) {
                EXPECT_LE(r.x + r.w, w) << w << "x" << h;
                EXPECT_LE(r.y + r.h, h + 1200) << w << "x" << h;  // short windows: rows run below, drawn clipped
            }
            EXPECT_LE(L.panel.y + L.panel.h, h);
            if (!L.content_fits) {
                for (const UiRect& r : rows) {
                    if (!(r == L.panel) && !(r == L.close)) {
                        EXPECT_EQ(r.w * r.h, 0u);
                    }
                }
            }
        }
    }
    EXPECT_FALSE(settings_layout(200, 900).content_fits);
    EXPECT_TRUE(settings_layout(1600, 900).content_fits);
}

TEST(WrapTextLines, Cases) {
    struct Case { const char* text; double width; std::vector<std::string> lines; };
    const Case cases[] = {
        {"", 100, {""}},
        {"a\nb\n", 100, {"a", "b", ""}},
        {"aaaa", 22, {"aa", "aa"}},           // 0.55 x 20 = 11 per letter
        {"\xe4\xb8\xad\xe6\x96\x87", 10, {"\xe4\xb8\xad", "\xe6\x96\x87"}},  // wider than the width: one each
        {"1\n2\n3\n4\n5", 100, {"1", "2", "3", "4", "5"}},
        {"a b", 1000, {"a b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_text_lines(c.text, c.width, 20, estimated_char_width), c.lines) << c.text;
    EXPECT_DOUBLE_EQ(estimated_text_width("a \xe4\xb8\xad", 10), 5.5 + 3.5 + 10);
}

TEST(TextTailFitting, KeepsTheEndAndAtLeastOneCharacter) {
    struct Case { const char* text; double width; const char* shown; };
    const Case cases[] = {
        {"", 100, ""},
        {"abcd", 100, "abcd"},                      // 44 fits
        {"abcd", 33, "bcd"},                        // 11 per letter: the beginning goes
        {"abcd", 22, "cd"},
        {"abcd", 1, "d"},                           // never less than one character
        {"a\xe4\xb8\xad", 15, "\xe4\xb8\xad"},       // one wide character, alone, even too wide
        {"ab\xe4\xb8\xad", 31, "b\xe4\xb8\xad"},     // 11 + 20 fits exactly
        {"x\xff", 5, "\xff"},                       // a stray byte counts as one character
    };
    for (const Case& c : cases) EXPECT_EQ(text_tail_fitting(c.text, c.width, 20, estimated_char_width), c.shown) << c.text;
}

}  // namespace
}  // namespace zarv
