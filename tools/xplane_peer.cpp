// Plays X-Plane for the gauges by hand: listens on UDP (127.0.0.1:49000 unless told otherwise),
// answers dataref subscriptions with a scripted flight (gentle S-turns while climbing and
// descending, one engine running) and applies heading-bug writes, printing what arrives.
//
//   zarv_xplane_peer [--port N] [--seconds S] [--pause-at S --pause-for S] [--frozen 1]
//                    [--commands F]
//
// --seconds ends the flight after S seconds (default: never); --pause-at/--pause-for stop all
// replies for a while, as a paused or closed simulator does. --frozen 1 holds the flight at its
// first moment (heading 90, wings level), so that only what the program is asked to change
// moves on its panel. With --commands, the lines of a file F are carried out as soon as it
// appears, and F is removed: "bug V" sets the simulator's own heading bug (as a pilot turning
// the knob in the cockpit), "silent" stops the replies (the port stays held), "answer" resumes
// them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "../tests/xplane/xplane_peer.h"
#include "base/angles.h"

namespace {

using namespace zarv;

struct Args {
    int port = 49000;
    double seconds = 0;  // 0: run until killed
    double pause_at = -1;
    double pause_for = 0;
    bool frozen = false;
    std::string commands;
};

bool parse_args(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        if (i + 1 >= argc) return false;
        const std::string text = argv[++i];
        const double v = std::atof(text.c_str());
        if (k == "--commands") {
            a.commands = text;
        } else if (k == "--frozen") {
            a.frozen = v != 0;
        } else if (k == "--port") {
            a.port = static_cast<int>(v);
        } else if (k == "--seconds") {
            a.seconds = v;
        } else if (k == "--pause-at") {
            a.pause_at = v;
        } else if (k == "--pause-for") {
            a.pause_for = v;
        } else {
            return false;
        }
    }
    return a.port > 0 && a.port < 65536;
}

void set(XPlanePeer& peer, const char* path, double v) { peer.set(path, static_cast<float>(v)); }

// Values that stay put for the whole flight.
void aircraft(XPlanePeer& peer) {
    set(peer, "sim/aircraft/view/acf_Vso", 40);
    set(peer, "sim/aircraft/view/acf_Vs", 48);
    set(peer, "sim/aircraft/view/acf_Vfe", 85);
    set(peer, "sim/aircraft/view/acf_Vno", 129);
    set(peer, "sim/aircraft/view/acf_Vne", 163);
    set(peer, "sim/aircraft/engine/acf_num_engines", 1);
    set(peer, "sim/aircraft/weight/acf_m_fuel_tot", 336);  // lb
    set(peer, "sim/aircraft/overflow/acf_tank_rat[0]", 0.5);
    set(peer, "sim/aircraft/overflow/acf_tank_rat[1]", 0.5);
    set(peer, "sim/aircraft/overflow/acf_num_tanks", 2);
    set(peer, "sim/aircraft/electrical/acf_nom_gen_volt", 28);
    set(peer, "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", 29.92);
    set(peer, "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", 120);
    set(peer, "sim/cockpit2/radios/actuators/nav1_obs_deg_mag_pilot", 270);
    set(peer, "sim/cockpit2/radios/actuators/nav2_obs_deg_mag_pilot", 95);
    set(peer, "sim/cockpit2/radios/indicators/nav1_flag_from_to_pilot", 1);
    set(peer, "sim/cockpit2/radios/indicators/nav2_flag_from_to_pilot", 2);
    set(peer, "sim/cockpit2/radios/actuators/com1_frequency_hz", 11830);
    set(peer, "sim/cockpit2/radios/actuators/com1_standby_frequency_hz", 12190);
    set(peer, "sim/cockpit2/radios/actuators/com2_frequency_hz", 12345);
    set(peer, "sim/cockpit2/radios/actuators/com2_standby_frequency_hz", 12650);
    set(peer, "sim/cockpit2/radios/actuators/nav1_frequency_hz", 11010);
    set(peer, "sim/cockpit2/radios/actuators/nav1_standby_frequency_hz", 10850);
    set(peer, "sim/cockpit2/radios/actuators/nav2_frequency_hz", 11370);
    set(peer, "sim/cockpit2/radios/actuators/nav2_standby_frequency_hz", 11180);
    set(peer, "sim/cockpit2/radios/actuators/adf1_frequency_hz", 362);
    set(peer, "sim/cockpit2/radios/actuators/transponder_code", 1200);
    set(peer, "sim/cockpit2/radios/actuators/transponder_mode", 2);
    set(peer, "sim/time/sim_speed", 1);
}

