#!/usr/bin/env bash
# "--diag": the window shows the dark screen with green lines in place of the instruments, and
# diag.log beside the executable holds the same lines: with no simulator the no-simulator line
# and the engine line, which start below the caption badge; with an X-Plane stand-in live the
# header, the heading-bug and engine lines and the 72 raw rows.
# usage: diag_test.sh PROGRAM XPLANE_PEER native|wine SOURCE_DIR [PICTURE_DIR]
set -u
program=$1 peer=$2 mode=$3 src=$4 keep=${5:-}
. "$src/tests/shell/lib.sh"
own_network "$@"
need_display "$@"

begin_peer_test

export ZARV_SS=2 ZARV_NO_UPDATE=1
no_sim='^ZARV Gauges - 未连接 MSFS/X-Plane：.+ \| 1600x900 SS2x [0-9]+ms$'
live='^ZARV Gauges - X-Plane connected \| 1600x900 SS2x [0-9]+ms$'
log() { cat "$app/diag.log" 2>/dev/null; }
# A log line count, counting the last line that has no line feed after it.
log_lines() { log | awk 'END { print NR }'; }
log_has_lines() { [ "$(log_lines)" = "$1" ]; }

# share COLOUR PICTURE: the percentage of the picture's pixels of exactly that colour.
share() {
    convert "$2" -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:round(100*mean)]' info:
}
# greenish PICTURE: pixels whose green is well above red and blue, as text in 0x7DFF8A.
greenish() {
    convert "$1" -fx 'g > 0.6 && g > r + 0.2 && g > b + 0.2 ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:
}

# The stand-in holds the simulator's port from the start, silent at first, so that no
# simulator of another test on this machine can answer.
echo silent >"$work/peer_cmd.txt"
start_peer "$work/peer.txt" --frozen 1 --commands peer_cmd.txt
start_program "$work/app" --diag
expect_title "$no_sim" 30

# No simulator: two lines, the second with the preview's engines (twin layout, automatic mode).
wait_until 30 log_has_lines 2 || fail "diag.log: '$(log)'"
line1=$(log | sed -n 1p)
line2=$(log | sed -n 2p)
[[ "$line1" == "DIAG NO SIM "?* ]] || fail "line 1: $line1"
grep -q '[^ -~]' <<<"$line1" || fail "line 1 carries no Chinese status text: $line1"
[[ "$line2" =~ ^TWIN\ true\ MODE\ 0\ ENG\ [0-9]+\ RPM\ [0-9]+/[0-9]+\ .*\ FF\ [0-9]+\.[0-9]/[0-9]+\.[0-9]\ .*CAP\ [0-9.]+/[0-9.]+$ ]] ||
    fail "line 2: $line2"

client_shot "$work/nosim.png"
dark=$(share '#0B0D10' "$work/nosim.png")
[ "$dark" -ge 90 ] || fail "only $dark % of the window is the dark screen"
text=$(greenish "$work/nosim.png")
[ "$text" -gt 1000 ] || fail "no green lines ($text pixels)"
found=$(lines_below_badge "$work/nosim.png") || fail "the caption badge hides diagnostics lines ($found)"
[ -n "$keep" ] && cp "$work/nosim.png" "$keep/diag_nosim_$mode.png"

# The X-Plane stand-in answers, its flight held still: 75 lines, values with their decimals.
peer_command answer
expect_title "$live" 30
wait_until 30 log_has_lines 75 || fail "diag.log with X-Plane has $(log_lines) lines: $(log | head -3)"
[ "$(log | sed -n 1p)" = "DIAG X-PLANE 1600x900 SS2x" ] || fail "header: $(log | sed -n 1p)"
[ "$(log | sed -n 2p)" = "BUG 120.00 HDG 90.00 SCR 30.00" ] || fail "bug line: $(log | sed -n 2p)"
[[ "$(log | sed -n 3p)" == "TWIN false MODE 0 ENG 1 RPM 2350/0 "* ]] || fail "engine line: $(log | sed -n 3p)"
[ "$(log | sed -n 4p)" = "0 sim/flightmodel/position/indicated_airspeed = 110.0000" ] || fail "row 0: $(log | sed -n 4p)"
[ "$(log | sed -n 10p)" = "6 sim/cockpit2/autopilot/heading_dial_deg_mag_pilot = 120.0000" ] || fail "row 6: $(log | sed -n 10p)"
rows=$(log | sed -n '4,75p' | grep -cE '^[0-9]+ sim/[^ ]+ = (-?[0-9]+\.[0-9]{4}|NaN)$')
[ "$rows" = 72 ] || fail "$rows of 72 rows well formed"
[ "$(log | sed -n 75p | cut -d' ' -f1)" = 71 ] || fail "last row: $(log | sed -n 75p)"

client_shot "$work/live.png"
dark=$(share '#0B0D10' "$work/live.png")
[ "$dark" -ge 80 ] || fail "only $dark % of the live window is the dark screen"
text=$(greenish "$work/live.png")
[ "$text" -gt 10000 ] || fail "too few green pixels for 40 lines ($text)"
[ -n "$keep" ] && cp "$work/live.png" "$keep/diag_live_$mode.png"

kill_tree "$peer_pid"
peer_pid=""
quit_with_escape
echo "ok"
