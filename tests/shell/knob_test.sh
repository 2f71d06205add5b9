#!/usr/bin/env bash
# The heading instrument as a knob, with an X-Plane stand-in held still at heading 90 and bug
# 120: wheel notches over the directional gyro move the bug on screen and reach the stand-in as
# DREF writes, a double click sets the bug to the heading, and the simulator's own bug moves
# the bug on screen while the knob is idle. Each picture of the gyro must equal, pixel for
# pixel, the snapshot tool's gyro for that heading and bug.
# usage: knob_test.sh PROGRAM SNAPSHOT_TOOL XPLANE_PEER native|wine SOURCE_DIR
set -u
program=$1 snapshot=$2 peer=$3 mode=$4 src=$5
. "$src/tests/shell/lib.sh"
own_network "$@"
need_display "$@"

begin_peer_test

export ZARV_SS=2 ZARV_NO_UPDATE=1
live='^ZARV Gauges - X-Plane connected \| 1600x900 SS2x [0-9]+ms$'
bug_dref=sim/cockpit2/autopilot/heading_dial_deg_mag_pilot

# The gyro of the single-engine layout: centre (0.4967, 0.5615) of the 1600 x 900 content.
knob_x=795 knob_y=505
gyro_crop="290x290+$((knob_x - 145))+$((knob_y - 145))"

# The gyro at heading 90 for each bug the test expects (the bug relative to the heading).
cd "$work"
for rel in 30 1 31 29 0 110; do
    run_built "$snapshot" --k 2 --slot 5=90 --slot 8=90 --slot 7=$rel "full_$rel.png" >snap.txt 2>&1 ||
        fail "snapshot: $(cat snap.txt)"
    convert "full_$rel.png" -crop "$gyro_crop" +repage "gyro_$rel.png"
done

gyro_is() {
    client_shot "$work/shot.png"
    convert "$work/shot.png" -crop "$gyro_crop" +repage "$work/gyro.png"
    local off
    off=$(compare -metric AE "$work/gyro.png" "$work/gyro_$1.png" null: 2>&1)
    [ "$off" = 0 ]
}
# expect_gyro REL: within 15 s (each look takes a while on a busy machine).
expect_gyro() {
    local until=$((SECONDS + 15))
    while ! gyro_is "$1"; do
        [ "$SECONDS" -lt "$until" ] && continue
        [ -n "${KNOB_KEEP:-}" ] && cp "$work/gyro.png" "$work/shot.png" "$KNOB_KEEP/"
        fail "the gyro does not show the bug $1 degrees right of the heading ($(compare -metric AE \
            "$work/gyro.png" "$work/gyro_$1.png" null: 2>&1) pixels differ); the stand-in got: \
            $(grep DREF "$work/peer.txt")"
    done
}
# The stand-in has received a bug write of this value.
dref_seen() { grep -q "DREF from .*: $bug_dref = $1 " "$work/peer.txt"; }
expect_dref() { wait_until 10 dref_seen "$1" || fail "no DREF of $1: $(grep DREF "$work/peer.txt")"; }

start_peer "$work/peer.txt" --frozen 1 --commands peer_cmd.txt
mkdir -p "$work/app"
printf 'nav_hsi=0\n' >"$work/app/settings.ini"  # the classic gyro
start_program "$work/app"
expect_title "$live" 30
expect_gyro 30

origin=($(client_origin))
xdotool windowfocus --sync "$id" >/dev/null 2>&1 || xdotool windowfocus "$id"
xdotool mousemove "$((origin[0] + knob_x))" "$((origin[1] + knob_y))"
sleep 0.5

# A double click: the bug to the heading. Each press lasts a few frames.
xdotool mousedown 1; sleep 0.08; xdotool mouseup 1
sleep 0.08
xdotool mousedown 1; sleep 0.08; xdotool mouseup 1
expect_gyro 0
expect_dref 90.00
# One notch: a degree on from there. (Whether the first values of the link already count as
# a change of the simulator's bug, which the knob would then start from, depends on how the
# first replies arrive; the double click makes the start the same every time.)
xdotool click 4
expect_gyro 1
expect_dref 91.00
# Three notches with Shift go on from there, 10 degrees each.
xdotool keydown shift
sleep 0.3
xdotool click --repeat 3 --delay 150 4
sleep 0.3
xdotool keyup shift
expect_gyro 31
expect_dref 121.00
# Two notches back.
xdotool click --repeat 2 --delay 150 5
expect_gyro 29
expect_dref 119.00

# The simulator's own bug, 2 s and more after the last command.
sleep 3
writes=$(grep -c DREF "$work/peer.txt")
peer_command bug 200
expect_gyro 110
[ "$(grep -c DREF "$work/peer.txt")" = "$writes" ] || fail "the simulator's own change was written back"

quit_with_escape
echo "ok"
