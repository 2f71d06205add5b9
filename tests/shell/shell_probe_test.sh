#!/usr/bin/env bash
# The window shell shows a presented buffer pixel for pixel in its client area, enters and
# leaves fullscreen, and hears keys, the left button and the wheel.
# usage: shell_probe_test.sh PROBE native|wine SOURCE_DIR
set -u
probe=$1 mode=$2 src=$3
. "$src/tests/shell/lib.sh"
need_display "$@"

begin_test
cd "$work"
run_built "$probe" --dump frame.ppm >out.txt 2>err.txt &
pid=$!

# Lines as printed; a Windows program ends them with CR LF.
said() { tr -d '\r' <out.txt | grep -qx "$1"; }
said_times() { [ "$(tr -d '\r' <out.txt | grep -cx "$1")" -ge "$2" ]; }

wait_until 30 said ready || fail "probe not ready: $(cat out.txt err.txt)"
id=$(find_window "zarv shell probe") || fail "no probe window"
said "size 1600x900" || fail "client size: $(cat out.txt)"

# Where the pattern's first colour is, is the client area; it must hold the presented frame
# exactly.
check_frame() {
    local expected_box=$1 shot=$work/shot.png
    sleep 0.5
    screenshot "$shot"
    local box
    box=$(convert "$shot" -fill black +opaque '#3C7A1E' -format '%@' info:)
    if [ -n "$expected_box" ] && [ "$box" != "$expected_box" ]; then
        fail "pattern at $box, expected $expected_box"
    fi
    convert "$shot" -crop "$box" +repage crop.png
    local differ
    differ=$(compare -metric AE crop.png frame.ppm null: 2>&1)
    [ "$differ" = 0 ] || fail "screen differs from the presented frame in $differ pixels (pattern at $box)"
    echo "$box"
}

windowed=$(check_frame "") || exit 1
case "$windowed" in 1600x900+*) ;; *) fail "client area $windowed";; esac

send_keys "$id" F2
wait_until 10 said "pressed F2" || fail "F2 not seen: $(cat out.txt)"
send_keys "$id" shift+a
wait_until 10 said "pressed A" || fail "A not seen: $(cat out.txt)"
said "pressed LeftShift" || fail "Shift not seen: $(cat out.txt)"

# The button is a state read once per pass, so hold it as a hand would.
xdotool mousemove --window "$id" 100 50 mousedown 1 sleep 0.3 mouseup 1
wait_until 10 said "left up 100 50" || fail "click not seen: $(cat out.txt)"
said "left down 100 50" || fail "button down not seen: $(cat out.txt)"
xdotool click 4
wait_until 10 said "wheel 12" || fail "wheel notch not seen: $(cat out.txt)"
xdotool click 5
wait_until 10 said "wheel -12" || fail "wheel back not seen: $(cat out.txt)"

send_keys "$id" F11
wait_until 10 said "size 1920x1080" || fail "no fullscreen: $(cat out.txt)"
check_frame "1920x1080+0+0" >/dev/null || exit 1
send_keys "$id" F11
wait_until 10 said_times "size 1600x900" 2 || fail "fullscreen not left: $(cat out.txt)"
check_frame "$windowed" >/dev/null || exit 1  # the exact earlier place

send_keys "$id" Escape
wait_until 15 bash -c "! kill -0 $pid 2>/dev/null" || fail "probe did not end on Esc"
wait "$pid"
rc=$?
pid=""
[ "$rc" = 0 ] || fail "probe ended with $rc: $(cat err.txt)"
echo "ok: frame at $windowed, keys, mouse, wheel, fullscreen"
