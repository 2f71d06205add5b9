#!/usr/bin/env bash
# The settings overlay on screen: the gear and fullscreen icons stand top right in every frame;
# F2 shows the settings panel over the instruments dimmed behind it, drawn pixel for pixel as the
# snapshot tool draws it; while it is open the instruments behind stay frozen and only the
# overlay is redrawn (the caret's blink); F2 again brings back the live, undimmed panel.
# usage: overlay_test.sh PROGRAM SNAPSHOT_TOOL native|wine SOURCE_DIR
set -u
program=$1 snapshot=$2 mode=$3 src=$4
. "$src/tests/shell/lib.sh"
need_display "$@"

begin_test
export ZARV_SS=2 ZARV_NO_UPDATE=1

# The window's defaults: preview on (the twin-engine layout), the HSI. Other programs on this
# machine may play X-Plane on the simulator's port meanwhile, which the program follows into a
# single-engine layout: every picture is compared with both layouts' snapshots.
cd "$work"
for layout in twin single; do
    flags="--hsi"
    [ "$layout" = twin ] && flags="--twin --hsi"
    for args in "--corner-icons --moving-mask mask_$layout.png closed_$layout.png" "--overlay open_$layout.png"; do
        # shellcheck disable=SC2086
        run_built "$snapshot" $flags --k 2 $args >snap.txt 2>&1 || fail "snapshot: $(cat snap.txt)"
    done
done

# same_as SHOT PICTURE still|moving [MASK]: true when SHOT matches PICTURE_twin.png or
# PICTURE_single.png where the mask (that layout's moving mask unless given) says.
same_as() {
    local layout
    for layout in twin single; do
        [ "$(differ_where "$1" "$2_$layout.png" "$3" "${4:-mask_$layout.png}")" = 0 ] && return 0
    done
    return 1
}

# Masks: the two corner icons (1512, 8) and (1556, 8), 36 pixels square; everything outside the
# overlay's panel (433, 8, 733, 884) and its 6-pixel margin.
convert -size 1600x900 xc:black -fill white -draw "rectangle 1512,8 1591,43" icons.png
convert -size 1600x900 xc:white -fill black -draw "rectangle 427,2 1171,897" outside.png
panel_crop() { convert "$1" -crop 733x884+433+8 +repage "$2"; }
# The mean brightness of a rectangle WxH+X+Y of a picture, 0 to 1.
mean_of() { convert "$1" -crop "$2" +repage -format '%[fx:mean]' info:; }
face_shown() { client_shot "$work/probe.png"; [ "$(convert "$work/probe.png" -format '%[hex:p{800,150}]' info:)" = 1C1C20 ]; }
face_gone() { ! face_shown; }

# Each check takes a fresh picture a few times before it fails: the X-Plane stand-in of another
# test may start or stop between two pictures and switch the layout.
check() { wait_until 10 "$@"; }
# A picture of the client area in $work/$1.png that matches the snapshot $2 where $3 and $4 say.
shot_matches() { client_shot "$work/$1.png"; same_as "$work/$1.png" "$2" "$3" "${4:-}"; }
# Two pictures half a second apart that differ only inside the overlay's rectangle.
frozen_outside() {
    client_shot "$work/f1.png"
    sleep 0.5
    client_shot "$work/f2.png"
    [ "$(differ_where "$work/f1.png" "$work/f2.png" moving outside.png)" = 0 ]
}
# The settings panel on screen matches the snapshot's but for the hundredth of the gauges that
# its face lets through.
panel_matches() {
    local layout off
    client_shot "$work/open1.png"
    same_as "$work/open1.png" open still || return 1
    panel_crop "$work/open1.png" got.png
    for layout in twin single; do
        panel_crop "open_$layout.png" want.png
        off=$(compare -fuzz 2% -metric AE got.png want.png null: 2>&1 | cut -d' ' -f1)
        [ "$off" = 0 ] && return 0
    done
    return 1
}

start_program "$work/app"
# Keep the pointer off the window's widgets.
xdotool mousemove 1919 1079

check shot_matches shot1 closed moving icons.png || fail "the corner icons differ from the snapshot"
sleep 1
check shot_matches shot2 closed moving icons.png || fail "the corner icons are gone in a later frame"

