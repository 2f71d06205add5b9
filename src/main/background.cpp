#include "main/background.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/angles.h"
#include "embedded_assets.h"
#include "panel/airspeed_indicator.h"
#include "panel/bar_strip.h"
#include "panel/engine_dials.h"
#include "panel/hsi.h"
#include "panel/radio_altimeter.h"
#include "panel/vor_indicator.h"
#include "platform/window.h"
#include "render/raster.h"
#include "ui/settings_layout.h"

namespace zarv {
namespace {

// Frame rows from this many on are filled by worker threads.
constexpr uint64_t BASE_SPLIT_ROWS = 256;

constexpr const char* DEFAULT_BACKGROUND = "art/panel_default.png";
constexpr const char* TWIN_BACKGROUND = "art/panel_twin.png";
constexpr const char* AIRSPEED_FACES[3] = {"art/airspeed_160.png", "art/airspeed_200.png", "art/airspeed_300.png"};
constexpr const char* NAV_IMAGES[3] = {"art/hsi_face.png", "art/hsi_card.png", "art/radio_alt_face.png"};

[[noreturn]] void background_fatal(const std::string& message) { fatal_stop(message); }

// floor/ceil as a signed pixel index; not-a-number counts as 0.
int64_t to_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -9.0e18) return INT64_MIN / 2;
    if (v >= 9.0e18) return INT64_MAX / 2;
    return static_cast<int64_t>(v);
}

void add_dirty(std::vector<DirtyRect>& out, const FrameLayout& L, double X0, double Y0, double X1, double Y1) {
    const auto m = static_cast<int64_t>(6 * L.k + 2);
    const auto hiW = static_cast<int64_t>(L.hiW()), hiH = static_cast<int64_t>(L.hiH());
    const int64_t x0 = std::max<int64_t>(to_i64(std::floor(X0)) - m, 0);
    const int64_t y0 = std::max<int64_t>(to_i64(std::floor(Y0)) - m, 0);
    const int64_t x1 = std::min<int64_t>(to_i64(std::ceil(X1)) + m, hiW);
    const int64_t y1 = std::min<int64_t>(to_i64(std::ceil(Y1)) + m, hiH);
    if (x1 - x0 > 0 && y1 - y0 > 0) {
        out.push_back({static_cast<uint64_t>(x0), static_cast<uint64_t>(y0), static_cast<uint64_t>(x1 - x0),
                       static_cast<uint64_t>(y1 - y0)});
    }
}

// Every pixel of the base frame: the picture resized to the content rectangle at its corner,
// black round it (and everywhere when the picture cannot be resized). Writing each pixel once
// spares clearing the whole frame first; the rows are cut over workers like the resolve's.
void place_background_picture(std::vector<uint32_t>& base, const FrameLayout& L, const RgbaImage& picture) {
    const uint64_t cwk = L.k * L.cw, chk = L.k * L.ch, hiW = L.hiW(), hiH = L.hiH();
    base.resize(hiW * hiH);
    const auto resized = cwk > 0 && chk > 0 ? resize_lanczos3(picture, cwk, chk) : std::nullopt;
    const uint64_t ox = resized ? std::min(L.k * L.offx, hiW) : hiW, oy = L.k * L.offy;
    const uint64_t n = std::min(cwk, hiW - ox);
    const uint64_t part = thread_part_size(hiH, BASE_SPLIT_ROWS, processor_count());
    run_parts(hiH, part, [&](uint64_t begin, uint64_t count) {
        for (uint64_t row = begin; row < begin + count; ++row) {
            uint32_t* dst = base.data() + row * hiW;
            if (row < oy || row - oy >= chk || n == 0) {
                std::fill(dst, dst + hiW, 0x000000u);
                continue;
            }
            const uint8_t* src = resized->rgba.data() + (row - oy) * cwk * 4;
            std::fill(dst, dst + ox, 0x000000u);
            for (uint64_t i = 0; i < n; ++i) {
                dst[ox + i] = (static_cast<uint32_t>(src[4 * i]) << 16) |
                              (static_cast<uint32_t>(src[4 * i + 1]) << 8) | src[4 * i + 2];
            }
            std::fill(dst + ox + n, dst + hiW, 0x000000u);
        }
    });
}

