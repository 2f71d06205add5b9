#include "main/frame_control.h"

#include <cmath>
#include <cstdio>

#include "base/numbers.h"
#include "base/utf8.h"
#include "platform/window.h"
#include "render/raster.h"

namespace zarv {

ContentRect content_rect(uint64_t W, uint64_t H) {
    constexpr double ratio = 1.7777777777777777;
    const double w = static_cast<double>(W);
    const double h = static_cast<double>(H);
    ContentRect r;
    if (w / h > ratio) {
        r.cw = trunc_saturating<uint64_t>(h * ratio);
        r.ch = H;
    } else {
        r.cw = W;
        r.ch = trunc_saturating<uint64_t>(w / ratio);
    }
    r.offx = W >= r.cw ? (W - r.cw) / 2 : 0;
    r.offy = H >= r.ch ? (H - r.ch) / 2 : 0;
    return r;
}

SsSetting read_ss_setting(const std::optional<std::string>& value) {
    SsSetting ss;
    if (!value || !is_valid_utf8(*value)) return ss;
    ss.set = true;
    if (const auto v = parse_unsigned_decimal(*value)) ss.factor = *v == 0 ? 1 : std::min<uint64_t>(*v, 3);
    return ss;
}

uint64_t requested_factor(const SsSetting& ss, uint64_t content_height) {
    if (ss.factor) return *ss.factor;
    return content_height < 1201 ? 2 : 1;
}

void layout_pass(LayoutState& st, uint64_t W, uint64_t H, const std::optional<std::string>& zarv_ss) {
    st.W = W;
    st.H = H;
    st.rect = content_rect(W, H);
    if (!st.last_rect || *st.last_rect != st.rect) {
        // A new shape (resize, fullscreen) deserves a fresh chance at the requested factor.
        st.cap.reset();
        st.slow_count = 0;
        st.last_rect = st.rect;
    }
    const SsSetting ss = read_ss_setting(zarv_ss);
    st.ss_set = ss.set;
    const uint64_t k0 = requested_factor(ss, st.rect.ch);
    st.k = st.cap ? std::min(k0, *st.cap) : k0;
    st.layout = {st.k * st.rect.offx, st.k * st.rect.offy, st.k * st.rect.cw, st.k * st.rect.ch};
    st.hiW = st.k * W;
    st.hiH = st.k * H;
    SS_SCALE = static_cast<double>(st.k);
}

std::string window_title(const std::string& title_line, uint64_t W, uint64_t H, uint64_t k,
                         double frame_ms_avg) {
    const double ms = std::round(frame_ms_avg / 5.0) * 5.0;
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, " | %llux%llu SS%llux %.0fms",
                  static_cast<unsigned long long>(W), static_cast<unsigned long long>(H),
                  static_cast<unsigned long long>(k), ms);
    return title_line + suffix;
}

bool title_pass(LayoutState& st, WindowShell& window, const std::string& title_line) {
    std::string title = window_title(title_line, st.W, st.H, st.k, st.frame_ms_avg);
    if (title == st.last_title) return false;
    window.set_title(title);
    st.last_title = std::move(title);
    return true;
}

uint64_t choose_fps(const FrameRateInputs& in) {
    if (in.left_button_down || in.widget_hovered || in.animating || in.overlay_open) return 60;
    if (in.showing_live) return 30;
    return in.preview ? 15 : 5;
}

void frame_rate_pass(LayoutState& st, WindowShell& window, const FrameRateInputs& in) {
    const uint64_t fps = choose_fps(in);
    if (fps == st.fps) return;
    window.set_target_period(1.0f / static_cast<float>(fps));
    st.fps = fps;
}

void frame_time_pass(LayoutState& st, double t_ms) {
    st.frame_ms_avg = st.frame_ms_avg == 0.0 ? t_ms : 0.95 * st.frame_ms_avg + 0.05 * t_ms;
    if (st.k <= 1 || st.ss_set) return;
    st.slow_count = st.frame_ms_avg > 40.0 ? st.slow_count + 1 : 0;
    if (st.slow_count >= 61) {
        st.cap = 1;
        st.frame_ms_avg = 0.0;
        st.slow_count = 0;
    }
}

}  // namespace zarv
