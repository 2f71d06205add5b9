// zarv_snapshot: one frame of the panel as a PNG, drawn the way the window draws it, for
// looking at the panel without a display.
//
//   zarv_snapshot [options] OUT.png
//     --size WxH        window client size (default 1600x900)
//     --k N             supersample factor 1..3 (default: as the window chooses it, ZARV_SS included)
//     --twin            twin-engine layout (default single)
//     --hsi             HSI navigation layout (default classic)
//     --time T          preview animation time in seconds (default 0)
//     --slot I=V        set value slot I (0..67) as a link would write it, repeatable (the five
//                       slots the display dynamics animate follow their flags, as in the window)
//     --bool I=0|1      set boolean I (0..7) after the preview, repeatable
//     --threads N       panel render threads (sets ZARV_THREADS for this run)
//     --parts           draw a sheet of the shared instrument parts instead of the panel
//     --moving-mask M   also write M.png: white where the window redraws every pass (the
//                       instruments and widgets), black where it only ever shows the background
//     --corner-icons    draw the corner icons (and the update button, when --ui button= names
//                       one) as every pass of the window does
//     --overlay         the first pass with the settings overlay open: the panel and the widgets
//                       dimmed behind it (implies --corner-icons)
//     --diag            the window's diagnostics screen with no simulator, the caption badge
//                       over it (diag.log is not written)
//     --diag-link L     with --diag: the screen of a live link instead, L xplane or msfs, its
//                       values the preview's and its raw rows and counters long numbers
//     --ui KEY=VALUE    the state the overlay and the widgets show, repeatable:
//                       feedback=TEXT email=TEXT focus=0|1|2 caret=0|1 busy=0|1
//                       status=TEXT error=TEXT (a status line in red) engine=0|1|2
//                       fullscreen=0|1 topmost=0|1 preview=0|1 line=TEXT label=TEXT
//                       highlight=0|1 pulse=0|1 caption=TEXT progress=F
//                       button=LABEL (the bottom-right button) button-highlight=0|1
//                       fx=ID:HOVER:PRESS flash=ID:VALUE
//                       (\n in a TEXT stands for a line break, \uXXXX for that character)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/numbers.h"
#include "base/utf8.h"
#include "main/background.h"
#include "main/diagnostics.h"
#include "main/display_dynamics.h"
#include "main/frame_control.h"
#include "main/main_loop.h"
#include "main/source_select.h"
#include "panel/instrument_parts.h"
#include "panel/instrument_values.h"
#include "panel/panel.h"
#include "panel/panel_layout.h"
#include "panel/preview.h"
#include "platform/paths.h"
#include "render/raster.h"
#include "render/resolve.h"
#include "render/sprite.h"
#include "simconnect/msfs_values.h"
#include "simconnect/simconnect.h"
#include "update/update_check.h"
#include "update/update_io.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

struct Options {
    uint64_t width = 1600;
    uint64_t height = 900;
    std::optional<uint64_t> k;
    bool twin = false;
    bool hsi = false;
    double time = 0.0;
    std::vector<std::pair<int, double>> slots;
    std::vector<std::pair<int, bool>> flags;
    std::optional<std::string> threads;
    bool parts = false;
    std::string moving_mask;
    bool corner_icons = false;
    bool overlay = false;
    bool diag = false;
    std::string diag_link;  // "", "xplane" or "msfs"
    std::vector<std::pair<std::string, std::string>> ui;
    std::string out;
};

void usage() {
    std::fputs(
        "usage: zarv_snapshot [--size WxH] [--k N] [--twin] [--hsi] [--time T] [--slot I=V]...\n"
        "                     [--bool I=0|1]... [--threads N] [--parts] [--moving-mask M.png]\n"
        "                     [--corner-icons] [--overlay] [--diag] [--diag-link xplane|msfs]\n"
        "                     [--ui KEY=VALUE]... OUT.png\n",
        stderr);
}

bool parse_u64(const std::string& s, uint64_t& out) {
    const auto v = parse_unsigned_decimal(s);
    if (!v) return false;
    out = *v;
    return true;
}

