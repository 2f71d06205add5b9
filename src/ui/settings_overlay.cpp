/*
 * Paints the settings panel, the corner icons and the bottom-right button back to front into a
 * frame supersampled k times, so the order of the fills decides what covers what. Rectangles
 * arrive in window pixels from the layout functions and are multiplied by k; offsets inside the
 * panel are design units multiplied by u, the frame pixels per unit. The three public drawing
 * functions set this thread's RENDER_BAND before their first fill, and the caret's clipping reads
 * it. The view is only read, and the same view can be turned into a text for comparing two
 * pictures, so a value newly drawn from it has to enter that text too.
 */
#include "ui/settings_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/angles.h"
#include "render/raster.h"
#include "render/text.h"
#include "ui/widgets.h"

namespace zarv {
namespace {

// Colours are 0xRRGGBB with the top byte zero; opacity is a separate argument of the fill calls,
// from 0 to 1.
constexpr uint32_t TEXT = 0xEDEAE3;
constexpr uint32_t TEXT_DIM = 0xA8A49B;
constexpr uint32_t TEXT_FAINT = 0x7A776F;
// Written by store_block without blending, so a caret pixel holds exactly this value.
constexpr uint32_t CARET = 0xD2D2CE;

// Everything here is drawn on one thread over the whole frame.
void whole_frame_band(uint64_t height) { RENDER_BAND = {0, saturate_i32(static_cast<double>(height))}; }

// Converts before multiplying, so a large rectangle cannot wrap around in 64-bit integers. A whole
// x times a whole k stays whole: x = 101 at k = 2 starts at frame column 202, which is why field
// faces begin and end on pixel borders.
RectF times(const UiRect& r, uint64_t k) {
    const auto K = static_cast<double>(k);
    return {K * static_cast<double>(r.x), K * static_cast<double>(r.y), K * static_cast<double>(r.w),
            K * static_cast<double>(r.h)};
}

// A caret: a solid block stored over columns [x0, x1) and rows [y0, y1), within the clip (which
// lies within the frame) and this thread's band.
void store_block(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x0, double x1, double y0,
                 double y1, const PixelClip& clip, uint32_t colour) {
    // Counts only the rows the buffer holds in full: len 1000 and width 300 give 3 rows even when
    // height says 5. A zero width gives no rows instead of a division by zero.
    const uint64_t rows = width == 0 ? 0 : std::min(height, len / width);
    // Both edges are rounded and the right one is left out, so 10.4 to 13.6 becomes columns 10 to
    // 13. The lower bound is the largest of its limits and the upper bound the smallest, which
    // leaves an empty range when they do not overlap.
    const int64_t c0 = std::max<int64_t>({saturate_i32(std::round(x0)), clip.x0, 0});
    // The width is capped at 2^31 while still unsigned; a huge value cast first could turn
    // negative and win the minimum.
    const int64_t c1 = std::min<int64_t>({saturate_i32(std::round(x1)), clip.x1,
                                          static_cast<int64_t>(std::min<uint64_t>(width, 1ull << 31))});
    // The same for rows, with the thread's band as a further limit. With a stale band from other
    // work the caret would be cut or missing, hence the call to whole_frame_band at the start of
    // each public drawing function.
    const int64_t r0 = std::max<int64_t>({saturate_i32(std::round(y0)), clip.y0, RENDER_BAND.y0, 0});
    const int64_t r1 = std::min<int64_t>({saturate_i32(std::round(y1)), clip.y1, RENDER_BAND.y1,
                                          static_cast<int64_t>(std::min<uint64_t>(rows, 1ull << 31))});
    for (int64_t r = r0; r < r1; ++r) {
        // r is at least 0 here because r0 is, so the cast is exact and the row's offset is
        // computed in 64 bits.
        uint32_t* row = pixels + static_cast<uint64_t>(r) * width;
        for (int64_t c = c0; c < c1; ++c) row[c] = colour;
    }
}

// A field's face (its frame lies outside it; its corners are whole frame pixels): its text and
// caret never reach past it, whatever is typed.
PixelClip field_clip(const RectF& face) {
    // Rounds as store_block does, so a caret edge and a clip edge at the same coordinate land on
    // the same column.
    const auto at = [](double v) { return int64_t{saturate_i32(std::round(v))}; };
    return {at(face.x), at(face.y), at(face.x + face.w), at(face.y + face.h)};
}

// The two boxes that group the feedback form and the update section.
void section_box(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double X, double Y, double PW,
                 double top, double h, double u) {
    // The rim is not stroked: this fill is the whole box in the rim's colour, and the next covers
    // all but one unit of it on each side. Inset, size and radius change together (14 to 15, PW -
    // 28 to PW - 30, 16 to 15), which keeps the rim even around the corners.
    fill_rounded_rect(pixels, len, width, height, X + 14 * u, Y + top * u, PW - 28 * u, h * u, 16 * u, 0x2E2E33,
                      0x2E2E33, 1.0);
    fill_rounded_rect(pixels, len, width, height, X + 15 * u, Y + (top + 1) * u, PW - 30 * u, (h - 2) * u, 15 * u,
                      0x212125, 0x1E1E22, 1.0);
}

// A segment of a choice: the selected one amber (with the hover shine of its id), the others dark.
void segment(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& r, double u,
             std::string_view label, bool selected, uint8_t id, const OverlayView& v, const WidgetFx& fx) {
    if (selected) {
        // A value below 0 means no shine to draw_accent_button. An unselected segment takes the
        // other branch, so it shows none even while the flash carries its id.
        const double flash = v.flash_widget == id ? v.flash_value : -1.0;
        draw_accent_button(pixels, len, width, height, r, u, label, true, flash, fx.hover, fx.press);
    } else {
        draw_secondary_button(pixels, len, width, height, r, u, label, true, fx.hover, fx.press);
    }
}

void close_button(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& r, double u,
                  const WidgetFx& fx) {
    // dy carries the cross and its halo down together, by 2 units at full press, while the
    // rectangle itself stays where the layout put it.
    const double p = fx.press, h = fx.hover, dy = 2 * u * p;
    // Below this amount the halo's opacity would be under 0.001, so the fill is skipped. It comes
    // before the strokes, which must lie on top; its radius of 0.52 widths reaches slightly past
    // the rectangle.
    if (h > 0.01) {
        fill_circle(pixels, len, width, height, r.x + r.w / 2, r.y + r.h / 2 + dy, 0.52 * r.w, 0xFFFFFF, 0.1 * h);
    }
    const uint32_t c = at_brightness(0xA8A49B, 1 + 0.45 * h - 0.3 * p);
    draw_line(pixels, len, width, height, r.x + 0.3 * r.w, r.y + 0.3 * r.h + dy, r.x + 0.7 * r.w,
              r.y + 0.7 * r.h + dy, 3 * u, c, 1.0);
    draw_line(pixels, len, width, height, r.x + 0.7 * r.w, r.y + 0.3 * r.h + dy, r.x + 0.3 * r.w,
              r.y + 0.7 * r.h + dy, 3 * u, c, 1.0);
}

// The feedback text: its last three lines, or the placeholder; and the caret at the end.
void feedback_field(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& T, double u,
                    const OverlayView& v) {
    const PixelClip clip = field_clip(T);
    const bool focused = v.focus == 1;
    draw_field_frame(pixels, len, width, height, T, u, focused);
    const double left = T.x + FIELD_TEXT_INSET * u, size = FIELD_TEXT_SIZE * u;
    // These are the values for an empty field: the caret stands at the start of the placeholder,
    // 14 to 16.5 units from the edge, the same 2.5 units wide as behind typed text. The branch
    // with text replaces all three.
    double caret_x0 = left, caret_x1 = T.x + 16.5 * u, centre = T.y + 24 * u;
    if (v.feedback_text.empty()) {
        draw_fitted_text(pixels, len, width, height, left, centre, "例如：高度表针抖动、希望增加某功能…", size,
                         TEXT_FAINT, T.x + T.w - FIELD_TEXT_INSET * u, clip);
    } else {
        const std::vector<std::string> lines = feedback_field_lines(v.feedback_text, T.w, u);
        const size_t rows = feedback_field_rows(T.h, u);
        const size_t first = lines.size() > rows ? lines.size() - rows : 0;
        double end = left;
        for (size_t i = first; i < lines.size(); ++i) {
            centre = T.y + (24 + 30 * static_cast<double>(i - first)) * u;
            // Overwritten for each line, as is centre, so after the loop both belong to the last
            // line, and that is where the caret goes.
            end = left + draw_ui_text(pixels, len, width, height, left, centre, lines[i], size, TEXT, clip);
        }
        // The caret starts 3 units behind the drawn advance, so it does not touch the last
        // character. If that passes the face's edge, the clip cuts it.
        caret_x0 = end + 3 * u;
        caret_x1 = end + 5.5 * u;
    }
    if (focused && v.caret_on) {
        store_block(pixels, len, width, height, caret_x0, caret_x1, centre - 12 * u, centre + 12 * u, clip, CARET);
    }
}

// The e-mail address with its beginning cut off when it is too long, or the hint.
void email_field(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, const RectF& M, double u,
                 const OverlayView& v) {
    const PixelClip clip = field_clip(M);
    const bool focused = v.focus == 2;
    draw_field_frame(pixels, len, width, height, M, u, focused);
    const double left = M.x + FIELD_TEXT_INSET * u, centre = M.y + M.h / 2;
    double caret_x0 = left, caret_x1 = M.x + 16.5 * u;
    if (v.email_text.empty()) {
        draw_fitted_text(pixels, len, width, height, left, centre, EMAIL_HINT, 21 * u, TEXT_FAINT,
                         M.x + M.w - FIELD_TEXT_INSET * u, clip);
    } else {
        // The cut has to use the width and unit of this drawing: it is measured with the advances
        // the text is drawn by, so the end of the address and the caret behind it stay in view.
        const std::string_view shown = email_field_shown(v.email_text, M.w, u);
        const double end =
            left + draw_ui_text(pixels, len, width, height, left, centre, shown, FIELD_TEXT_SIZE * u, TEXT, clip);
        caret_x0 = end + 3 * u;
        caret_x1 = end + 5.5 * u;
    }
    if (focused && v.caret_on) {
        // Caret height follows the field, unlike the feedback field's fixed 24 units: a field 50
        // units high gets one from 11 to 39 units below its top.
        store_block(pixels, len, width, height, caret_x0, caret_x1, M.y + 0.22 * M.h, M.y + 0.78 * M.h, clip, CARET);
    }
}

void update_section(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double X, double Y, double PW,
                    const RectF& button, double u, const OverlayView& v) {
    section_box(pixels, len, width, height, X, Y, PW, 622, 150, u);
    // The line and the bar's caption end where the bar does, short of the button.
    const double bx = X + 28 * u, right = button.x - 12 * u;
    draw_fitted_text(pixels, len, width, height, bx, Y + 656 * u, v.update_line, 24 * u, TEXT, right);
    // Three looks come from two flags: highlight with pulse gives the amber button, highlight
    // alone the active secondary one, and no highlight the inactive one whatever the pulse says.
    if (v.update_highlight && v.update_pulse) {
        const double flash = v.flash_widget == WIDGET_OVERLAY_UPDATE ? v.flash_value : -1.0;
        draw_accent_button(pixels, len, width, height, button, u, v.update_label, true, flash, v.update_fx.hover,
                           v.update_fx.press);
    } else {
        draw_secondary_button(pixels, len, width, height, button, u, v.update_label, v.update_highlight,
                              v.update_fx.hover, v.update_fx.press);
    }
    // The caption decides whether there is a bar at all; without it a progress value draws
    // nothing. An empty caption still counts as present and keeps the bar.
    if (!v.progress_caption) return;
    // 4 units higher than the section's other lines would put it, so that the caption below
    // the bar keeps clear of the switches' row underneath.
    const double by = Y + 684 * u, bar_h = 14 * u;
    // Leaves 28 units at each side of the panel, the button's width and a 12 unit gap. In a narrow
    // panel this can come out negative, which the test before the fill catches.
    const double L = PW - 56 * u - button.w - 12 * u;
    fill_rounded_rect(pixels, len, width, height, bx, by, L, bar_h, 7 * u, 0x2A2A2E, 0x2A2A2E, 1.0);
    // A negative progress leaves the empty track with its caption, and NaN fails the comparison
    // and does the same. For a track of 400 and a height of 14, progress 0 and 0.03 both fill 14,
    // 0.5 fills 200 and 1.2 fills 400.
    if (v.progress >= 0 && L > 0) {
        // A full-radius stub at 0 %, never past the track's end.
        const double fill = std::min(std::max(L * std::min(v.progress, 1.0), bar_h), L);
        fill_rounded_rect(pixels, len, width, height, bx, by, fill, bar_h, 7 * u, 0xF5F5F3, 0x93938E, 1.0);
    }
    draw_fitted_text(pixels, len, width, height, bx, by + bar_h + 14 * u, *v.progress_caption, 19 * u, TEXT_DIM,
                     right);
}

}  // namespace

void draw_settings_overlay(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, uint64_t k,
                           const OverlayView& v) {
    // Has to come before the divisions by k below.
    if (k == 0) k = 1;
    whole_frame_band(height);
    // The layout works in window pixels, so the frame is divided down first and each rectangle
    // multiplied back up by times().
    const SettingsLayout L = settings_layout(width / k, height / k);
    // Depends on the height only: a 1080 pixel window at k = 2 gives u = 2, and one of 540 pixels
    // gives 1.1, because the scale stops at 0.55 instead of falling to 0.5.
    const double u = static_cast<double>(k) * overlay_scale(height / k);
    const RectF panel = times(L.panel, k);
    const double X = panel.x, Y = panel.y, PW = panel.w, PH = panel.h;
    // Every line of text ends by `right`, in frame columns.
    auto text = [&](double x, double y, std::string_view t, double size, uint32_t colour, double right) {
        return draw_fitted_text(pixels, len, width, height, x, y, t, size * u, colour, right);
    };
    // The last argument only matters while the switch is off: it makes the track brighten more
    // under the pointer.
    auto toggle = [&](const UiRect& row, std::string_view label, bool on, const WidgetFx& fx, bool strong) {
        draw_toggle(pixels, len, width, height, times(row, k), u, label, on, fx.hover, fx.press, strong);
    };

    // The shadow sits slightly low: it shows 4 units at the left and right, 3 above and 5 below.
    // The rim and then the face are painted over it, so these three fills must keep their order.
    fill_rounded_rect(pixels, len, width, height, X - 4 * u, Y - 3 * u, PW + 8 * u, PH + 8 * u, 20 * u, 0x000000,
                      0x000000, 0.35);
    // Again a full shape whose middle is covered by the next one, leaving a rim of 2.5 units.
    fill_rounded_rect(pixels, len, width, height, X - 2.5 * u, Y - 2.5 * u, PW + 5 * u, PH + 5 * u, 18.5 * u,
                      0xC4C5C1, 0x6E6F6C, 1.0);
    fill_rounded_rect(pixels, len, width, height, X, Y, PW, PH, 16 * u, 0x1D1D21, 0x161619, 0.99);
    // Too narrow for its rows: the panel keeps only its frame and the close button.
    const RectF close = times(L.close, k);
    if (L.content_fits) text(X + 28 * u, Y + 40 * u, "设置", 34, TEXT, close.x);
    close_button(pixels, len, width, height, close, u, v.close_fx);
    if (!L.content_fits) return;
    // The content's right edge: the panel's inner margin, where the text fields end.
    const RectF field = times(L.feedback_text, k);
    const double R = field.x + field.w;

    section_box(pixels, len, width, height, X, Y, PW, 356, 228, u);
    // The drawn width is kept because the hint starts 14 units after it; when the title is shrunk
    // to fit, the hint moves left with it.
    const double title = text(X + 28 * u, Y + 380 * u, "用户反馈", 23, TEXT, R);
    text(X + 28 * u + title + 14 * u, Y + 380 * u, "问题或建议写这里，可直接打中文", 20, TEXT_DIM, R);
    feedback_field(pixels, len, width, height, times(L.feedback_text, k), u, v);
    email_field(pixels, len, width, height, times(L.email, k), u, v);
    // While a submission runs, the label changes and the button is drawn disabled, a state in
    // which flash, hover and press have no effect.
    draw_accent_button(pixels, len, width, height, times(L.submit, k), u, v.busy ? "提交中" : "提交反馈", !v.busy,
                       v.flash_widget == WIDGET_SUBMIT ? v.flash_value : -1.0, v.submit_fx.hover, v.submit_fx.press);
    // Its middle at 604 units lies in the gap between the two boxes, the first ending at 356 + 228
    // = 584 and the second starting at 622. Moving either box means moving this line.
    if (v.feedback_status) {
        text(X + 28 * u, Y + 604 * u, v.feedback_status->text, 22, v.feedback_status->is_error ? 0xFF8A7A : 0x7DDB8A,
             R);
    }

    update_section(pixels, len, width, height, X, Y, PW, times(L.update_button, k), u, v);

    toggle(L.fullscreen, "全屏", v.fullscreen, v.fullscreen_fx, true);
    toggle(L.topmost, "窗口置顶", v.topmost, v.topmost_fx, true);

    // The choices' names end short of their first segment.
    const double names_end = times(L.engine[0], k).x - 8 * u;
    text(X + 28 * u, Y + 808 * u, "发动机布局", 24, TEXT, names_end);
    const char* engines[3] = {"自动", "单发", "双发"};
    // Relies on three matching orders: the labels, L.engine and the consecutive ids from
    // WIDGET_ENGINE_AUTO. Index 2 is the twin segment with id 9. An engine_mode above 2 selects
    // none of them.
    for (uint8_t i = 0; i < 3; ++i) {
        segment(pixels, len, width, height, times(L.engine[i], k), u, engines[i], v.engine_mode == i,
                static_cast<uint8_t>(WIDGET_ENGINE_AUTO + i), v, v.engine_fx[i]);
    }
    text(X + 28 * u, Y + 856 * u, "导航布局", 24, TEXT, names_end);
    // One flag drives both segments, so exactly one of the two is amber.
    segment(pixels, len, width, height, times(L.nav[0], k), u, "HSI", v.nav_hsi, WIDGET_NAV_HSI, v, v.nav_fx[0]);
    segment(pixels, len, width, height, times(L.nav[1], k), u, "经典", !v.nav_hsi, WIDGET_NAV_CLASSIC, v, v.nav_fx[1]);

    toggle(L.preview, "预览动画", v.preview, v.preview_fx, false);

    // Must get the same Y, PH and u as the rows above, since it measures the room left beneath
    // them. No result means these lines are left out and the panel ends with the preview switch.
    const std::optional<std::array<double, 4>> lines = information_lines(Y, PH, u);
    if (!lines) return;
    const std::array<double, 4>& at = *lines;
    text(X + 28 * u, at[0], "飞行八联表兼容活塞、涡桨、喷气等机型；", 23, TEXT, R);
    text(X + 28 * u, at[1], "发动机仪表按活塞式飞机设计，涡桨/喷气机型不适用", 23, TEXT, R);
    text(X + 28 * u, at[2], "支持 MSFS / X-Plane 自动连接", 19, TEXT_DIM, R);
    text(X + 28 * u, at[3], "Esc 关闭设置 · F11 全屏 · F2 设置", 19, TEXT_FAINT, R);
}

// Works out the four centre lines from the panel's foot upwards, then checks them against the rows
// above. With Y = 0 and u = 1, a panel of 1066 or more keeps the designed places, and one below
// 1040.5 gets no lines.
std::optional<std::array<double, 4>> information_lines(double Y, double PH, double u) {
    const double B = Y + PH;
    // The gaps are 34, 36 and 32 units, 102 in all; the fractions in the last return repeat these
    // sums and have to change with them.
    const std::array<double, 4> at = {B - 128 * u, B - 94 * u, B - 58 * u, B - 26 * u};
    // The panel is cut to the window's height (16 pixels short of it, whatever the scale), so
    // in most windows it is shorter than its design; the lines then close up beneath the preview
    // switch instead of running into it, as long as they keep three quarters of their spacing.
    // A panel shorter still has no room for them at all.
    const double first = Y + 938 * u, span = at[3] - first;
    if (at[0] >= first) return at;
    // Also catches a negative span, where the foot lies above the place of the first line.
    if (span < 0.75 * 102 * u) return std::nullopt;
    // The last line keeps its distance from the foot and the others share out the span in the
    // designed proportions. For PH = 1050, Y = 0 and u = 1 the span is 86 and the lines fall at
    // 938, about 966.7, about 997.0 and 1024.
    return std::array<double, 4>{first, first + span * 34 / 102, first + span * 70 / 102, at[3]};
}

void draw_update_button(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, uint64_t k,
                        std::string_view label, bool highlighted, double hover, double press) {
    if (k == 0) k = 1;
    whole_frame_band(height);
    // The radius and text size below are taken from this pressed rectangle, so at full press they
    // shrink by 7 % along with the height.
    const RectF r = pressed_rect(times(update_button_rect(width / k, height / k), k), press);
    const double radius = 0.28 * r.h;
    uint32_t colour = 0;
    double size = 0;
    if (highlighted) {
        const double b = 1 + 0.06 * hover - 0.18 * press;
        fill_rounded_rect(pixels, len, width, height, r.x, r.y, r.w, r.h, radius, at_brightness(0xFFB000, b),
                          at_brightness(0xE08A00, b), 1.0);
        colour = 0x1A1206;
        size = 0.52 * r.h;
    } else {
        // Brightness is a factor on each channel, so the dark face needs a far larger hover share
        // than the amber one (0.45 against 0.06) to show a visible change.
        const double b = 1 + 0.45 * hover - 0.2 * press;
        fill_rounded_rect(pixels, len, width, height, r.x, r.y, r.w, r.h, radius, at_brightness(0x1C1E22, b),
                          at_brightness(0x141518, b), 0.92);
        colour = at_brightness(0x8A8F98, 1 + 0.35 * hover - 0.15 * press);
        size = 0.48 * r.h;
    }
    draw_gauge_text(pixels, len, width, height, r.x + r.w / 2, r.y + r.h / 2, label, size, 0.0, colour, true);
}

void draw_corner_icons(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, uint64_t k,
                       bool fullscreen, const WidgetFx& settings_icon, const WidgetFx& fullscreen_icon) {
    if (k == 0) k = 1;
    whole_frame_band(height);
    const uint64_t W = width / k, H = height / k;
    struct Icon {
        UiRect rect;
        WidgetFx fx;
        bool gear;
    };
    for (const Icon& icon : {Icon{gear_icon_rect(W, H), settings_icon, true},
                             Icon{fullscreen_icon_rect(W, H), fullscreen_icon, false}}) {
        const double h = icon.fx.hover, p = icon.fx.press;
        const RectF r = pressed_rect(times(icon.rect, k), p);
        // Used for the face and again for the gear's hub, so the hub keeps pace with the face and
        // looks like a hole through the gear.
        const double back = 1 + 0.55 * h - 0.2 * p;
        fill_rounded_rect(pixels, len, width, height, r.x, r.y, r.w, r.h, 0.24 * r.h, at_brightness(0x1C1E22, back),
                          at_brightness(0x121316, back), 0.88);
        const uint32_t symbol = at_brightness(0xD8D2C0, 1 + 0.12 * h - 0.15 * p);
        const double E = r.w, Q = r.x + r.w / 2, P = r.y + r.h / 2;
        if (icon.gear) {
            for (int i = 0; i < 8; ++i) {
                // Counted clockwise from straight up, as y grows downwards: i = 0 points up and i
                // = 2 to the right.
                const double a = i * 45.0 * DEG;
                const double sa = std::sin(a), ca = std::cos(a);
                draw_line(pixels, len, width, height, Q + 0.2 * E * sa, P - 0.2 * E * ca, Q + 0.32 * E * sa,
                          P - 0.32 * E * ca, 0.11 * E, symbol, 1.0);
            }
            // Covers the inner ends of the teeth, which start at 0.2 E, and leaves them showing
            // from 0.24 E to 0.32 E. The hub has to be painted last.
            fill_circle(pixels, len, width, height, Q, P, 0.24 * E, symbol, 1.0);
            fill_circle(pixels, len, width, height, Q, P, 0.11 * E, at_brightness(0x141518, back), 1.0);
        } else {
            // Four corner brackets, drawn closer in while fullscreen.
            const double d = fullscreen ? 0.10 * E : 0.26 * E, arm = 0.16 * E;
            // A floor in frame pixels that keeps the strokes of a small icon visible: at E = 30
            // the share would be 1.35, so 1.6 is used.
            const double lw = std::max(0.045 * E, 1.6);
            for (const double sx : {-1.0, 1.0}) {
                for (const double sy : {-1.0, 1.0}) {
                    // The signs pick the quadrant, and both arms run from this corner back towards
                    // the middle. In a window the corner is 0.26 E out and the arms end 0.10 E
                    // from the axes.
                    const double cx = Q + sx * d, cy = P + sy * d;
                    draw_line(pixels, len, width, height, cx, cy, cx - sx * arm, cy, lw, symbol, 1.0);
                    draw_line(pixels, len, width, height, cx, cy, cx, cy - sy * arm, lw, symbol, 1.0);
                }
            }
        }
    }
}

// Each text is written as its length, a colon, the bytes and a bar, so "ab" followed by an empty
// text gives 2:ab|0:| while "a" followed by "b" gives 1:a|1:b|. The result is meant for comparison
// only. A member drawn but not added here would change without the text changing.
std::string overlay_key_text(const OverlayView& v) {
    std::string out;
    auto field = [&out](std::string_view s) {
        // Lengths first, so no text can pass for a neighbouring field.
        out += std::to_string(s.size());
        out += ':';
        out += s;
        out += '|';
    };
    auto number = [&](double d) {
        char buf[40];
        // 17 significant digits tell any two different finite doubles apart, and the longest such
        // number fits the buffer with room to spare.
        std::snprintf(buf, sizeof buf, "%.17g", d);
        field(buf);
    };
    auto flag = [&](bool b) { field(b ? "1" : "0"); };
    field(v.update_line);
    field(v.update_label);
    flag(v.update_highlight);
    flag(v.update_pulse);
    // Written apart from the text, because an absent caption hides the bar while an empty one does
    // not.
    flag(v.progress_caption.has_value());
    field(v.progress_caption.value_or(""));
    number(v.progress);
    field(v.feedback_text);
    field(v.email_text);
    flag(v.feedback_status.has_value());
    field(v.feedback_status ? v.feedback_status->text : "");
    flag(v.feedback_status && v.feedback_status->is_error);
    flag(v.busy);
    field(std::to_string(v.focus));
    flag(v.caret_on);
    flag(v.fullscreen);
    flag(v.topmost);
    flag(v.preview);
    field(std::to_string(v.engine_mode));
    flag(v.nav_hsi);
    // The shine moves on after a widget's hover amount has settled, so it counts in full; it
    // shows only on the amber buttons and segments.
    const uint8_t f = v.flash_widget;
    const bool shines = f == WIDGET_OVERLAY_UPDATE || f == WIDGET_SUBMIT || f == WIDGET_ENGINE_AUTO ||
                        f == WIDGET_ENGINE_SINGLE || f == WIDGET_ENGINE_TWIN || f == WIDGET_NAV_HSI ||
                        f == WIDGET_NAV_CLASSIC;
    // For other widgets a dash takes the id's place and the value is left out, so a flash that is
    // not drawn does not alter the text.
    field(shines ? std::to_string(f) : "-");
    if (shines) number(v.flash_value);
    auto sixteenths = [](double a) {
        // NaN is replaced before the clamp, which would let it through, and the clamp keeps the
        // product small enough for the integer cast to be defined. Truncation gives 8 for 0.5, 15
        // for 0.99 and 16 only for a full 1.
        const double q = std::trunc(16 * std::clamp(std::isnan(a) ? 0.0 : a, -1e6, 1e6));
        return std::to_string(static_cast<int64_t>(q));
    };
    const WidgetFx* pairs[] = {&v.close_fx,     &v.submit_fx,    &v.update_fx,    &v.fullscreen_fx,
                               &v.topmost_fx,   &v.engine_fx[0], &v.engine_fx[1], &v.engine_fx[2],
                               &v.nav_fx[0],    &v.nav_fx[1],    &v.preview_fx};
    // These pairs need no length in front: they hold only whole numbers, with a dot inside a pair
    // and a comma between pairs. Hover 0.5 without press is written 8.0.
    for (size_t i = 0; i < std::size(pairs); ++i) {
        if (i) out += ',';
        out += sixteenths(pairs[i]->hover) + "." + sixteenths(pairs[i]->press);
    }
    return out;
}

}  // namespace zarv