int face_index(int32_t full_scale) { return full_scale == 160 ? 0 : full_scale == 300 ? 2 : 1; }

void place_airspeed_face(std::vector<uint32_t>& base, const FrameLayout& L, const PanelArtwork& art,
                         int32_t full_scale, bool twin) {
    const double cwk = static_cast<double>(L.k * L.cw), chk = static_cast<double>(L.k * L.ch);
    const double ox = static_cast<double>(L.k * L.offx), oy = static_cast<double>(L.k * L.offy);
    // The face's dial of 624 units sits in a picture of 640: a thin margin round the printed dial.
    const double side_f = std::round(chk * 0.1531 * 2 * 640 / 624);
    if (!(side_f >= 1)) return;
    const auto side = static_cast<uint64_t>(side_f);
    const DialPlacement& p = twin ? TWIN_PANEL_LAYOUT.airspeed : SINGLE_PANEL_LAYOUT.airspeed;
    const double cx = ox + cwk * p.cx, cy = oy + chk * p.cy;
    const int32_t x0 = saturate_i32(std::round(cx - side_f / 2));
    const int32_t y0 = saturate_i32(std::round(cy - side_f / 2));
    const uint64_t hiW = L.hiW(), hiH = L.hiH();
    const bool drawn = with_scaled_image(art.airspeed[face_index(full_scale)], side, full_scale,
                                         [&](const ScaledImage& face) {
                                             blit_square(base.data(), base.size(), hiW, hiH, x0, y0, face.side,
                                                         face.pixels.data(), face.alpha.data());
                                         });
    if (!drawn) background_fatal("airspeed dial face " + std::to_string(full_scale) + " kt does not decode");
}

// Markings of the single-engine layout that its background picture shares with the twin one.
void single_engine_markings(std::vector<uint32_t>& base, const FrameLayout& L) {
    const uint64_t hiW = L.hiW(), hiH = L.hiH();
    uint32_t* px = base.data();
    const uint64_t len = base.size();
    const double cwk = static_cast<double>(L.k * L.cw), chk = static_cast<double>(L.k * L.ch);
    const double ox = static_cast<double>(L.k * L.offx), oy = static_cast<double>(L.k * L.offy);
    const PanelLayout& S = SINGLE_PANEL_LAYOUT;
    constexpr uint32_t RED = BAND_RED;

    // The scales' coloured bands, at their places on the printed scales.
    for (const StripBox box : STRIP_BOXES) {
        const BarBox& bb = strip_box(S, box);
        const SingleBarScale sc = single_bar_scale(box);
        auto X = [&](double v) {
            const double f = std::clamp((v - sc.minimum) / (sc.maximum - sc.minimum), 0.0, 1.0);
            return ox + cwk * (bb.x0 + f * (bb.x1 - bb.x0));
        };
        const double top = oy + chk * bb.y0, h = chk * (bb.y1 - bb.y0);
        for (const ScaleBand& b : single_bar_bands(box))
            fill_rect_aa(px, len, hiW, hiH, X(b.low), top + 0.04 * h, X(b.high) - X(b.low), 0.28 * h, b.colour);
    }

    // Red arc and red radial mark at the top of the exhaust-gas scale.
    {
        const double cx = ox + cwk * S.left3.cx, cy = oy + chk * S.left3.cy, r = chk * S.left3.r;
        const double R = 0.71 * r;
        auto at = [&](int i) {
            const double t = (115.0 + i * 17.333333333333314 / 24) * DEG;
            return Point{cx + R * std::sin(t), cy - R * std::cos(t)};
        };
        for (int i = 0; i < 24; ++i) {
            const Point a = at(i), b = at(i + 1);
            draw_line(px, len, hiW, hiH, a.x, a.y, b.x, b.y, 0.05 * r, RED, 1.0);
        }
        const double sx = 0.7392394270225964, sy = 0.6734426995189;
        draw_line(px, len, hiW, hiH, cx + 0.66 * r * sx, cy + 0.66 * r * sy, cx + 0.8 * r * sx, cy + 0.8 * r * sy,
                  std::max(1.2 * SS_SCALE, 0.022 * r), RED, 1.0);
    }
    // The hour meter's dark window on the tachometer.
    {
        const double cx = ox + cwk * S.left2.cx, cy = oy + chk * S.left2.cy, r = chk * S.left2.r;
        fill_rounded_rect(px, len, hiW, hiH, cx - 0.3 * r, cy + 0.46 * r, 0.6 * r, 0.15 * r, 3 * SS_SCALE, 0x0C0C0D,
                          0x0C0C0D, 1.0);
    }
}

