#!/usr/bin/env bash
# Pointer input in the real window: the gear opens the settings overlay, its toggles and
# segments rewrite settings.ini at once, a click outside its panel closes it, the fullscreen
# icon toggles fullscreen; hovering an icon brightens it and raises the frame rate, which falls
# back to idle once the pointer leaves the window; natively, a feedback form filled in by typing
# reaches a loopback feedback service. Every click is a press, a short hold and a release.
# usage: pointer_test.sh PROGRAM FEEDBACK_SERVER|none native|wine SOURCE_DIR
set -u
program=$1 server=$2 mode=$3 src=$4
. "$src/tests/shell/lib.sh"
need_display "$@"

begin_test
export ZARV_SS=2 ZARV_NO_UPDATE=1
windowed='^ZARV Gauges - .+ \| 1600x900 SS2x [0-9]+ms$'
full='^ZARV Gauges - .+ \| 1920x1080 SS2x [0-9]+ms$'

start_program "$work/app"

read -r ox oy < <(client_origin)
echo "client area at ($ox, $oy)"

point_at() { xdotool mousemove "$((ox + $1))" "$((oy + $2))"; }
# click_at X Y: at client pixel (X, Y), press, hold briefly, release.
click_at() {
    point_at "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.08
    xdotool mouseup 1
}

settings_are() { [ "$(cat "$work/app/settings.ini" 2>/dev/null)" = "$(printf "$1")" ]; }
expect_settings() {
    wait_until 20 settings_are "$1" || fail "$2: settings.ini holds '$(cat "$work/app/settings.ini" 2>/dev/null)'"
}
expect_title() {
    wait_until 30 title_matches "$id" "$1" || fail "title '$(window_name "$id")', expected $1"
}
expect_title "$windowed"

# brightness W H X Y: the mean brightness (0 to 1) of a rectangle of the client area on screen.
brightness() {
    screenshot "$work/shot.png"
    convert "$work/shot.png" -crop "$1x$2+$((ox + $3))+$((oy + $4))" +repage -colorspace gray \
        -format '%[fx:mean]' info:
}
# darker A B FACTOR: A is below FACTOR times B.
darker() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { exit !(a < f * b) }'; }
# Left of the overlay's panel, where the open overlay dims the instruments.
left_side() { brightness 400 700 0 100; }
dimmed() { darker "$(left_side)" "$bright" 0.75; }
undimmed() { darker "$(awk -v b="$bright" 'BEGIN { print 0.85 * b }')" "$(left_side)" 1; }

# Hovering the gear brightens it.
xdotool mousemove 1919 1079
sleep 1
gear_away=$(brightness 36 36 1512 8)
point_at 1525 25
hover_brighter() { darker "$gear_away" "$(brightness 36 36 1512 8)" 0.9; }
wait_until 10 hover_brighter || fail "hover does not brighten the gear: $gear_away, then $(brightness 36 36 1512 8)"

# The overlay's rows at 1600 x 900: its panel is (433, 8, 733, 884).
bright=$(left_side)
click_at 1520 20  # the gear
wait_until 20 dimmed || fail "the gear did not open the overlay: $bright, then $(left_side)"
click_at 805 620  # "窗口置顶"
expect_settings 'fullscreen=0\ntopmost=1\nengine_mode=0\nnav_hsi=1\npreview=1' "topmost toggle"
click_at 785 670  # "单发"
expect_settings 'fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=1\npreview=1' "single-engine segment"
click_at 880 710  # "经典"
expect_settings 'fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=1' "classic segment"
click_at 460 750  # "预览动画"
expect_settings 'fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0' "preview toggle"

# Outside the panel: the overlay closes; so does the fullscreen icon's click later show (with
# the overlay open a click there would only close it).
click_at 200 450
wait_until 20 undimmed || fail "a click outside the panel did not close the overlay: $bright, then $(left_side)"

