#pragma once
// The simulation variables the MSFS link asks for and how they become an InstrumentValues record.
#include <array>
#include <cstddef>
#include <optional>

#include "panel/instrument_values.h"

namespace zarv {

struct SimVarRow {
    const char* name;
    const char* unit;
};

inline constexpr std::size_t MSFS_SIMVAR_COUNT = 71;
// Row i is data definition and request FIRST_SIMVAR_ID + i; every value arrives as one f64.
inline constexpr unsigned FIRST_SIMVAR_ID = 100;
extern const std::array<SimVarRow, MSFS_SIMVAR_COUNT> MSFS_SIMVARS;

using MsfsValues = std::array<double, MSFS_SIMVAR_COUNT>;
using MsfsReceived = std::array<bool, MSFS_SIMVAR_COUNT>;

// Rows the panel cannot be drawn without: nothing is published until all have arrived.
inline constexpr std::size_t MSFS_KEY_ROWS[6] = {0, 1, 2, 3, 6, 7};

// Which of the two autopilot heading rows the bug follows; lives for one connection.
struct HeadingBugChoice {
    int selected = 0;  // 0: AUTOPILOT HEADING LOCK DIR:1, 1: :2
    bool locked = false;
    std::optional<double> previous[2];
};

// One conversion of the latest values. `received` marks rows seen since connect; `choice` is
// updated (the bug follows whichever autopilot heading row the user turns).
InstrumentValues convert_msfs_values(const MsfsValues& v, const MsfsReceived& received, HeadingBugChoice& choice);

}  // namespace zarv