send_keys "$id" F2
wait_until 20 face_shown || fail "F2: no settings panel (face $(convert probe.png -format '%[hex:p{800,150}]' info:))"
# Outside the instruments the dimmed panel is the snapshot's, and so is the settings panel.
check panel_matches || fail "the settings panel or the dimmed background differs from the snapshot"
# The instruments are dimmed (each channel to 0.38 of itself, plus a little): darker than live.
dim=$(mean_of open1.png 300x900+0+0) bright=$(mean_of shot1.png 300x900+0+0)
awk -v d="$dim" -v b="$bright" 'BEGIN { exit !(d < 0.7 * b) }' || fail "not dimmed: $dim against $bright"
# The preview runs on, but behind the overlay nothing moves.
check frozen_outside || fail "the instruments behind the overlay move"

# A click in the feedback field gives it the focus: its caret blinks, and each blink redraws
# only the overlay.
click 500 360
lit=0 unlit=0 moved=0
client_shot before.png
for _ in $(seq 1 40); do
    client_shot blink.png
    [ "$(differ_where before.png blink.png moving outside.png)" = 0 ] || moved=$((moved + 1))
    cp blink.png before.png
    m=$(mean_of blink.png 4x16+466+357)
    if awk -v m="$m" 'BEGIN { exit !(m > 0.4) }'; then lit=$((lit + 1)); else unlit=$((unlit + 1)); fi
    [ "$lit" -gt 1 ] && [ "$unlit" -gt 1 ] && break
done
[ "$lit" -gt 1 ] && [ "$unlit" -gt 1 ] || fail "the caret does not blink ($lit lit, $unlit unlit)"
[ "$moved" -le 1 ] || fail "the panel behind the overlay changed $moved times while the caret blinked"

# F2 again: the live panel, undimmed, with its icons.
xdotool mousemove 1919 1079
send_keys "$id" F2
wait_until 20 face_gone || fail "F2 did not close the overlay"
check shot_matches shut closed still || fail "after closing, the background differs from the live snapshot"
check shot_matches shut closed moving icons.png || fail "after closing the corner icons differ"

# Narrow windows: the corner icons keep their size and their distance from the right edge, so
# after the rebuild that a resize makes they must still be drawn whole. Above a narrow window's
# letterboxed panel, as beside a wide window's pillarboxed one, they lie on black: the icons
# with 4 pixels round them (92 x 48 at the top right) look the same in every such window, to a
# level of rounding, and the window shows them as the snapshot tool draws them.
corner_of() { convert "$1" -crop "92x48+$(($2 - 92))+0" +repage "$3"; }
# pixels_apart A B [FUZZ]: how many pixels differ by more than FUZZ (none by default).
pixels_apart() { compare -fuzz "${3:-0}" -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
run_built "$snapshot" --twin --hsi --k 2 --corner-icons --size 2000x900 wide.png >snap.txt 2>&1 ||
    fail "snapshot: $(cat snap.txt)"
corner_of wide.png 2000 wide_corner.png
read -r frame_w frame_h < <(xwininfo -id "$id" | sed -n 's/.*Width: *//p; s/.*Height: *//p' | paste -sd' ')
frame_w=$((frame_w - 1600)) frame_h=$((frame_h - 900))
narrow_corner_shown() {
    client_shot "$work/narrow.png" "$1" 900
    corner_of "$work/narrow.png" "$1" "$work/narrow_corner.png"
    [ "$(pixels_apart "$work/narrow_corner.png" "$work/snap_corner.png")" = 0 ]
}
for w in 330 450; do
    run_built "$snapshot" --twin --hsi --k 2 --corner-icons --size "${w}x900" "narrow_$w.png" >snap.txt 2>&1 ||
        fail "snapshot: $(cat snap.txt)"
    corner_of "narrow_$w.png" "$w" snap_corner.png
    [ "$(pixels_apart snap_corner.png wide_corner.png 1%)" = 0 ] ||
        fail "snapshot at ${w}x900: the corner icons are not those of a wide window"
    xdotool windowsize "$id" $((w + frame_w)) $((900 + frame_h))
    wait_until 30 narrow_corner_shown "$w" || fail "window at ${w}x900: the corner icons differ from the snapshot"
    [ "$(pixels_apart narrow_corner.png wide_corner.png 1%)" = 0 ] ||
        fail "window at ${w}x900: the corner icons are not those of a wide window"
done

quit_with_escape
echo "ok"