std::string frame_key_text(const FrameLayout& L, uint64_t generation, const PassInputs& in) {
    return std::to_string(L.W) + "|" + std::to_string(L.H) + "|" + std::to_string(L.k) + "|" +
           std::to_string(generation) + "|" + (in.fullscreen ? "F" : "w") + "|" + (in.update_button.shown ? "U" : "u") +
           "|" + std::to_string(in.update_button.style) + "|" + std::to_string(in.hovered_widget) + "|" +
           in.update_button.label;
}

std::string panel_key_text(const FrameLayout& L, uint64_t generation, int32_t full_scale, const PassInputs& in) {
    return std::to_string(L.W) + "|" + std::to_string(L.H) + "|" + std::to_string(L.k) + "|" +
           std::to_string(generation) + "|" + std::to_string(full_scale) + "|" + in.overlay_values;
}

}  // namespace

std::variant<PanelArtwork, std::string> load_panel_artwork() {
    PanelArtwork art;
    auto base = decode_image(embedded_asset(DEFAULT_BACKGROUND));
    if (!base) return std::string("面板背景图加载失败 (") + DEFAULT_BACKGROUND + ")";
    art.default_background = std::move(*base);
    art.twin_background = decode_image(embedded_asset(TWIN_BACKGROUND));
    for (size_t i = 0; i < 3; ++i) art.airspeed[i] = embedded_asset(AIRSPEED_FACES[i]);
    return art;
}

NavArtwork embedded_nav_artwork() {
    NavArtwork out;
    for (size_t i = 0; i < 3; ++i) {
        const auto bytes = embedded_asset(NAV_IMAGES[i]);
        out[i].assign(bytes.begin(), bytes.end());
    }
    return out;
}

int32_t background_full_scale(const InstrumentValues& v) { return airspeed_full_scale(v.vs1_kt, v.vne_kt); }

std::vector<DirtyRect> background_dirty_rects(const FrameLayout& L, const PanelLayout& P) {
    std::vector<DirtyRect> out;
    const double cwk = static_cast<double>(L.k * L.cw), chk = static_cast<double>(L.k * L.ch);
    const double ox = static_cast<double>(L.k * L.offx), oy = static_cast<double>(L.k * L.offy);
    const double hiW = static_cast<double>(L.hiW()), hiH = static_cast<double>(L.hiH());
    const DialPlacement* dials[] = {&P.left1, &P.left2,     &P.left3, &P.airspeed, &P.attitude, &P.altimeter,
                                    &P.top_right, &P.turn, &P.heading, &P.vsi,     &P.vor2};
    for (const DialPlacement* d : dials) {
        const double X = ox + d->cx * cwk, Y = oy + d->cy * chk, half = d->r * chk * 1.1;
        add_dirty(out, L, X - half, Y - half, X + half, Y + half);
    }
    add_dirty(out, L, ox + 0.2 * cwk, oy + 0.86 * chk, ox + 0.98 * cwk, oy + 0.99 * chk);  // bottom strip
    add_dirty(out, L, 0, 0, 0.5 * hiW, 0.09 * hiH);                                          // caption badge
    // The corner icons, from the rectangles they are drawn in (the gear's left edge, the
    // fullscreen icon's right one): they keep their size from the right edge, so no share of
    // the width holds them in every window.
    const double k = static_cast<double>(L.k);
    const UiRect gear = gear_icon_rect(L.W, L.H), full = fullscreen_icon_rect(L.W, L.H);
    const auto at = [k](uint64_t v) { return k * static_cast<double>(v); };
    add_dirty(out, L, at(gear.x), at(gear.y), at(full.x + full.w), at(full.y + full.h));
    // The update button, placed in window pixels by its own scale.
    const double s = std::clamp(static_cast<double>(L.H) / 1080.0, 0.55, 2.2);
    const auto M = static_cast<int64_t>(10 * s), bw = static_cast<int64_t>(168 * s), bh = static_cast<int64_t>(36 * s);
    const int64_t X0w = std::max<int64_t>(static_cast<int64_t>(L.W) - (bw + M), 0);
    const int64_t Y0w = std::max<int64_t>(static_cast<int64_t>(L.H) - (M + bh), 0);
    add_dirty(out, L, k * X0w, k * Y0w, k * (X0w + bw), k * (Y0w + bh));
    return out;
}