// The flight at t seconds.
void fly(XPlanePeer& peer, double t) {
    const double w_turn = 2 * PI / 120, w_climb = 2 * PI / 90;
    const double turn_rate = 3 * std::sin(w_turn * t);  // deg/s
    const double heading = std::fmod(90 + 3 / w_turn * (1 - std::cos(w_turn * t)), 360.0);
    const double bank = 7 * turn_rate;
    const double ias = 110 + 5 * std::sin(t / 17);
    const double altitude = 3000 + 200 * std::sin(w_climb * t);
    const double vvi = 200 * w_climb * std::cos(w_climb * t) * 60;  // ft/min
    const double pitch = 2 + std::atan(vvi / (ias * 101.27)) * 180 / PI;
    const double fuel_kg = 130 - 0.002 * t;

    set(peer, "sim/flightmodel/position/indicated_airspeed", ias);
    set(peer, "sim/flightmodel/position/theta", pitch);
    set(peer, "sim/flightmodel/position/phi", bank);
    set(peer, "sim/cockpit2/gauges/indicators/pitch_vacuum_deg_pilot", pitch);
    set(peer, "sim/cockpit2/gauges/indicators/roll_vacuum_deg_pilot", bank);
    set(peer, "sim/cockpit2/gauges/indicators/altitude_ft_pilot", altitude);
    set(peer, "sim/flightmodel/position/y_agl", (altitude - 650) / 3.28084);
    set(peer, "sim/cockpit2/gauges/indicators/vvi_fpm_pilot", vvi);
    for (const char* h : {"sim/cockpit2/gauges/indicators/heading_vacuum_deg_mag_pilot",
                          "sim/cockpit2/gauges/indicators/compass_heading_deg_mag",
                          "sim/cockpit2/gauges/indicators/heading_electric_deg_mag_pilot",
                          "sim/cockpit2/gauges/indicators/heading_AHARS_deg_mag_pilot"}) {
        set(peer, h, heading);
    }
    set(peer, "sim/cockpit2/gauges/indicators/slip_deg", 1.5 * std::sin(t / 7));

    set(peer, "sim/cockpit2/engine/indicators/engine_speed_rpm[0]", 2350 + 20 * std::sin(t / 11));
    set(peer, "sim/cockpit2/engine/indicators/oil_temperature_deg_C[0]", 85 + 2 * std::sin(t / 60));
    set(peer, "sim/cockpit2/engine/indicators/oil_pressure_psi[0]", 62);
    set(peer, "sim/cockpit2/engine/indicators/fuel_flow_kg_sec[0]", 0.0075);
    for (const char* egt : {"sim/cockpit2/engine/indicators/EGT_deg_C[0]", "sim/cockpit2/engine/indicators/EGT_deg_cel[0]"}) {
        set(peer, egt, 650 + 10 * std::sin(t / 13));
    }
    for (const char* cht : {"sim/cockpit2/engine/indicators/CHT_deg_C[0]", "sim/cockpit2/engine/indicators/CHT_deg_cel[0]"}) {
        set(peer, cht, 180 + 5 * std::sin(t / 19));
    }
    set(peer, "sim/cockpit2/electrical/bus_volts[0]", 28.1);
    set(peer, "sim/flightmodel/weight/m_fuel_total", fuel_kg);
    set(peer, "sim/flightmodel/weight/m_fuel[0]", fuel_kg / 2);
    set(peer, "sim/flightmodel/weight/m_fuel[1]", fuel_kg / 2);
    set(peer, "sim/cockpit2/fuel/fuel_quantity[0]", fuel_kg / 2);
    set(peer, "sim/cockpit2/fuel/fuel_quantity[1]", fuel_kg / 2);

    set(peer, "sim/cockpit2/radios/indicators/nav1_hdef_dots_pilot", 1.5 * std::sin(t / 23));
    set(peer, "sim/cockpit2/radios/indicators/nav1_vdef_dots_pilot", 0.8 * std::sin(t / 29));
    set(peer, "sim/cockpit2/radios/indicators/nav2_hdef_dots_pilot", -1.0 * std::sin(t / 31));
    set(peer, "sim/cockpit2/radios/indicators/adf1_relative_bearing_deg", std::fmod(400 - heading, 360.0));
    set(peer, "sim/time/local_time_sec", 36000 + t);
    set(peer, "sim/time/hobbs_time", 1234.5 * 3600 + t);
}

