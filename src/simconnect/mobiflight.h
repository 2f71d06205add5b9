#pragma once
// How the MSFS link talks to the MobiFlight event module inside the simulator: command texts
// written into client-data areas, the areas and their ids, and the heading-bug values it sends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "simconnect/simconnect_api.h"

namespace zarv {

struct HeadingBugVar {
    const char* name;
    const char* unit;
};

// Written with every absolute heading-bug set; row i is data definition FIRST_HEADING_BUG_VAR_ID + i.
inline constexpr std::size_t HEADING_BUG_VAR_COUNT = 9;
inline constexpr sc::DWORD FIRST_HEADING_BUG_VAR_ID = 200;
inline constexpr HeadingBugVar HEADING_BUG_VARS[HEADING_BUG_VAR_COUNT] = {
    {"AUTOPILOT HEADING LOCK DIR", "degrees"},
    {"AUTOPILOT HEADING LOCK DIR:1", "degrees"},
    {"AUTOPILOT HEADING LOCK DIR:2", "degrees"},
    {"L:HSI_heading_bug", "number"},
    {"L:AUTOPILOT_heading_bug", "number"},
    {"L:AUTOPILOT_hdg_bug", "number"},
    {"L:HSI_hdg_bug", "number"},
    {"L:AUTOPILOT_heading", "number"},
    {"L:heading_bug", "number"},
};

// Client-data areas, by the link's own ids.
inline constexpr sc::DWORD MF_AREA_COMMAND = 1;  // the module's shared channel
inline constexpr sc::DWORD MF_AREA_RESPONSE = 2;
inline constexpr sc::DWORD MF_AREA_OWN_COMMAND = 3;  // this program's own channel
inline constexpr sc::DWORD MF_AREA_OWN_RESPONSE = 4;
inline constexpr sc::DWORD MF_AREA_OWN_LVARS = 5;
inline constexpr sc::DWORD MF_CLIENT_DATA_DEFINITION = 10;
inline constexpr sc::DWORD MF_REQUEST_OWN_RESPONSE = 10;
inline constexpr sc::DWORD MF_REQUEST_RESPONSE = 11;
inline constexpr std::size_t MF_BLOCK_SIZE = 1024;
inline constexpr std::size_t MF_LVARS_SIZE = 4096;

inline constexpr const char* MF_DUMMY = "MF.DummyCmd";
inline constexpr const char* MF_REGISTER = "MF.Clients.Add.ZARVG";
inline constexpr const char* MF_PING = "MF.Ping";

inline constexpr sc::DWORD EVENT_HEADING_BUG_SET = 9001;
inline constexpr sc::DWORD EVENT_HEADING_BUG_INC = 9002;
inline constexpr sc::DWORD EVENT_HEADING_BUG_DEC = 9003;
inline constexpr int MAX_KNOB_STEPS = 40;

using MobiflightBlock = std::array<unsigned char, MF_BLOCK_SIZE>;

// The text's first bytes, at most 1,023 so a terminating zero always follows, then zeros.
MobiflightBlock mobiflight_command_block(std::string_view text);

// The command that has the module run HEADING_BUG_SET with the heading, one decimal.
std::string heading_bug_set_command(double heading);

// Knob steps sent as INC/DEC events: rounded half away from zero, at most 40 either way, 0 for NaN.
int knob_event_steps(double delta);

// HEADING_BUG_SET's data: the heading rounded to whole degrees in 0 ... 359 (359.6 gives 0).
sc::DWORD heading_bug_event_data(double heading);

// True when a CLIENT_DATA record's area bytes (from byte 40, at most 1,024 of them) hold "MF.Pong".
bool client_data_has_pong(const unsigned char* record, std::size_t size);

}  // namespace zarv