# The frame rate through the processor time of the program's main thread: a pass presents the
# whole window, so 60 passes a second cost many times what the idle 5 do.
prog=$(xdotool getwindowpid "$id") || fail "no process for the window"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$prog/task/$prog/stat"; }
cpu_over_3s() {
    local a b
    a=$(cpu_ticks)
    sleep 3
    b=$(cpu_ticks)
    echo $(( b - a ))
}
# Data from a simulator keeps the rate at 30 and the panel drawn. The port is the simulator's
# own, so a stand-in of another test on this machine can answer; such a measurement says
# nothing and is taken again.
live() { window_name "$id" | grep -q 'connected'; }
measured=""
for attempt in 1 2 3 4 5; do
    point_at 1525 25  # over the gear
    sleep 1
    live && { sleep 5; continue; }
    hovered=$(cpu_over_3s)
    # Out of the window, to the screen's far corner; the hover fades out within half a second.
    xdotool mousemove 1919 1079
    sleep 1.5
    idle=$(cpu_over_3s)
    live && { sleep 5; continue; }
    echo "processor ticks in 3 s: hovered $hovered, idle $idle"
    [ "$hovered" -ge $(( 3 * idle + 3 )) ] || fail "the rate did not fall back: hovered $hovered, idle $idle"
    measured=yes
    break
done
[ -n "$measured" ] || echo "frame rate not measured: a simulator stand-in kept answering"

click_at 1560 20  # the fullscreen icon
expect_title "$full"
expect_settings 'fullscreen=1\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0' "fullscreen icon"
send_keys "$id" Escape
expect_title "$windowed"
expect_settings 'fullscreen=0\ntopmost=1\nengine_mode=1\nnav_hsi=0\npreview=0' "Esc"
# The feedback form, natively: a loopback feedback service gets the typed text and e-mail, and
# the status line turns to the thanks (the longer of its two green texts; the text field is
# emptied). No curl runs under wine.
if [ "$mode" = native ] && [ "$server" != none ]; then
    kill_tree "$pid"
    pid=""
    bodies=$work/bodies.txt
    "$server" "$bodies" >"$work/server.txt" &
    server_pid=$!
    trap '[ -n "$pid" ] && kill_tree "$pid"; kill_tree "$server_pid"; rm -rf "$work"' EXIT
    wait_until 10 grep -q '^http://127.0.0.1:' "$work/server.txt" || fail "no feedback service"
    ZARV_FEEDBACK_URL=$(cat "$work/server.txt")/ start_program "$work/form"
    expect_title "$windowed"
    # The status line's green text: its width in window pixels, 0 without one.
    status_width() {
        screenshot "$work/shot.png"
        convert "$work/shot.png" -crop "500x26+$((ox + 450))+$((oy + 498))" +repage \
            -fx '(g > 0.6 && r < 0.65 && b < 0.7) ? 1 : 0' -format '%@' info: | sed -n 's/^\([0-9]*\)x.*/\1/p'
    }
    thanked() { [ "$(status_width)" -ge 120 ]; }
    click_at 1520 20  # the gear
    wait_until 20 dimmed || fail "the gear did not open the overlay"
    click_at 500 380  # the feedback text
    sleep 0.5
    xdotool type --delay 60 'needle "jitters" \ at 120kt'
    click_at 500 450  # the e-mail field
    sleep 0.5
    xdotool type --delay 60 'pilot@example.com'
    sleep 0.5
    click_at 1070 450  # "提交反馈"
    wait_until 30 grep -q 'pilot@example.com' "$bodies" || fail "nothing reached the feedback service"
    body=$(cat "$bodies")
    printf '%s' "$body" | grep -qF 'POST /api/feedback {"name":"","contact":"pilot@example.com","message":"needle \"jitters\" \\ at 120kt\n' ||
        fail "feedback request: $body"
    wait_until 20 thanked || fail "the status line does not thank: green text $(status_width) pixels wide"
fi
echo "ok"