bool background_build_if_needed(MainBuffers& buffers, BackgroundState& state, const PanelArtwork& art,
                                const FrameLayout& L, const InstrumentValues& values, bool twin) {
    const int32_t full_scale = background_full_scale(values);
    const bool hsi = NAV_HSI_LAYOUT.load(std::memory_order_relaxed);
    // The single layout's scales are fixed: its values do not rebuild the background.
    const double fuel_scale = twin ? twin_fuel_scale(values) : 0;
    const bool volts_24 = twin && volts_24_system(values);
    const BackgroundKey key{L.W, L.H, L.offx, L.offy, L.cw, L.ch, L.k, full_scale, twin, hsi, fuel_scale, volts_24};
    if (state.key && *state.key == key) return false;

    const uint64_t hiW = L.hiW(), hiH = L.hiH();
    SS_SCALE = static_cast<double>(L.k);
    RENDER_BAND = {0, saturate_i32(static_cast<double>(hiH))};

    const RgbaImage& picture = twin && art.twin_background ? *art.twin_background : art.default_background;
    place_background_picture(buffers.base, L, picture);
    place_airspeed_face(buffers.base, L, art, full_scale, twin);
    // The instruments' parts that stand still, which the panel draws over.
    uint32_t* const px = buffers.base.data();
    const uint64_t len = buffers.base.size();
    const LayoutRect rect = L.layout_rect();
    const PanelLayout& P = twin ? TWIN_PANEL_LAYOUT : SINGLE_PANEL_LAYOUT;
    if (hsi) {
        draw_radio_altimeter_face(px, len, hiW, hiH, rect, P.top_right);
        draw_hsi_face(px, len, hiW, hiH, rect, P.heading);
    } else {
        draw_vor_face(px, len, hiW, hiH, rect, P.top_right, "VOR 1");
    }
    draw_vor_face(px, len, hiW, hiH, rect, P.vor2, "VOR 2");
    if (twin) {
        draw_twin_engine_scales(px, len, hiW, hiH, rect);
        draw_twin_bar_scales(px, len, hiW, hiH, rect, values);
    } else {
        single_engine_markings(buffers.base, L);
    }

    buffers.dirty = background_dirty_rects(L, P);

    // From now on every window pixel outside the dirty list shows this background.
    buffers.frame = buffers.base;
    buffers.window.assign(L.W * L.H, 0x000000);
    resolve_supersampled(buffers.frame.data(), buffers.frame.size(), hiW, buffers.window.data(),
                         buffers.window.size(), L.W, L.H, L.k);

    ++state.generation;
    state.key = key;
    return true;
}

PassSkip unchanged_frame_tests(UnchangedFrameState& st, const BackgroundState& bg, const MainBuffers& buffers,
                               const FrameLayout& L, const PassInputs& in) {
    PassSkip skip;
    const bool window_ok = buffers.window.size() == L.W * L.H;

    if (in.overlay_open && !in.diag_mode) {
        const int32_t full_scale = bg.key ? bg.key->full_scale : 0;
        std::string key = panel_key_text(L, bg.generation, full_scale, in);
        skip.unchanged_overlay = st.panel_key && *st.panel_key == key && window_ok;
        st.panel_key = std::move(key);
    } else {
        st.panel_key.reset();
    }

    const bool idle = !in.preview && !in.overlay_open && !in.showing_live && !in.diag_mode && !in.animating;
    if (idle) {
        std::string key = frame_key_text(L, bg.generation, in);
        skip.unchanged_idle = st.frame_key && *st.frame_key == key && window_ok;
        st.frame_key = std::move(key);
    } else {
        st.frame_key.reset();
    }
    return skip;
}