bool parse_f64(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// "I=V" with I below limit.
template <typename V, typename Parse>
bool parse_assignment(const std::string& s, int limit, std::vector<std::pair<int, V>>& out,
                      Parse parse_value) {
    const auto eq = s.find('=');
    uint64_t index = 0;
    if (eq == std::string::npos || !parse_u64(s.substr(0, eq), index) ||
        index >= static_cast<uint64_t>(limit)) {
        return false;
    }
    V value{};
    if (!parse_value(s.substr(eq + 1), value)) return false;
    out.emplace_back(static_cast<int>(index), value);
    return true;
}

std::optional<Options> parse_args(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        bool ok = true;
        if (a == "--size") {
            const auto v = next();
            const auto x = v ? v->find('x') : std::string::npos;
            ok = v && x != std::string::npos && parse_u64(v->substr(0, x), o.width) &&
                 parse_u64(v->substr(x + 1), o.height) && o.width > 0 && o.height > 0 &&
                 o.width <= 16384 && o.height <= 16384;
        } else if (a == "--k") {
            uint64_t k = 0;
            const auto v = next();
            ok = v && parse_u64(*v, k) && k >= 1 && k <= 3;
            o.k = k;
        } else if (a == "--twin") {
            o.twin = true;
        } else if (a == "--hsi") {
            o.hsi = true;
        } else if (a == "--time") {
            const auto v = next();
            ok = v && parse_f64(*v, o.time);
        } else if (a == "--slot") {
            const auto v = next();
            ok = v && parse_assignment<double>(*v, INSTRUMENT_SLOT_COUNT, o.slots, parse_f64);
        } else if (a == "--bool") {
            const auto v = next();
            ok = v && parse_assignment<bool>(*v, 8, o.flags, [](const std::string& s, bool& b) {
                     if (s != "0" && s != "1") return false;
                     b = s == "1";
                     return true;
                 });
        } else if (a == "--threads") {
            o.threads = next();
            ok = o.threads.has_value();
        } else if (a == "--parts") {
            o.parts = true;
        } else if (a == "--moving-mask") {
            const auto v = next();
            ok = v && !v->empty();
            if (ok) o.moving_mask = *v;
        } else if (a == "--corner-icons") {
            o.corner_icons = true;
        } else if (a == "--overlay") {
            o.overlay = true;
        } else if (a == "--diag") {
            o.diag = true;
        } else if (a == "--diag-link") {
            const auto v = next();
            ok = v && (*v == "xplane" || *v == "msfs");
            if (ok) o.diag_link = *v;
        } else if (a == "--ui") {
            const auto v = next();
            const auto eq = v ? v->find('=') : std::string::npos;
            ok = eq != std::string::npos;
            if (ok) o.ui.emplace_back(v->substr(0, eq), v->substr(eq + 1));
        } else if (!a.empty() && a[0] != '-' && o.out.empty()) {
            o.out = a;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "zarv_snapshot: bad argument near '%s'\n", a.c_str());
            return std::nullopt;
        }
    }
    if (o.out.empty()) {
        std::fputs("zarv_snapshot: no output file given\n", stderr);
        return std::nullopt;
    }
    return o;
}

// A sheet of the shared parts in a grid over the content rectangle: needles at several
// angles, hubs, TO/FROM and radio-altimeter flag drums rolling through their cells, wells and
// a pointer with its drop shadow.
void draw_parts_sheet(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, const LayoutRect& rect) {
    const double X = static_cast<double>(rect.x), Y = static_cast<double>(rect.y);
    const double cw = static_cast<double>(rect.w), ch = static_cast<double>(rect.h);
    fill_rounded_rect(px, len, w, h, X, Y, cw, ch, 0, 0x2A2B2E, 0x1A1B1D, 1.0);
    const double r = ch * 0.11;
    const double angles[] = {0, 45, 90, 135, 200, 300};
    for (int i = 0; i < 6; ++i) {
        const double cx = X + cw * (0.08 + 0.14 * i), cy = Y + ch * 0.15;
        fill_circle(px, len, w, h, cx, cy, r, 0x0D0E10, 1.0);
        draw_needle(px, len, w, h, cx, cy, r, angles[i], 0.84, true);
    }
    // Two needles on one pivot with one shared cap.
    {
        const double cx = X + cw * 0.08, cy = Y + ch * 0.42;
        fill_circle(px, len, w, h, cx, cy, r, 0x0D0E10, 1.0);
        draw_needle(px, len, w, h, cx, cy, r, 300, 0.6, false);
        draw_needle(px, len, w, h, cx, cy, r, 40, 0.56, false);
        draw_needle_hub(px, len, w, h, cx, cy, r * 0.6 / 90);
    }
    const std::vector<std::string> tofrom = {"TO_PANEL", "FROM_PANEL", "RAOFF"};
    const std::vector<std::string> ra = {"", "RAOFF"};
    const double fw = ch * 0.09, fh = ch * 0.06;
    const double positions[] = {0, 0.25, 0.5, 1, 1.5, 2, 3, -1};
    for (int i = 0; i < 8; ++i) {
        const double x = X + cw * (0.2 + 0.09 * i), y = Y + ch * 0.36;
        draw_flag_window(px, len, w, h, x, y, fw, fh, positions[i], tofrom);
        shade_window_well(px, len, w, h, x, y, fw, fh);
    }
    const double ra_positions[] = {0, 0.3, 0.5, 0.7, 1};
    for (int i = 0; i < 5; ++i) {
        const double x = X + cw * (0.2 + 0.09 * i), y = Y + ch * 0.46;
        draw_flag_window(px, len, w, h, x, y, fw, fh, ra_positions[i], ra);
        shade_window_well(px, len, w, h, x, y, fw, fh);
    }
    // A large window to see the drum's pixels.
    {
        const double x = X + cw * 0.08, y = Y + ch * 0.6, bw = ch * 0.3, bh = ch * 0.2;
        draw_flag_window(px, len, w, h, x, y, bw, bh, 0.35, tofrom);
        shade_window_well(px, len, w, h, x, y, bw, bh);
    }
    {
        const double cx = X + cw * 0.55, cy = Y + ch * 0.75;
        fill_circle(px, len, w, h, cx, cy, r * 1.6, 0x3A3C40, 1.0);
        const std::vector<Point> pointer = {{cx, cy - 1.2 * r}, {cx + 0.3 * r, cy + 0.2 * r},
                                            {cx, cy + 0.05 * r}, {cx - 0.3 * r, cy + 0.2 * r}};
        polygon_drop_shadow(px, len, w, h, pointer, r * 1.6);
        fill_polygon(px, len, w, h, pointer, 0xF07A1E, 1.0);
    }
}

