#include "main/update_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/utf8.h"
#include "render/raster.h"
#include "render/text.h"
#include "update/update_check.h"
#include "web/requests.h"

namespace zarv {
namespace {

constexpr uint32_t BADGE_FILL = 0x101114;
constexpr uint32_t BADGE_TEXT = 0xFFC857;

std::string version_text(std::string_view version) { return shown_outside_text(version, SHOWN_VERSION_CHARS); }

std::string one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

double megabytes(uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// Rounded to the nearest integer, halves away from zero, as a pixel bound of at least 0.
uint64_t round_bound(double v) {
    if (!(v > 0.0)) return 0;
    return static_cast<uint64_t>(std::llround(v));
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

}  // namespace

std::string shown_outside_text(std::string_view raw, size_t max_chars) {
    const std::string text = decode_utf8_lossy(raw);
    std::string out;
    size_t pos = 0, n = 0;
    while (pos < text.size() && n < max_chars) {
        const size_t start = pos;
        const std::optional<char32_t> c = decode_utf8_at(text, pos);
        if (!c) {  // cannot happen after the lossy decode; step over the byte all the same
            ++pos;
            continue;
        }
        if (is_control(*c))
            out.push_back(' ');
        else
            out.append(text, start, pos - start);
        ++n;
    }
    return out;
}

uint64_t download_percent(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(done) * 100 / total);
}

void update_notice_pass(UpdateUi& ui, const UpdateSnapshot& copy, std::chrono::steady_clock::time_point now) {
    if (!(copy.state == ui.previous) || copy.checks_finished != ui.checks_seen) {
        if (std::holds_alternative<update::UpToDate>(copy.state)) ui.toast = UpdateToast{UPDATE_TOAST_UP_TO_DATE, now};
        if (std::holds_alternative<update::Failed>(copy.state)) ui.toast = UpdateToast{UPDATE_TOAST_FAIL, now};
        ui.previous = copy.state;
        ui.checks_seen = copy.checks_finished;
    }
    if (ui.toast && now >= ui.toast->at &&
        std::chrono::duration_cast<std::chrono::seconds>(now - ui.toast->at) >= UPDATE_TOAST_TIME)
        ui.toast.reset();
}

bool update_requested(const UpdateRequestInput& in) {
    if (in.overlay_open) return in.overlay_button_click;
    return in.u_pressed || (in.press_edge && in.pointer_over_button && in.button_shown);
}

UpdateAction update_action(const UpdateState& copy, bool install_running) {
    if (std::holds_alternative<update::Idle>(copy) || std::holds_alternative<update::UpToDate>(copy) ||
        std::holds_alternative<update::Failed>(copy))
        return UpdateAction::Check;
    if (std::holds_alternative<update::Available>(copy) && !install_running) return UpdateAction::Install;
    return UpdateAction::None;
}

bool update_button_shown(const UpdateState& copy, const std::optional<UpdateToast>& toast) {
    if (std::holds_alternative<update::Idle>(copy) || std::holds_alternative<update::UpToDate>(copy) ||
        std::holds_alternative<update::Failed>(copy))
        return toast.has_value();
    return true;
}

UpdateTexts update_texts(const UpdateState& copy, const std::optional<UpdateToast>& toast,
                         const std::string& base_title, bool service) {
    UpdateTexts t;
    t.title_line = base_title;
    const std::string current = std::string("当前版本 v") + PROGRAM_VERSION;
    const std::string notice = toast ? toast->text : std::string();
    UpdateDrawState& d = t.draw;
    auto button = [&](bool shown, std::string label, bool highlighted) {
        d.button.shown = shown;
        d.button.label = shown ? std::move(label) : std::string();
        d.button.style = highlighted ? UPDATE_BUTTON_HIGHLIGHTED : UPDATE_BUTTON_PLAIN;
    };
    auto overlay = [&](std::string line, std::string label, bool highlight) {
        d.line = std::move(line);
        d.label = std::move(label);
        d.highlight = highlight;
    };
    auto progress = [&](std::string caption, double fill) {
        d.progress_caption = std::move(caption);
        d.progress = fill;
    };

    if (!service && std::holds_alternative<update::Idle>(copy)) {
        button(false, "", false);
        overlay(current + " · " + UPDATE_SERVICE_NOT_SET_UP, "检查更新", false);
    } else if (std::holds_alternative<update::Idle>(copy) || std::holds_alternative<update::UpToDate>(copy)) {
        button(toast.has_value(), notice, false);
        overlay(current + " · 已是最新版", "检查更新", true);
    } else if (std::holds_alternative<update::Checking>(copy)) {
        button(true, "CHECKING...", false);
        overlay(current + " · 正在检查更新…", "检查中…", false);
    } else if (const auto* a = std::get_if<update::Available>(&copy)) {
        const std::string v = version_text(a->manifest.version);
        t.title_line += " | 新版 v" + v + " 点右下按钮更新";
        button(true, "UPDATE v" + v, true);
        overlay(current + " · 最新版 v" + v, "更新到 v" + v, true);
        d.pulse = true;
    } else if (const auto* dl = std::get_if<update::Downloading>(&copy)) {
        const std::string v = version_text(dl->version);
        const std::string percent = std::to_string(download_percent(dl->done, dl->total));
        t.title_line += " | 正在下载 v" + v + " " + percent + "%";
        button(true, "DOWNLOADING " + percent + "%", true);
        overlay(current + " · 最新版 v" + v, "下载中…", false);
        if (dl->total != 0)
            progress("下载中 " + percent + "% · " + one_decimal(megabytes(dl->done)) + "/" +
                         one_decimal(megabytes(dl->total)) + " MB",
                     static_cast<double>(dl->done) / static_cast<double>(dl->total));
        else
            progress("下载中 · " + one_decimal(megabytes(dl->done)) + " MB", -1.0);
    } else if (const auto* i = std::get_if<update::Installing>(&copy)) {
        const std::string v = version_text(i->version);
        t.title_line += " | 正在安装 v" + v;
        button(true, "INSTALLING...", true);
        overlay(current + " · 最新版 v" + v, "安装中…", false);
        progress("下载完成，正在安装…", 1.0);
    } else if (std::holds_alternative<update::Restarting>(copy)) {
        button(true, "RESTARTING", true);
        overlay(current, "重启中…", false);
        progress("更新就绪，正在重启…", 1.0);
        t.keep_running = false;
    } else if (const auto* f = std::get_if<update::Failed>(&copy)) {
        t.title_line += " | 更新检查失败: " + shown_outside_text(f->error, TITLE_ERROR_CHARS);
        button(toast.has_value(), notice, true);
        overlay(current + " · 更新失败", "重新检查", true);
        progress("更新失败：" + shown_outside_text(f->error, OVERLAY_ERROR_CHARS), -1.0);
    }
    return t;
}

CaptionBadge caption_badge(std::string_view caption, uint64_t hiW, uint64_t hiH) {
    CaptionBadge b;
    b.size = std::clamp(static_cast<double>(hiH) * 0.028, 14.0, 42.0);
    b.text_width = static_cast<double>(caption.size()) * b.size * 6.0 / 7.0;
    b.x1 = std::min(round_bound(b.text_width + 24.0), hiW);
    b.y1 = std::min(round_bound(b.size + 22.0), hiH);
    if (b.x1 < 9 || b.y1 <= b.y0) b.x1 = b.y1 = 8;  // nothing to fill
    b.text_x = 16.0 + b.text_width / 2.0;
    b.text_y = 15.0 + b.size / 2.0;
    return b;
}

std::optional<DirtyRect> caption_badge_area(std::string_view caption, uint64_t hiW, uint64_t hiH, uint64_t k) {
    const CaptionBadge b = caption_badge(caption, hiW, hiH);
    // The text may reach a little past the box (anti-aliasing, its soft fringe, a caption wider
    // than its estimate).
    const uint64_t m = 6 * k + 2;
    const double text_right = b.text_x + b.text_width / 2.0 + 8.0, text_bottom = b.text_y + b.size;
    const uint64_t x1 = std::min(std::max(b.x1, round_bound(text_right)) + m, hiW);
    const uint64_t y1 = std::min(std::max(b.y1, round_bound(text_bottom)) + m, hiH);
    if (x1 == 0 || y1 == 0) return std::nullopt;
    return DirtyRect{0, 0, x1, y1};
}

void draw_caption_badge(uint32_t* frame, uint64_t len, uint64_t hiW, uint64_t hiH, std::string_view caption) {
    const CaptionBadge b = caption_badge(caption, hiW, hiH);
    const uint64_t band0 = static_cast<uint64_t>(std::max<int32_t>(RENDER_BAND.y0, 0));
    const uint64_t band1 = static_cast<uint64_t>(std::max<int32_t>(RENDER_BAND.y1, 0));
    const uint64_t y0 = std::max(b.y0, band0), y1 = std::min(b.y1, band1);
    for (uint64_t y = y0; y < y1 && (y + 1) * hiW <= len; ++y)
        std::fill(frame + y * hiW + b.x0, frame + y * hiW + b.x1, BADGE_FILL);
    draw_gauge_text(frame, len, hiW, hiH, b.text_x, b.text_y, caption, b.size, 0.0, BADGE_TEXT, true);
}

}  // namespace zarv
