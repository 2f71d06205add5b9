#include "ime/ime.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/utf8.h"
#include "render/raster.h"
#include "ui/settings_layout.h"

namespace zarv {
namespace {

struct TypedCharQueue {
    std::mutex lock;
    std::vector<uint16_t> units;
};

TypedCharQueue& typed_char_queue() {
    static TypedCharQueue queue;
    return queue;
}

std::atomic<bool>& composing_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void append_units(std::vector<uint16_t>& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<uint16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Each character of text that may not be well-formed; a bad byte counts as one U+FFFD.
template <typename F>
void for_each_char(std::string_view text, F&& f) {
    size_t pos = 0;
    while (pos < text.size()) {
        const auto c = decode_utf8_at(text, pos);
        if (!c) ++pos;
        if (!f(c ? *c : char32_t{0xFFFD})) return;
    }
}

void pop_last_char(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

// C0 and C1 control characters: never part of a field's text (a line feed is let in by the
// callers where it belongs).
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool field_focused(const UiState& ui) { return ui.focus == 1 || ui.focus == 2; }

struct Target {
    std::string& text;
    size_t limit;
    bool multi_line;
};

Target focused_target(UiState& ui) {
    if (ui.focus == 1) return {ui.feedback_text, FEEDBACK_TEXT_LIMIT, true};
    return {ui.email_text, EMAIL_TEXT_LIMIT, false};
}

void paste(Target t, std::string_view clip) {
    size_t count = char_count(t.text);
    for_each_char(clip, [&](char32_t c) {
        if (count >= t.limit) return false;
        if (c == U'\n' ? !t.multi_line : is_control(c)) return true;
        append_utf8(t.text, c);
        ++count;
        return true;
    });
}

void type_char(UiState& ui, char32_t c) {
    Target t = focused_target(ui);
    switch (c) {
        case 0x01: t.text.clear(); return;  // Ctrl+A as a character
        case 0x08: pop_last_char(t.text); return;
        case 0x09: ui.focus = ui.focus == 1 ? 2 : 1; return;
        case 0x0A:
        case 0x0D:
            if (!t.multi_line) {
                ui.submit_requested = true;
            } else if (char_count(t.text) < t.limit) {
                t.text += '\n';
            }
            return;
        default: break;
    }
    if (is_control(c)) return;
    if (char_count(t.text) < t.limit) append_utf8(t.text, c);
}

}  // namespace

void queue_typed_unit(uint16_t unit) {
    TypedCharQueue& q = typed_char_queue();
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.units.size() < TYPED_QUEUE_LIMIT) q.units.push_back(unit);
}

void queue_typed_utf8(std::string_view utf8) {
    for (uint16_t u : encode_utf16(utf8)) queue_typed_unit(u);
}

std::vector<uint16_t> take_typed_units() {
    TypedCharQueue& q = typed_char_queue();
    std::vector<uint16_t> out;
    std::lock_guard<std::mutex> hold(q.lock);
    out.swap(q.units);
    return out;
}

void set_ime_composing(bool on) { composing_flag().store(on, std::memory_order_relaxed); }
bool ime_composing() { return composing_flag().load(std::memory_order_relaxed); }

std::u32string decode_utf16(std::span<const uint16_t> units, LoneSurrogate lone) {
    std::u32string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            out.push_back(static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            if (lone == LoneSurrogate::Replace) out.push_back(0xFFFD);
        } else {
            out.push_back(static_cast<char32_t>(u));
        }
    }
    return out;
}

std::vector<uint16_t> encode_utf16(std::string_view utf8) {
    std::vector<uint16_t> out;
    out.reserve(utf8.size());
    for_each_char(utf8, [&](char32_t c) {
        append_units(out, c);
        return true;
    });
    return out;
}

std::string clipboard_text_from_utf16(std::span<const uint16_t> units) {
    units = units.first(std::min(units.size(), CLIPBOARD_UNIT_LIMIT));
    const auto zero = std::find(units.begin(), units.end(), uint16_t{0});
    std::string out;
    for (char32_t c : decode_utf16(units.first(static_cast<size_t>(zero - units.begin())),
                                   LoneSurrogate::Replace)) {
        append_utf8(out, c);
    }
    return out;
}

size_t char_count(std::string_view utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char b) {
        return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    }));
}

void editing_keys_pass(UiState& ui, const KeyState& keys, bool composing,
                       const std::function<std::optional<std::string>()>& clipboard) {
    if (!ui.panel_open || composing || !field_focused(ui)) return;
    const bool ctrl = keys.ctrl_chord_down();
    for (Key k : keys.keys_pressed(KeyRepeat::Yes)) {
        Target t = focused_target(ui);
        if (k == Key::Delete || (k == Key::A && ctrl)) {
            t.text.clear();
        } else if (k == Key::V && ctrl && clipboard) {
            if (const std::optional<std::string> clip = clipboard()) paste(t, *clip);
        }
    }
}

void typed_chars_pass(UiState& ui, std::span<const uint16_t> units, bool composing) {
    ui.submit_requested = false;
    if (!ui.panel_open || composing || !field_focused(ui)) return;
    for (char32_t c : decode_utf16(units, LoneSurrogate::Drop)) type_char(ui, c);
}

std::optional<ImePoint> ime_window_position(const UiState& ui, uint32_t W, uint32_t H) {
    if (!ui.panel_open || !field_focused(ui) || W == 0 || H == 0) return std::nullopt;
    const double s = overlay_scale(H);
    const SettingsLayout layout = settings_layout(W, H);
    const UiRect& box = ui.focus == 1 ? layout.feedback_text : layout.email;
    const double w = static_cast<double>(box.w), left = static_cast<double>(box.x) + FIELD_TEXT_INSET * s;
    // The end of the text as the field draws it, laid out the same way in window pixels.
    double x, y;
    if (ui.focus == 1) {
        const std::vector<std::string> lines = feedback_field_lines(ui.feedback_text, w, s);
        const size_t n = std::min(lines.size(), feedback_field_rows(static_cast<double>(box.h), s));
        x = left + field_text_advance(lines.back(), s);
        y = static_cast<double>(box.y) + s * (12.0 + 30.0 * static_cast<double>(n - 1));
    } else {
        x = left + field_text_advance(email_field_shown(ui.email_text, w, s), s);
        y = static_cast<double>(box.y) + static_cast<double>(box.h) / 2.0;
    }
    // One character wider than a tiny window's field is cut at the field's edge, and so is the
    // place after it.
    x = std::min(x, static_cast<double>(box.x) + w);
    return ImePoint{saturate_i32(x), saturate_i32(y)};
}

}  // namespace zarv
