#include "main/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/numbers.h"
#include "main/settings.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "render/raster.h"
#include "render/text.h"
#include "simconnect/msfs_values.h"
#include "simconnect/simconnect.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

constexpr uint32_t DIAG_BACKGROUND = 0x0B0D10;
constexpr uint32_t DIAG_TEXT = 0x7DFF8A;
constexpr size_t LINES_PER_COLUMN = 20;
constexpr double LINE_STEP = 1.18;
// Supersampled pixels between a column's edges and its lines.
constexpr double COLUMN_INSET = 16.0;

const char* yes_no(bool b) { return b ? "true" : "false"; }

std::string header_size(const char* link, const DiagSize& s) {
    return std::string("DIAG ") + link + " " + std::to_string(s.W) + "x" + std::to_string(s.H) + " SS" +
           std::to_string(s.k) + "x";
}

template <typename T>
std::string joined(const std::vector<T>& items, const char* sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += sep;
        out += std::to_string(items[i]);
    }
    return out;
}

double raw_at(const auto& raw, size_t i) {
    return i < raw.size() ? static_cast<double>(raw[i]) : std::numeric_limits<double>::quiet_NaN();
}

// Pairs of engine values, "a/b", each with the same decimals.
std::string pair(double a, double b, int decimals) {
    return diag_fixed(a, decimals) + "/" + diag_fixed(b, decimals);
}

bool ascii_only(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void insert_after_header(DiagLines& lines, std::string line) {
    if (lines.empty()) return;
    lines.insert(lines.begin() + 1, std::move(line));
}

}  // namespace

