#include "ui/settings_layout.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "render/text.h"

namespace zarv {
namespace {

uint64_t sub_sat(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// n x s truncated to a whole window pixel.
uint64_t scaled(double n, double s) {
    const double v = n * s;
    return v > 0.0 ? static_cast<uint64_t>(v) : 0;
}

// One character of the text at pos: the code point, or the raw byte of a malformed sequence
// (counted like any character above U+007F), so no input is lost or read past.
char32_t next_char(std::string_view text, size_t& pos, size_t& len) {
    const size_t start = pos;
    if (const auto c = decode_utf8_at(text, pos)) {
        len = pos - start;
        return *c;
    }
    pos = start + 1;
    len = 1;
    return 0xFFFD;
}

}  // namespace

double overlay_scale(uint64_t window_h) {
    return std::clamp(static_cast<double>(window_h) / 1080.0, 0.55, 2.0);
}

double corner_scale(uint64_t window_h) {
    return std::clamp(static_cast<double>(window_h) / 1080.0, 0.55, 2.2);
}

SettingsLayout settings_layout(uint64_t W, uint64_t H) {
    const double s = overlay_scale(H);
    auto f = [s](double n) { return scaled(n, s); };
    SettingsLayout L;
    const uint64_t pw = std::min(f(880), sub_sat(W, 16));
    const uint64_t ph = std::min(f(1088), sub_sat(H, 16));
    const uint64_t px = (W - pw) >> 1;
    const uint64_t py = (H - ph) >> 1;
    L.panel = {px, py, pw, ph};
    const uint64_t m = f(28);
    const uint64_t cx = px + m;
    const uint64_t cw = sub_sat(pw, 2 * m);
    const uint64_t bx = sub_sat(px + pw, m + f(150));
    {
        // Kept inside the panel, which only matters once the panel is narrower than its margins.
        const uint64_t x = std::max(px, sub_sat(px + pw, m + f(36)));
        const uint64_t y = std::min(py + f(16), py + ph);
        L.close = {x, y, std::min(f(36), px + pw - x), std::min(f(36), py + ph - y)};
    }
    L.content_fits = cw >= f(170);
    if (!L.content_fits) {
        // Too narrow for the rows: every row is an empty rectangle at the content's corner, so
        // nothing is drawn there and nothing can be hit.
        const UiRect none{px, py, 0, 0};
        L.feedback_text = L.email = L.submit = L.update_button = none;
        L.fullscreen = L.topmost = L.preview = none;
        L.engine.fill(none);
        L.nav.fill(none);
        return L;
    }
    const uint64_t half = sub_sat(pw >> 1, m);
    const uint64_t q3 = (cw - f(170)) / 3;
    const uint64_t q2 = (cw - f(170)) >> 1;
    L.feedback_text = {cx, py + f(404), cw, f(96)};
    L.email = {cx, py + f(512), sub_sat(cw, f(150) + f(12)), f(48)};
    L.submit = {bx, py + f(512), f(150), f(48)};
    L.update_button = {bx, py + f(632), f(150), f(48)};
    L.fullscreen = {cx, py + f(724), half, f(40)};
    L.topmost = {px + (pw >> 1), py + f(724), half, f(40)};
    for (uint64_t i = 0; i < 3; ++i) L.engine[i] = {cx + f(170) + i * q3, py + f(788), sub_sat(q3, 6), f(40)};
    for (uint64_t i = 0; i < 2; ++i) L.nav[i] = {cx + f(170) + i * q2, py + f(836), sub_sat(q2, 6), f(40)};
    L.preview = {cx, py + f(884), half, f(40)};
    return L;
}

UiRect update_button_rect(uint64_t W, uint64_t H) {
    const double s2 = corner_scale(H);
    const uint64_t bw = scaled(168, s2);
    const uint64_t bh = scaled(36, s2);
    const uint64_t g = scaled(10, s2);
    return {sub_sat(W, bw + g), sub_sat(H, g + bh), bw, bh};
}

UiRect gear_icon_rect(uint64_t W, uint64_t H) {
    const double s2 = corner_scale(H);
    const uint64_t g = scaled(44, s2);
    const uint64_t m = scaled(10, s2);
    return {sub_sat(W, 2 * (g + m)), m, g, g};
}

UiRect fullscreen_icon_rect(uint64_t W, uint64_t H) {
    const double s2 = corner_scale(H);
    const uint64_t g = scaled(44, s2);
    const uint64_t m = scaled(10, s2);
    return {sub_sat(W, g + m), m, g, g};
}

bool rect_contains(const UiRect& r, float px, float py) {
    const float x = static_cast<float>(r.x);
    const float y = static_cast<float>(r.y);
    const float w = static_cast<float>(r.w);
    const float h = static_cast<float>(r.h);
    return x <= px && px < x + w && y <= py && py < y + h;
}

double estimated_char_width(char32_t c, double size) {
    if (c == U' ') return 0.35 * size;
    if (c > 0x7F) return 1.0 * size;
    return 0.55 * size;
}

namespace {

double text_width(std::string_view utf8, double size, CharWidth char_width) {
    double w = 0.0;
    size_t pos = 0, len = 0;
    while (pos < utf8.size()) w += char_width(next_char(utf8, pos, len), size);
    return w;
}

}  // namespace

double estimated_text_width(std::string_view utf8, double size) {
    return text_width(utf8, size, estimated_char_width);
}

std::string_view text_tail_fitting(std::string_view utf8, double max_width, double size, CharWidth char_width) {
    size_t count = 0;
    for (size_t pos = 0, len = 0; pos < utf8.size(); ++count) next_char(utf8, pos, len);
    // Measured afresh after every cut (the texts are short), as a sum would drift.
    while (count >= 2 && text_width(utf8, size, char_width) > max_width) {
        size_t pos = 0, len = 0;
        next_char(utf8, pos, len);
        utf8.remove_prefix(pos);
        --count;
    }
    return utf8;
}

std::vector<std::string> wrap_text_lines(std::string_view utf8, double max_width, double size,
                                         CharWidth char_width) {
    std::vector<std::string> lines;
    std::string line;
    double width = 0.0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        size_t len = 0;
        const char32_t c = next_char(utf8, pos, len);
        if (c == U'\n') {
            lines.push_back(std::move(line));
            line.clear();
            width = 0.0;
            continue;
        }
        const double cw = char_width(c, size);
        if (!line.empty() && max_width < width + cw) {
            lines.push_back(std::move(line));
            line.clear();
            width = 0.0;
        }
        line.append(utf8.substr(start, len));
        width += cw;
    }
    lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> feedback_field_lines(std::string_view text, double field_w, double u) {
    return wrap_text_lines(text, field_w - 2 * FIELD_TEXT_INSET * u, FIELD_TEXT_SIZE * u, ui_char_advance);
}

size_t feedback_field_rows(double field_h, double u) {
    // In design units, so that the window's pixels and the frame's give the same count. Beyond
    // the font's reach, 3 units stand for a glyph bitmap rounded up to whole pixels and the
    // spread of its samples onto the next row: 1.5 frame pixels even at the smallest unit.
    const TextReach reach = ui_text_reach(FIELD_TEXT_SIZE);
    constexpr double ROUNDING = 3.0;
    const double h = u > 0 ? field_h / u : 0.0;
    size_t rows = 1;
    while (rows < 3) {
        const double middle = 24.0 + 30.0 * static_cast<double>(rows);
        if (middle - reach.above - ROUNDING < 0 || middle + reach.below + ROUNDING > h) break;
        ++rows;
    }
    return rows;
}

std::string_view email_field_shown(std::string_view text, double field_w, double u) {
    return text_tail_fitting(text, field_w - 40.0 * u, FIELD_TEXT_SIZE * u, ui_char_advance);
}

double field_text_advance(std::string_view text, double u) {
    return text_width(text, FIELD_TEXT_SIZE * u, ui_char_advance);
}

}  // namespace zarv