// The lines of the command file, when it is there.
void run_commands(XPlanePeer& peer, const std::string& file, double t, bool& silent) {
    std::ifstream in(file);
    if (!in) return;
    std::string word;
    while (in >> word) {
        if (word == "bug") {
            double bug = 0;
            in >> bug;
            set(peer, "sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", bug);
            std::printf("%7.1f s  own bug %.2f\n", t, bug);
        } else if (word == "silent" || word == "answer") {
            silent = word == "silent";
        }
    }
    in.close();
    std::remove(file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!parse_args(argc, argv, args)) {
        std::fprintf(stderr, "usage: zarv_xplane_peer [--port N] [--seconds S] [--pause-at S --pause-for S] "
                             "[--frozen 1] [--commands F]\n");
        return 2;
    }
    auto opened = XPlanePeer::open("127.0.0.1:" + std::to_string(args.port));
    if (auto* err = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", args.port, err->c_str());
        return 1;
    }
    XPlanePeer& peer = *std::get<std::unique_ptr<XPlanePeer>>(opened);
    std::printf("playing X-Plane on %s\n", peer.address().c_str());
    std::fflush(stdout);

    aircraft(peer);
    const auto start = std::chrono::steady_clock::now();
    size_t subs_seen = 0, writes_seen = 0;
    bool paused = false;
    bool silent = false;
    double next_report = 1;
    for (;;) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (args.seconds > 0 && t >= args.seconds) break;
        fly(peer, args.frozen ? 0.0 : t);
        if (!args.commands.empty()) run_commands(peer, args.commands, t, silent);

        const bool pause = silent || (args.pause_at >= 0 && t >= args.pause_at && t < args.pause_at + args.pause_for);
        if (pause != paused) {
            paused = pause;
            peer.set_answering(!pause);
            std::printf("%7.1f s  %s\n", t, pause ? "pausing replies" : "replying again");
        }
        const auto writes = peer.writes();
        for (; writes_seen < writes.size(); ++writes_seen) {
            const auto& w = writes[writes_seen];
            std::printf("%7.1f s  DREF from %s: %s = %.2f (%zu bytes)\n", t, w.from.c_str(), w.path.c_str(),
                        static_cast<double>(w.value), w.size);
        }
        if (t >= next_report) {
            next_report = std::floor(t) + 5;
            const size_t subs = peer.subscriptions().size();
            std::printf("%7.1f s  subscriptions %zu (+%zu), reply rounds %zu, unknown packets %zu\n", t, subs,
                        subs - subs_seen, peer.replies_sent(), peer.unknown_packets());
            subs_seen = subs;
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