Composition compose_frame(MainBuffers& buffers, BackdropState& backdrop, const BackgroundState& background,
                          const FrameLayout& L, const PassInputs& in, const PassSkip& skip,
                          const FrameDrawers& draw) {
    Composition out;
    if (skip.skip_all()) return out;
    const uint64_t hiW = L.hiW(), hiH = L.hiH();
    auto call = [&](const auto& fn) {
        if (fn) fn(buffers.frame.data(), buffers.frame.size(), hiW, hiH);
    };
    const BackdropKey current{L.W, L.H, L.k, background.generation, in.fullscreen, in.nav_hsi, in.update_button};

    if (in.overlay_open && !in.diag_mode && buffers.backdrop && backdrop.key && *backdrop.key == current) {
        // The gauges behind the overlay stay frozen at the backdrop's picture; only the overlay's
        // rectangle (and a few pixels round it) is redrawn.
        const auto r = draw.overlay_rect ? draw.overlay_rect() : std::array<uint64_t, 4>{0, 0, 0, 0};
        const uint64_t X0 = r[0] > 6 ? r[0] - 6 : 0, Y0 = r[1] > 6 ? r[1] - 6 : 0;
        const uint64_t X1 = std::min(r[0] + r[2] + 6, L.W), Y1 = std::min(r[1] + r[3] + 6, L.H);
        out.which = ComposeCase::OverlayOnly;
        if (X1 > X0 && Y1 > Y0) {
            out.overlay_area = {L.k * X0, L.k * Y0, L.k * (X1 - X0), L.k * (Y1 - Y0)};
            copy_dirty_rects(buffers.backdrop->data(), buffers.backdrop->size(), buffers.frame.data(),
                             buffers.frame.size(), hiW, hiH, {out.overlay_area});
        }
        call(draw.overlay);
        return out;
    }

    if (in.overlay_open || in.overlay_open_before) {
        out.which = ComposeCase::Full;
        buffers.frame = buffers.base;
        call(draw.panel);
        call(draw.widgets);
        if (in.overlay_open) {
            dim_buffer(buffers.frame.data(), buffers.frame.size(), 0.62);
            buffers.backdrop = buffers.frame;
            backdrop.key = current;
            call(draw.overlay);
        } else {
            buffers.backdrop.reset();
            backdrop.key.reset();
        }
        return out;
    }

    out.which = ComposeCase::Dirty;
    buffers.backdrop.reset();
    backdrop.key.reset();
    copy_dirty_rects(buffers.base.data(), buffers.base.size(), buffers.frame.data(), buffers.frame.size(), hiW, hiH,
                     buffers.dirty);
    copy_dirty_rects(buffers.base.data(), buffers.base.size(), buffers.frame.data(), buffers.frame.size(), hiW, hiH,
                     in.extra_dirty);
    call(draw.panel);
    call(draw.widgets);
    return out;
}

void resolve_frame(MainBuffers& buffers, const FrameLayout& L, const PassInputs& in, const Composition& composed) {
    const uint64_t hiW = L.hiW();
    switch (composed.which) {
        case ComposeCase::Skipped:
            return;
        case ComposeCase::OverlayOnly:
            resolve_dirty_rects(buffers.frame.data(), buffers.frame.size(), hiW, buffers.window.data(),
                                buffers.window.size(), L.W, L.H, L.k, {composed.overlay_area});
            return;
        case ComposeCase::Full:
        case ComposeCase::Dirty:
            break;
    }
    if (in.diag_mode || in.overlay_open || in.overlay_open_before) {
        resolve_supersampled(buffers.frame.data(), buffers.frame.size(), hiW, buffers.window.data(),
                             buffers.window.size(), L.W, L.H, L.k);
    } else {
        if (in.extra_dirty.empty()) {
            resolve_dirty_rects(buffers.frame.data(), buffers.frame.size(), hiW, buffers.window.data(),
                                buffers.window.size(), L.W, L.H, L.k, buffers.dirty);
        } else {
            std::vector<DirtyRect> rects = buffers.dirty;
            rects.insert(rects.end(), in.extra_dirty.begin(), in.extra_dirty.end());
            resolve_dirty_rects(buffers.frame.data(), buffers.frame.size(), hiW, buffers.window.data(),
                                buffers.window.size(), L.W, L.H, L.k, rects);
        }
    }
}

}  // namespace zarv