std::string diag_fixed(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

DiagLines diag_lines_source(const XPlaneShared& xplane, const DiagSize& size) {
    DiagLines lines;
    lines.reserve(XPLANE_DATAREF_COUNT + 3);
    lines.push_back(header_size("X-PLANE", size));
    for (size_t i = 0; i < XPLANE_DATAREF_COUNT; ++i) {
        lines.push_back(std::to_string(i) + " " + XPLANE_DATAREFS[i] + " = " +
                        diag_fixed(raw_at(xplane.raw_values, i), 4));
    }
    return lines;
}

DiagLines diag_lines_source(const SimConnectShared& msfs, const DiagSize& size) {
    DiagLines lines;
    lines.reserve(MSFS_SIMVAR_COUNT + 3);
    std::string exc = "-";
    if (const auto& e = msfs.last_exception) {
        exc = std::to_string(e->exception) + "/" + std::to_string(e->send_id) + "/" + std::to_string(e->index);
    }
    lines.push_back(header_size("MSFS", size) + " ADDFAIL " + std::to_string(msfs.add_fail_count) + " EXC " + exc +
                    " EXCN " + std::to_string(msfs.exception_count) + " PKT " + std::to_string(msfs.data_count) +
                    " MISS [" + joined(msfs.missing, ",") + "] WASM " + (msfs.mobiflight_alive ? "ALIVE" : "NO-PONG") +
                    " CHAN " + msfs.channel_label + " SENT " + std::to_string(msfs.sent_count) + " PONG " +
                    std::to_string(msfs.pong_count) + " REG " + std::to_string(msfs.register_count) + " HR " +
                    std::to_string(msfs.last_hresult) + " LAST [" + msfs.last_command + "] DLL " + msfs.dll_path);
    for (size_t i = 0; i < MSFS_SIMVAR_COUNT; ++i) {
        lines.push_back(std::to_string(i) + " " + MSFS_SIMVARS[i].name + " [" + MSFS_SIMVARS[i].unit + "] = " +
                        diag_fixed(raw_at(msfs.raw_values, i), 4));
    }
    return lines;
}

void diag_no_sim(DiagLines& lines, const std::string& status) { lines = {"DIAG NO SIM " + status}; }

void diag_line_twin(DiagLines& lines, const InstrumentValues& v, bool twin, uint8_t engine_mode) {
    insert_after_header(
        lines, std::string("TWIN ") + yes_no(twin) + " MODE " + std::to_string(engine_mode) + " ENG " +
                   diag_fixed(v.engine_count, 0) + " RPM " + pair(v.eng1_rpm, v.eng2_rpm, 0) + " EGT " +
                   pair(v.eng1_egt_c, v.eng2_egt_c, 0) + " CHT " + pair(v.eng1_cht_c, v.eng2_cht_c, 0) + " OILT " +
                   pair(v.eng1_oil_temp_c, v.eng2_oil_temp_c, 0) + " OILP " +
                   pair(v.eng1_oil_press_psi, v.eng2_oil_press_psi, 0) + " FF " +
                   pair(v.eng1_fuel_flow_gph, v.eng2_fuel_flow_gph, 1) + " VOLT " + pair(v.bus1_volts, v.bus2_volts, 1) +
                   " FUEL " + pair(v.fuel_left_gal, v.fuel_right_gal, 1) + " CAP " +
                   pair(v.fuel_left_cap_gal, v.fuel_right_cap_gal, 1));
}

void diag_line_bug(DiagLines& lines, const InstrumentValues& v) {
    insert_after_header(lines, "BUG " + diag_fixed(v.heading_bug_deg, 2) + " HDG " + diag_fixed(v.heading_deg, 2) +
                                   " SCR " + diag_fixed(v.heading_bug_rel_deg, 2));
}

std::string diag_log_text(const DiagLines& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

bool diag_log_due(double anim_clock) { return trunc_saturating<int64_t>(anim_clock * 20.0) % 20 == 0; }

std::string diag_log_path() { return path_beside_executable("diag.log"); }

void draw_diag_screen(uint32_t* pixels, uint64_t len, uint64_t hiW, uint64_t hiH, const DiagLines& lines,
                      uint64_t clear_of) {
    if (lines.empty()) return;
    const int64_t y0 = std::max<int64_t>(RENDER_BAND.y0, 0);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(hiH), RENDER_BAND.y1);
    for (int64_t y = y0; y < y1; ++y) {
        const uint64_t row = static_cast<uint64_t>(y) * hiW;
        if (row + hiW > len) break;
        std::fill(pixels + row, pixels + row + hiW, DIAG_BACKGROUND);
    }

    const double size = std::clamp(static_cast<double>(hiH) / 22.0, 12.0, 34.0);
    const double top = std::max(14.0, static_cast<double>(clear_of));
    const double half = static_cast<double>(hiW) / 2.0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const double column = static_cast<double>(i / LINES_PER_COLUMN);
        const double left = COLUMN_INSET + column * half;
        const double y = top + static_cast<double>(i % LINES_PER_COLUMN) * size * LINE_STEP + size / 2.0;
        if (left >= static_cast<double>(hiW)) continue;  // only diag.log shows these
        // Each column ends as far short of its right edge as its lines start past its left;
        // a longer line is cut there, whole in diag.log.
        const double right = (column + 1) * half - COLUMN_INSET;
        if (right <= left) continue;
        if (ascii_only(lines[i])) {
            const FittedText shown = fit_gauge_text(lines[i], size, size, true, right - left);
            // Centred on the measured width, every line starts at the column's left edge. The
            // clip keeps ink past the advance, and the samples' spread onto the next pixel,
            // inside the column too.
            const double centre = left + gauge_text_width(shown.text, size, true) / 2.0;
            draw_gauge_text(pixels, len, hiW, hiH, centre, y, shown.text, size, 0.0, DIAG_TEXT, true,
                            std::pair{0.0, right - 1.0});
        } else {
            // Status texts are Chinese, which only the interface font has.
            const FittedText shown = fit_ui_text(lines[i], size, size, right - left);
            draw_ui_text(pixels, len, hiW, hiH, left, y, shown.text, size, DIAG_TEXT,
                         PixelClip{0, 0, static_cast<int64_t>(std::floor(right)), static_cast<int64_t>(hiH)});
        }
    }
}

void write_diag_log_when_due(const DiagLines& lines, double anim_clock) {
    // A view for whoever watches it, rewritten three times a second from the loop: the pass must
    // not wait for the disk, and a crash may cost the latest lines.
    if (!lines.empty() && diag_log_due(anim_clock))
        replace_file_unflushed(path_from_utf8(diag_log_path()), diag_log_text(lines));
}

}  // namespace zarv
