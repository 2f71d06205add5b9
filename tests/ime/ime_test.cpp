#include "ime/ime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drawing_settings.h"
#include "ui/settings_overlay.h"

namespace zarv {
namespace {

using Units = std::vector<uint16_t>;

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

Units units_of(std::string_view utf8) { return encode_utf16(utf8); }

// Long texts told by their length and end, so a failure stays readable.
std::string brief(const std::string& t) {
    if (t.size() <= 80) return "\"" + t + "\"";
    size_t tail = t.size() - 12;
    while (tail > 0 && (static_cast<unsigned char>(t[tail]) & 0xC0) == 0x80) --tail;
    return std::to_string(char_count(t)) + " characters ending in \"" + t.substr(tail) + "\"";
}
#define EXPECT_TEXT(got, want, name) EXPECT_TRUE((got) == (want)) << (name) << ": " << brief(got) << ", expected " << brief(want)

// The queue and the flag are process-wide: every test starts with both clear.
class Ime : public ::testing::Test {
protected:
    void SetUp() override {
        take_typed_units();
        set_ime_composing(false);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(Ime, Utf16Decoding) {
    struct Case {
        const char* name;
        Units units;
        std::u32string dropped;   // as typed characters take them
        std::u32string replaced;  // as the clipboard takes them
    };
    const Case cases[] = {
        {"ASCII", {'a', 'B'}, U"aB", U"aB"},
        {"CJK", {0x4F60, 0x597D}, U"你好", U"你好"},
        {"emoji as a pair", {0xD83D, 0xDE00}, U"\U0001F600", U"\U0001F600"},
        {"highest pair", {0xDBFF, 0xDFFF}, U"\U0010FFFF", U"\U0010FFFF"},
        {"lone high", {'a', 0xD83D, 'b'}, U"ab", U"a\uFFFDb"},
        {"lone low", {0xDE00, 'x'}, U"x", U"\uFFFDx"},
        {"high at the end", {'x', 0xD83D}, U"x", U"x\uFFFD"},
        {"two highs, then a low", {0xD83D, 0xD83D, 0xDE00}, U"\U0001F600", U"\uFFFD\U0001F600"},
        {"reversed pair", {0xDE00, 0xD83D}, U"", U"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_utf16(c.units, LoneSurrogate::Drop), c.dropped) << c.name;
        EXPECT_EQ(decode_utf16(c.units, LoneSurrogate::Replace), c.replaced) << c.name;
    }
    EXPECT_EQ(units_of("a你\xF0\x9F\x98\x80"), (Units{'a', 0x4F60, 0xD83D, 0xDE00}));
    EXPECT_EQ(units_of("a\xFF" "b"), (Units{'a', 0xFFFD, 'b'}));  // a bad byte is one character
}

TEST_F(Ime, QueueHoldsAtMost4096UnitsUntilTaken) {
    for (int i = 0; i < 5000; ++i) queue_typed_unit(static_cast<uint16_t>('a' + i % 26));
    const Units first = take_typed_units();
    ASSERT_EQ(first.size(), TYPED_QUEUE_LIMIT);
    EXPECT_EQ(first[0], 'a');
    EXPECT_EQ(first[4095], 'a' + 4095 % 26);  // the oldest kept, the newest dropped
    EXPECT_TRUE(take_typed_units().empty());  // taken whole

    queue_typed_utf8("x\xF0\x9F\x98\x80");
    queue_typed_unit(0x0D);
    EXPECT_EQ(take_typed_units(), (Units{'x', 0xD83D, 0xDE00, 0x0D}));
}

TEST_F(Ime, ClipboardBlockReading) {
    struct Case {
        const char* name;
        Units block;
        std::string text;
    };
    Units long_block(5000, 'x');
    Units split_pair(4095, 'y');
    split_pair.push_back(0xD83D);  // the 4096th unit: a pair cut by the limit
    split_pair.push_back(0xDE00);
    const Case cases[] = {
        {"terminated", {'a', 'b', 0}, "ab"},
        {"no terminator: all the block", {'a', 'b', 'c'}, "abc"},
        {"up to the first zero", {'a', 0, 'b', 0}, "a"},
        {"empty", {0}, ""},
        {"CJK and emoji", {0x4F60, 0xD83D, 0xDE00, 0}, "你\xF0\x9F\x98\x80"},
        {"unpaired surrogate", {'a', 0xDC00, 0}, "a\xEF\xBF\xBD"},
        {"at most 4096 units", long_block, std::string(4096, 'x')},
        {"a pair cut at the limit", split_pair, std::string(4095, 'y') + "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_TEXT(clipboard_text_from_utf16(c.block), c.text, c.name);
}

// One editing state and what a pass makes of it.
struct Form {
    bool open = true;
    uint8_t focus = 1;
    std::string feedback;
    std::string email;
};

Form text(std::string feedback) {
    Form f;
    f.feedback = std::move(feedback);
    return f;
}
Form email(std::string address) {
    Form f;
    f.focus = 2;
    f.email = std::move(address);
    return f;
}
Form closed(Form f = {}) {
    f.open = false;
    return f;
}
Form unfocused(Form f = {}) {
    f.focus = 0;
    return f;
}

UiState ui_of(const Form& f) {
    UiState ui;
    ui.panel_open = f.open;
    ui.focus = f.focus;
    ui.feedback_text = f.feedback;
    ui.email_text = f.email;
    return ui;
}

TEST_F(Ime, TypedCharacters) {
    struct Case {
        const char* name;
        Form before;
        Units typed;
        std::string feedback, email;
        uint8_t focus;
        bool submit;
    };
    const std::string full_feedback = repeat("字", 1800);
    const std::string full_email = std::string(60, 'm');
    const Case cases[] = {
        {"ASCII and CJK", {}, units_of("Hi 你好"), "Hi 你好", "", 1, false},
        {"emoji pair is one character", text("a"), {0xD83D, 0xDE00, 0x08}, "a", "", 1, false},
        {"lone surrogates dropped", {}, {'a', 0xD83D, 'b', 0xDE00}, "ab", "", 1, false},
        {"Backspace removes a whole CJK character", text("ab中"), {0x08}, "ab", "", 1, false},
        {"Backspace removes an emoji", text("a\xF0\x9F\x98\x80"), {0x08}, "a", "", 1, false},
        {"Backspace on empty", {}, {0x08, 0x08}, "", "", 1, false},
        {"Ctrl+A character empties", text("abc"), {0x01, 'z'}, "z", "", 1, false},
        {"Tab moves on, later characters follow", {}, {'a', 0x09, 'b', 0x09, 'c'}, "ac", "b", 1, false},
        {"Tab from the e-mail field goes back", email(""), {0x09, 'q'}, "q", "", 1, false},
        {"Enter is a line feed in the feedback text", {}, {'a', 0x0D, 'b', 0x0A, 'c'}, "a\nb\nc", "", 1, false},
        {"Enter in the e-mail field asks to submit", email(""), {'m', 0x0D}, "", "m", 2, true},
        {"other control characters dropped", {}, {0x1B, 0x16, 0x7F, 0x85, 0x9F, 0x00, 'k'}, "k", "", 1, false},
        {"61st e-mail character dropped", email(full_email), {'x'}, "", full_email, 2, false},
        {"1801st feedback character dropped", text(full_feedback), {'x', 0x0D}, full_feedback, "", 1, false},
        {"after Backspace there is room again", email(full_email), {0x08, 'x', 'y'}, "", std::string(59, 'm') + "x", 2, false},
        {"overlay closed: nothing", closed(), units_of("abc\r"), "", "", 1, false},
        {"no focus: nothing", unfocused(), units_of("abc\t\r"), "", "", 0, false},
    };
    for (const Case& c : cases) {
        UiState ui = ui_of(c.before);
        typed_chars_pass(ui, c.typed, false);
        EXPECT_TEXT(ui.feedback_text, c.feedback, c.name);
        EXPECT_TEXT(ui.email_text, c.email, c.name);
        EXPECT_EQ(ui.focus, c.focus) << c.name;
        EXPECT_EQ(ui.submit_requested, c.submit) << c.name;
    }
}

TEST_F(Ime, TypedCharactersWaitForNoComposition) {
    UiState ui = ui_of({});
    ui.submit_requested = true;  // last pass's request is over
    typed_chars_pass(ui, units_of("abc"), true);
    EXPECT_EQ(ui.feedback_text, "");
    EXPECT_FALSE(ui.submit_requested);
    typed_chars_pass(ui, units_of("中"), false);
    EXPECT_EQ(ui.feedback_text, "中");
}

// Keys as the window shell reports them in one pass.
KeyState keys_pressed(std::initializer_list<Key> held, std::initializer_list<Key> pressed) {
    KeyState keys;
    for (Key k : held) key_event(keys, k, true);
    for (Key k : pressed) key_event(keys, k, true);
    refresh_keys(keys, std::chrono::seconds(1));
    return keys;
}

TEST_F(Ime, EditingKeys) {
    struct Case {
        const char* name;
        Form before;
        std::initializer_list<Key> held, pressed;
        std::optional<std::string> clipboard;
        bool composing;
        std::string feedback, email;
    };
    const std::string many = repeat("文", 2000);
    const Case cases[] = {
        {"Delete empties the whole text", text("abc\ndef"), {}, {Key::Delete}, {}, false, "", ""},
        {"Ctrl+A empties", email("a@b"), {Key::LeftCtrl}, {Key::A}, {}, false, "", ""},
        {"right Ctrl too", text("x"), {Key::RightCtrl}, {Key::A}, {}, false, "", ""},
        {"A alone does nothing here", text("x"), {}, {Key::A}, {}, false, "x", ""},
        {"paste appends", text("a"), {Key::LeftCtrl}, {Key::V}, "你好", false, "a你好", ""},
        {"paste keeps line feeds in the feedback text, drops CR and tab",
         {}, {Key::LeftCtrl}, {Key::V}, "a\tb\r\nc\n\x1B" "d\xC2\x85", false, "ab\nc\nd", ""},
        {"paste into the e-mail field keeps no line breaks",
         email(""), {Key::LeftCtrl}, {Key::V}, "me@\r\nexample\t.com\n", false, "", "me@example.com"},
        {"paste stops at 1800 characters", {}, {Key::LeftCtrl}, {Key::V}, many, false, repeat("文", 1800), ""},
        {"paste stops at 60 characters", email("ab"), {Key::LeftCtrl}, {Key::V},
         std::string(100, 'z'), false, "", "ab" + std::string(58, 'z')},
        {"empty clipboard", text("a"), {Key::LeftCtrl}, {Key::V}, std::nullopt, false, "a", ""},
        {"V alone does not paste", {}, {}, {Key::V}, "p", false, "", ""},
        {"composition blocks the keys", text("a"), {}, {Key::Delete}, {}, true, "a", ""},
        {"overlay closed", closed(text("a")), {}, {Key::Delete}, {}, false, "a", ""},
        {"no focus", unfocused(text("a")), {}, {Key::Delete}, {}, false, "a", ""},
        {"Ctrl+A, then the paste of the same pass", text("old"), {Key::LeftCtrl}, {Key::A, Key::V}, "new", false, "new", ""},
    };
    for (const Case& c : cases) {
        UiState ui = ui_of(c.before);
        int reads = 0;
        editing_keys_pass(ui, keys_pressed(c.held, c.pressed), c.composing, [&] {
            ++reads;
            return c.clipboard;
        });
        EXPECT_TEXT(ui.feedback_text, c.feedback, c.name);
        EXPECT_TEXT(ui.email_text, c.email, c.name);
        EXPECT_LE(reads, 1) << c.name;
    }
}

// A and V under each state of the modifier keys, then the character the OS types for them in
// the same pass. Windows reports AltGr as left Ctrl with right Alt: Polish AltGr+A types "ą",
// Hungarian AltGr+V "@", and neither may empty the field or paste.
TEST_F(Ime, CtrlChordsOnlyWithCtrlAndNoAlt) {
    const std::initializer_list<Key> ctrl = {Key::LeftCtrl}, ctrl_left_alt = {Key::LeftCtrl, Key::LeftAlt},
                                     altgr = {Key::LeftCtrl, Key::RightAlt}, plain = {};
    struct Case {
        const char* name;
        std::initializer_list<Key> held;
        Key key;
        const char* typed;
        std::string email;
        bool clipboard_read;
    };
    const Case cases[] = {
        {"Ctrl+A empties", ctrl, Key::A, "", "", false},
        {"Ctrl+V pastes", ctrl, Key::V, "", "me@clip", true},
        {"Ctrl+left Alt+A is no chord", ctrl_left_alt, Key::A, "", "me", false},
        {"Ctrl+left Alt+V is no chord", ctrl_left_alt, Key::V, "", "me", false},
        {"AltGr+A types its letter", altgr, Key::A, "ą", "meą", false},
        {"AltGr+V types its character", altgr, Key::V, "@", "me@", false},
        {"A alone types a", plain, Key::A, "a", "mea", false},
        {"V alone types v", plain, Key::V, "v", "mev", false},
    };
    for (const Case& c : cases) {
        UiState ui = ui_of(email("me"));
        bool read = false;
        editing_keys_pass(ui, keys_pressed(c.held, {c.key}), false, [&] {
            read = true;
            return std::optional<std::string>("@clip");
        });
        typed_chars_pass(ui, units_of(c.typed), false);
        EXPECT_TEXT(ui.email_text, c.email, c.name);
        EXPECT_EQ(read, c.clipboard_read) << c.name;
    }
}

TEST_F(Ime, HeldPasteRepeatsOnTheKeySchedule) {
    UiState ui = ui_of(email(""));
    KeyState keys;
    key_event(keys, Key::LeftCtrl, true);
    key_event(keys, Key::V, true);
    // Passes every 10 ms: a paste at the press, at 0.25 s, then every 0.05 s, until full.
    std::vector<int> paste_at;
    for (int ms = 0; ms <= 800; ms += 10) {
        refresh_keys(keys, std::chrono::milliseconds(1000 + ms));
        const size_t before = ui.email_text.size();
        editing_keys_pass(ui, keys, false, [] { return std::optional<std::string>("0123456789"); });
        if (ui.email_text.size() != before) paste_at.push_back(ms);
    }
    EXPECT_EQ(paste_at, (std::vector<int>{0, 250, 300, 350, 400, 450}));
    EXPECT_EQ(ui.email_text, repeat("0123456789", 6));
}

// The caret the overlay draws for a form in a W x H window (k = 1, window pixels): the box of
// the pixels that the shown half of the blink changes.
struct CaretBox {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = -1, y1 = -1;
};
CaretBox drawn_caret(const Form& f, uint64_t W, uint64_t H) {
    ThreadSettings keep;
    OverlayView v;
    v.focus = f.focus;
    v.feedback_text = f.feedback;
    v.email_text = f.email;
    std::vector<uint32_t> off(W * H, 0), on(W * H, 0);
    draw_settings_overlay(off.data(), off.size(), W, H, 1, v);
    v.caret_on = true;
    draw_settings_overlay(on.data(), on.size(), W, H, 1, v);
    CaretBox b;
    for (uint64_t i = 0; i < on.size(); ++i) {
        if (on[i] == off[i]) continue;
        const auto x = static_cast<int64_t>(i % W), y = static_cast<int64_t>(i / W);
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
    }
    return b;
}

// The composition window stands where the focused field's drawn text ends: the caret is drawn
// 3 units after that end, over the last shown line (the feedback text, whose window goes to the
// line's top) or the field's middle (the e-mail address).
TEST_F(Ime, ImeWindowAtTheDrawnEndOfTheText) {
    const std::string capitals = "PLEASE ADD A METRIC ALTIMETER MODE AND HECTOPASCAL SETTING FOR EUROPEAN FLIGHTS WITH QNH";
    const std::string w_line(60, 'W');
    const Form forms[] = {
        text("ab"),
        text("你好"),
        text(capitals),
        text(std::string(80, 'W')),
        text(w_line + "\n" + w_line + "\n" + w_line + "\n" + w_line),
        text("a\nb\nc\nd"),
        text("ab\n"),
        email("me@example.com"),
        email(std::string(48, 'm') + "@mm.com"),
        email(std::string(60, 'W')),
    };
    for (const auto& [W, H] : {std::pair<uint32_t, uint32_t>{1600, 900}, {3840, 2160}}) {
        const double s = overlay_scale(H);
        for (const Form& f : forms) {
            SCOPED_TRACE(testing::Message() << W << "x" << H << " " << brief(f.focus == 1 ? f.feedback : f.email));
            const CaretBox caret = drawn_caret(f, W, H);
            const std::optional<ImePoint> at = ime_window_position(ui_of(f), W, H);
            ASSERT_TRUE(at.has_value());
            ASSERT_GE(caret.x1, caret.x0);
            EXPECT_NEAR(at->x + 3 * s, static_cast<double>(caret.x0), 1.5);
            const double caret_y = f.focus == 1 ? static_cast<double>(caret.y0) : (caret.y0 + caret.y1 + 1) / 2.0;
            EXPECT_NEAR(at->y, caret_y, 1.5);
        }
    }
}

TEST_F(Ime, ImeWindowAtTheStartOfAnEmptyField) {
    // At 1600 x 900 (s = 5/6): the feedback field at (456, 344), the e-mail field at (456, 434)
    // 40 high; the text starts 14 units in.
    struct Case {
        const char* name;
        Form form;
        std::optional<ImePoint> at;
    };
    const Case cases[] = {
        {"empty feedback text", {}, ImePoint{467, 354}},
        {"empty e-mail", email(""), ImePoint{467, 454}},
        {"overlay closed", closed(), std::nullopt},
        {"no focus", unfocused(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ime_window_position(ui_of(c.form), 1600, 900), c.at) << c.name;
    }
    EXPECT_EQ(ime_window_position(ui_of({}), 0, 900), std::nullopt);
    EXPECT_EQ(ime_window_position(ui_of({}), 1600, 0), std::nullopt);
}

}  // namespace
}  // namespace zarv
