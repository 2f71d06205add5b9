#!/usr/bin/env bash
# "--diag" in the real window: the diagnostics screen covers the corner icons and the settings
# overlay, so clicks where they would be change nothing (no setting, no fullscreen, the overlay
# neither opened nor closed), while the keys go on working: F2 opens the hidden overlay, Esc
# closes it before it ends the program, F11 toggles fullscreen and saves it.
# usage: diag_clicks_test.sh PROGRAM native|wine SOURCE_DIR
set -u
program=$1 mode=$2 src=$3
. "$src/tests/shell/lib.sh"
need_display "$@"

begin_test
export ZARV_SS=2 ZARV_NO_UPDATE=1
windowed='^ZARV Gauges - .+ \| 1600x900 SS2x [0-9]+ms$'
full='^ZARV Gauges - .+ \| 1920x1080 SS2x [0-9]+ms$'

start_program "$work/app" --diag
expect_title "$windowed" 30

# A click, then time for a pass to act on it.
click_at() {
    click "$1" "$2"
    sleep 0.3
}
no_settings() { [ ! -e "$work/app/settings.ini" ]; }
settings_are() { [ "$(cat "$work/app/settings.ini" 2>/dev/null)" = "$(printf "$1")" ]; }
running() { kill -0 "$pid" 2>/dev/null; }

# Overlay closed: the fullscreen icon, then the gear (which would open the overlay).
click_at 1574 26
click_at 1530 26
# Overlay open, as F2 opens it: at 1600 x 900 its panel is (433, 8, 733, 884). Its fullscreen,
# topmost and preview switches, the single-engine and classic segments, and a point outside the
# panel (which would close it).
send_keys "$id" F2
for at in "470 627" "815 627" "785 670" "880 710" "470 760" "200 450"; do
    # shellcheck disable=SC2086
    click_at $at
done
sleep 1
no_settings || fail "a click on the diagnostics screen changed a setting: $(cat "$work/app/settings.ini")"
title_matches "$id" "$windowed" || fail "a click on the diagnostics screen changed the window: $(window_name "$id")"

# The overlay is still open: the first Esc closes it and the program runs on.
send_keys "$id" Escape
sleep 1.5
running || fail "Esc ended the program: the overlay was not open ($(cat "$work/app/out.txt"))"
no_settings || fail "Esc changed a setting: $(cat "$work/app/settings.ini")"

# F11 still toggles fullscreen and saves it.
send_keys "$id" F11
wait_until 20 settings_are 'fullscreen=1\ntopmost=0\nengine_mode=0\nnav_hsi=1\npreview=1' ||
    fail "F11: settings.ini holds '$(cat "$work/app/settings.ini" 2>/dev/null)'"
expect_title "$full" 30
send_keys "$id" F11
wait_until 20 settings_are 'fullscreen=0\ntopmost=0\nengine_mode=0\nnav_hsi=1\npreview=1' ||
    fail "F11 again: settings.ini holds '$(cat "$work/app/settings.ini" 2>/dev/null)'"
expect_title "$windowed" 30
quit_with_escape
echo "ok: clicks on the diagnostics screen change nothing, its keys work"