// "\n" in a text given on the command line stands for a line break, "\uXXXX" for that
// character (a command line under Windows need not carry other than ASCII).
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (s[i] == '\\' && i + 5 < s.size() && s[i + 1] == 'u' &&
                   std::all_of(s.begin() + i + 2, s.begin() + i + 6, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            append_utf8(out, static_cast<char32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
            i += 5;
        } else {
            out += s[i];
        }
    }
    return out;
}

// "ID:A" or "ID:A:B" with ID a widget id.
bool parse_widget_values(const std::string& s, uint64_t& id, double& a, double* b) {
    const auto c1 = s.find(':');
    if (c1 == std::string::npos || !parse_u64(s.substr(0, c1), id) || id >= WIDGET_COUNT) return false;
    const std::string rest = s.substr(c1 + 1);
    if (!b) return parse_f64(rest, a);
    const auto c2 = rest.find(':');
    return c2 != std::string::npos && parse_f64(rest.substr(0, c2), a) && parse_f64(rest.substr(c2 + 1), *b);
}

// The --ui settings, written into the loop's state the way its own passes would leave it.
bool apply_ui(AppState& app, const std::vector<std::pair<std::string, std::string>>& ui) {
    for (const auto& [key, value] : ui) {
        uint64_t n = 0;
        double f = 0.0;
        const bool is_bit = value == "0" || value == "1";
        const bool bit = value == "1";
        bool ok = true;
        if (key == "feedback") {
            app.ui.feedback_text = unescape(value);
        } else if (key == "email") {
            app.ui.email_text = unescape(value);
        } else if (key == "focus" && parse_u64(value, n) && n <= 255) {
            app.ui.focus = static_cast<uint8_t>(n);
        } else if (key == "caret" && is_bit) {
            app.anim_clock = bit ? 0.0 : 0.5;  // the blink's shown and hidden halves
        } else if (key == "busy" && is_bit) {
            app.ui.busy = bit;
        } else if (key == "status" || key == "error") {
            app.ui.feedback_status = FeedbackStatus{unescape(value), key == "error"};
        } else if (key == "engine" && parse_u64(value, n) && n <= 2) {
            app.settings.engine_mode = static_cast<uint8_t>(n);
        } else if (key == "fullscreen" && is_bit) {
            app.settings.fullscreen = bit;
        } else if (key == "topmost" && is_bit) {
            app.settings.topmost = bit;
        } else if (key == "preview" && is_bit) {
            app.settings.preview = bit;
        } else if (key == "line") {
            app.update.line = unescape(value);
        } else if (key == "label") {
            app.update.label = unescape(value);
        } else if (key == "highlight" && is_bit) {
            app.update.highlight = bit;
        } else if (key == "pulse" && is_bit) {
            app.update.pulse = bit;
        } else if (key == "caption") {
            app.update.progress_caption = unescape(value);
        } else if (key == "progress" && parse_f64(value, f)) {
            app.update.progress = f;
        } else if (key == "button") {
            app.update.button.shown = true;
            app.update.button.label = value;
        } else if (key == "button-highlight" && is_bit) {
            app.update.button.style = bit ? 1 : 0;
        } else if (double press = 0.0; key == "fx" && parse_widget_values(value, n, f, &press)) {
            app.pointer.fx[n] = {f, press};
        } else if (key == "flash" && parse_widget_values(value, n, f, nullptr)) {
            app.pointer.flash_widget = static_cast<uint8_t>(n);
            app.pointer.flash_value = f;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "zarv_snapshot: bad --ui %s=%s\n", key.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

// A link as it stands live: values of its own and raw rows and counters as long as they come,
// so that the diagnostics screen shows its longest lines.
void live_diag_link(const std::string& link, const InstrumentValues& values, XPlaneShared& xplane,
                    SimConnectShared& msfs) {
    const auto raw = [](size_t i) { return (i % 2 ? -1.0 : 1.0) * (123456.789012 + 1000.0 * static_cast<double>(i)); };
    if (link == "xplane") {
        xplane.connected = true;
        xplane.snapshot = values;
        for (size_t i = 0; i < xplane.raw_values.size(); ++i) xplane.raw_values[i] = raw(i);
    } else if (link == "msfs") {
        msfs.live = true;
        msfs.snapshot = values;
        for (size_t i = 0; i < MSFS_SIMVAR_COUNT; ++i) msfs.raw_values.push_back(raw(i));
        msfs.dll_path = "C:\\Program Files\\Microsoft Flight Simulator SDK\\SimConnect SDK\\lib\\SimConnect.dll";
        msfs.missing = {3, 17, 42};
        msfs.channel_label = "MobiFlight/WASMEvent";
        msfs.last_command = "(>K:HEADING_BUG_SET)";
        msfs.data_count = msfs.sent_count = msfs.pong_count = 123456789;
        msfs.last_hresult = -2147467259;
    }
}

std::vector<unsigned char> to_rgb(const std::vector<uint32_t>& pixels) {
    std::vector<unsigned char> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(pixels[i]);
    }
    return rgb;
}

bool write_png(const std::string& path, const std::vector<unsigned char>& rgb, uint64_t w, uint64_t h) {
    if (stbi_write_png(path.c_str(), static_cast<int>(w), static_cast<int>(h), 3, rgb.data(),
                       static_cast<int>(w * 3))) {
        return true;
    }
    std::fprintf(stderr, "zarv_snapshot: cannot write %s\n", path.c_str());
    return false;
}

// The window pixels that the dirty rectangles' resolve writes: every window pixel whose
// supersampled block touches a rectangle.
std::vector<uint32_t> moving_mask(const std::vector<DirtyRect>& dirty, const FrameLayout& layout) {
    std::vector<uint32_t> mask(layout.W * layout.H, 0);
    const uint64_t k = layout.k;
    for (const DirtyRect& r : dirty) {
        const uint64_t x1 = std::min((r.x + r.w + k - 1) / k, layout.W);
        const uint64_t y1 = std::min((r.y + r.h + k - 1) / k, layout.H);
        for (uint64_t y = r.y / k; y < y1; ++y) {
            for (uint64_t x = r.x / k; x < x1; ++x) mask[y * layout.W + x] = 0xFFFFFF;
        }
    }
    return mask;
}

int run(const Options& o) {
    const auto artwork = load_panel_artwork();
    if (const auto* error = std::get_if<std::string>(&artwork)) {
        std::fprintf(stderr, "zarv_snapshot: %s\n", error->c_str());
        return 1;
    }
    const PanelArtwork& art = std::get<PanelArtwork>(artwork);
    nav_artwork_set(embedded_nav_artwork());

    // The layout of one drawn pass, as the main loop makes it.
    const ContentRect c = content_rect(o.width, o.height);
    FrameLayout layout{o.width, o.height, c.offx, c.offy, c.cw, c.ch, 1};
    layout.k = o.k ? *o.k : requested_factor(read_ss_setting(get_env("ZARV_SS")), c.ch);
    SS_SCALE = static_cast<double>(layout.k);
    TWIN_LAYOUT = o.twin;
    NAV_HSI_LAYOUT = o.hsi;
    if (o.threads) {
#ifdef _WIN32
        _putenv_s("ZARV_THREADS", o.threads->c_str());
#else
        setenv("ZARV_THREADS", o.threads->c_str(), 1);
#endif
    }

    // The values reach the panel the way the window's do with no simulator: the preview as
    // the source choice gives it, then the display dynamics, which set the drums and flags
    // from the values (a first pass settles them on their targets). --slot and --bool stand
    // for what a link would have written, so they go in before the dynamics.
    InstrumentValues values =
        display_case(LinkSnapshot{}, LinkId::None, true, true, o.time).values;
    for (const auto& [i, v] : o.slots) instrument_slot(values, i) = v;
    for (const auto& [i, b] : o.flags) (&values.nav1_receiving)[i] = b;
    DisplayDynamics dynamics;
    apply_display_dynamics(dynamics, values, false, std::chrono::steady_clock::time_point{});

    // The loop's state holds the buffers, as the diagnostics screen and the badge are drawn
    // into them from it.
    AppState app;
    MainBuffers& buffers = app.buffers;
    BackgroundState background;
    background_build_if_needed(buffers, background, art, layout, values, o.twin);

    // An ordinary pass with the overlay closed: the dirty rectangles are restored from the
    // background, the panel is drawn over them and they are resolved into the window buffer.
    // The update button and the corner icons are part of a snapshot only when asked for, and
    // the settings overlay is drawn as in the first pass in which it is open.
    app.settings.nav_hsi = o.hsi;
    app.ui.panel_open = o.overlay;
    // The update section as the window shows it before any check: a build without an update
    // service (and no ZARV_UPDATE_URL) says so in place of "up to date".
    app.update = update_texts(UpdateState{}, std::nullopt, std::string(),
                              update_manifest_address(default_update_io()).has_value())
                     .draw;
    if (!apply_ui(app, o.ui)) return 2;
    // The diagnostics mode's lines and caption as the window's pass makes them with no link.
    DiagLines diag_lines;
    if (o.diag) {
        XPlaneShared xplane;
        SimConnectShared msfs;
        live_diag_link(o.diag_link, values, xplane, msfs);
        SourceSelector selector;
        const DiagSize size{o.width, o.height, layout.k};
        FrameSource source = choose_frame_source(selector, xplane, msfs, true, o.time,
                                                 std::chrono::steady_clock::time_point{}, &size);
        diag_line_twin(source.diag_lines, values, TWIN_LAYOUT.load(std::memory_order_relaxed),
                       app.settings.engine_mode);
        if (source.showing_live) diag_line_bug(source.diag_lines, values);
        diag_lines = std::move(source.diag_lines);
        app.diag_mode = true;
        app.caption = source.caption;
    }
    const OverlayView view = overlay_view(app);
    FrameDrawers drawers = frame_drawers(app, layout, values, view);
    const LayoutRect rect = layout.layout_rect();
    if (o.parts) {
        drawers.panel = [&](uint32_t* px, uint64_t len, uint64_t w, uint64_t h) {
            draw_parts_sheet(px, len, w, h, rect);
        };
    }
    if (!o.corner_icons && !o.overlay) drawers.widgets = nullptr;
    PassInputs inputs;
    inputs.preview = true;
    inputs.overlay_open = o.overlay;
    inputs.diag_mode = o.diag;
    inputs.fullscreen = app.settings.fullscreen;
    inputs.nav_hsi = app.settings.nav_hsi;
    inputs.update_button = app.update.button;
    BackdropState backdrop;
    const Composition composed =
        compose_frame(buffers, backdrop, background, layout, inputs, PassSkip{}, drawers);
    if (o.diag) draw_diag_and_badge(app, layout, diag_lines);
    if (o.parts) {
        // The sheet covers the whole content, not only the places where instruments move.
        resolve_supersampled(buffers.frame.data(), buffers.frame.size(), layout.hiW(),
                             buffers.window.data(), buffers.window.size(), o.width, o.height,
                             layout.k);
    } else {
        resolve_frame(buffers, layout, inputs, composed);
    }

    if (!write_png(o.out, to_rgb(buffers.window), o.width, o.height)) return 1;
    if (!o.moving_mask.empty() &&
        !write_png(o.moving_mask, to_rgb(moving_mask(buffers.dirty, layout)), o.width, o.height)) {
        return 1;
    }
    std::printf("%s: %llux%llu, k %llu\n", o.out.c_str(), static_cast<unsigned long long>(o.width),
                static_cast<unsigned long long>(o.height),
                static_cast<unsigned long long>(layout.k));
    return 0;
}

}  // namespace
}  // namespace zarv

int main(int argc, char** argv) {
    const auto options = zarv::parse_args(argc, argv);
    if (!options) {
        zarv::usage();
        return 2;
    }
    return zarv::run(*options);
}
