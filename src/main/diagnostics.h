#pragma once
// "--diag": a dark screen of text lines with the active link's raw values and counters in place
// of the instruments, rewritten into diag.log next to the executable about every 20th pass.
#include <cstdint>
#include <string>
#include <vector>

#include "panel/instrument_values.h"

namespace zarv {

struct XPlaneShared;
struct SimConnectShared;

using DiagLines = std::vector<std::string>;

// The pass's window size and supersample factor, for the header.
struct DiagSize {
    uint64_t W = 0, H = 0, k = 1;
};

// Fixed-point with n decimals; "NaN" for a value that is not a number.
std::string diag_fixed(double v, int decimals);

// Header and one row per raw value. The caller holds the link's lock.
DiagLines diag_lines_source(const XPlaneShared& xplane, const DiagSize& size);
DiagLines diag_lines_source(const SimConnectShared& msfs, const DiagSize& size);
// No simulator to show: the lines become the one "DIAG NO SIM" line with the link's status.
void diag_no_sim(DiagLines& lines, const std::string& status);

// Insert after the header (line 1), so the bug line, inserted later, comes before the engines.
void diag_line_twin(DiagLines& lines, const InstrumentValues& frame, bool twin, uint8_t engine_mode);
void diag_line_bug(DiagLines& lines, const InstrumentValues& frame);

// The lines joined by line feeds, no feed after the last.
std::string diag_log_text(const DiagLines& lines);
// diag.log is rewritten when trunc(anim_clock * 20) is a multiple of 20.
bool diag_log_due(double anim_clock);
// Where diag.log goes: beside the executable, or the bare name when that folder is unknown.
std::string diag_log_path();

// Covers the supersampled frame (rows of this thread's band) with the screen and its lines. The
// lines start below row clear_of, so that what is drawn over the screen's top rows (the caption
// badge) hides none of them.
void draw_diag_screen(uint32_t* pixels, uint64_t len, uint64_t hiW, uint64_t hiH, const DiagLines& lines,
                      uint64_t clear_of = 0);
// Rewrites diag.log when due; a failed write is tried again at the next due pass.
void write_diag_log_when_due(const DiagLines& lines, double anim_clock);

}  // namespace zarv
