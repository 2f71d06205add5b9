#!/usr/bin/env bash
# The running program shows the panel: on screen, everything outside the instruments is the
# background the snapshot tool draws through the same code, pixel for pixel, and the
# instruments move. With an X-Plane stand-in on the simulator's port the title says the link
# is connected; when it goes away the title falls back to the no-simulator line.
# usage: panel_test.sh PROGRAM SNAPSHOT_TOOL XPLANE_PEER native|wine SOURCE_DIR
set -u
program=$1 snapshot=$2 peer=$3 mode=$4 src=$5
. "$src/tests/shell/lib.sh"
own_network "$@"
need_display "$@"

begin_peer_test

# The factor is fixed so that a slow machine's fall-back cannot change the picture.
export ZARV_SS=2
no_sim='^ZARV Gauges - 未连接 MSFS/X-Plane：.+ \| 1600x900 SS2x [0-9]+ms$'
live='^ZARV Gauges - X-Plane connected \| 1600x900 SS2x [0-9]+ms$'

# The defaults show the preview, which picks the twin-engine layout, with the HSI.
cd "$work"
run_built "$snapshot" --twin --hsi --k 2 --moving-mask mask.png snap.png >snap.txt 2>&1 ||
    fail "snapshot: $(cat snap.txt)"
# The X-Plane stand-in flies a single-engine aircraft, which the automatic layout follows.
run_built "$snapshot" --hsi --k 2 --moving-mask single_mask.png single.png >snap.txt 2>&1 ||
    fail "snapshot: $(cat snap.txt)"

start_program "$work/app"

expect_title "$no_sim" 10

# The static part of the picture must be a fair share of it for the comparison to mean much.
still_pixels=$(convert mask.png -negate -format '%[fx:round(mean*w*h)]' info:)
[ "$still_pixels" -gt 150000 ] || fail "only $still_pixels static pixels to compare"

client_shot shot1.png
off=$(differ_where shot1.png snap.png still)
[ "$off" = 0 ] || fail "$off pixels of the background differ from the snapshot"
# No simulator: the caption badge says so at the top left.
[ "$(pixel_of shot1.png 12 12)" = "$BADGE_FILL" ] || fail "no caption badge: $(pixel_of shot1.png 12 12)"
sleep 1
client_shot shot2.png
off=$(differ_where shot1.png shot2.png still)
[ "$off" = 0 ] || fail "$off background pixels changed between two frames"
moved=$(differ_where shot1.png shot2.png moving)
[ "$moved" -gt 500 ] || fail "the preview does not move ($moved pixels changed)"

# An X-Plane stand-in on the simulator's port for 20 s: connected within a few seconds; once
# it has gone the link is lost after 2 s of silence and the display keeps its last values
# for 5 s more.
run_built "$peer" --seconds 20 >"$work/peer.txt" 2>&1 &
peer_pid=$!
expect_title "$live" 15
# The layout follows the aircraft a few frames later, and a slow build (the sanitizers) takes
# a while to draw the new background: wait for it rather than for a fixed time.
live_background() {
    client_shot live.png
    off=$(differ_where live.png single.png still single_mask.png)
    [ "$off" = 0 ]
}
wait_until 10 live_background ||
    fail "live: $off background pixels differ from the single-engine snapshot"
[ "$(pixel_of live.png 12 12)" != "$BADGE_FILL" ] || fail "live, yet the caption badge stays"
wait "$peer_pid"
peer_pid=""
expect_title "$no_sim" 30

quit_with_escape

# With the preview off the window stands still on the preview's first picture, and the snapshot
# tool takes its values through the same source path, display dynamics included: the
# navigation indicator's TO/FROM drum and flags show what the window shows.
run_built "$snapshot" --twin --k 2 --time 0 first.png >snap.txt 2>&1 || fail "snapshot: $(cat snap.txt)"
mkdir -p "$work/still"
printf 'preview=0\nnav_hsi=0\n' >"$work/still/settings.ini"
start_program "$work/still"
# The first navigation indicator, at the top right, clear of the corner icons. A slow build
# (the sanitizers) may take a while over its first frames: wait for the picture.
crop='180x180+1324+82'
convert first.png -crop "$crop" +repage first_vor.png
still_vor_matches() {
    client_shot still.png
    convert still.png -crop "$crop" +repage still_vor.png
    off=$(compare -metric AE still_vor.png first_vor.png null: 2>&1 | cut -d' ' -f1)
    [ "$off" = 0 ]
}
wait_until 10 still_vor_matches ||
    fail "the navigation indicator differs from the snapshot in $off pixels"
quit_with_escape
echo "ok"
