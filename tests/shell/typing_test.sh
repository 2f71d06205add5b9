#!/usr/bin/env bash
# Typing into the settings overlay's text fields in the real window: a click gives the
# feedback text the focus, typed text shows in it (under wine also an IME's composition,
# during which F2 does nothing), Tab moves to the e-mail field, a paste from another program
# lands there without its line breaks and tab, and Backspace takes the last character. Each
# field on screen is compared, pixel for pixel, with the snapshot tool's drawing of the same
# state.
# usage: typing_test.sh PROGRAM SNAPSHOT_TOOL native|wine SOURCE_DIR [POKE]
# POKE (wine only) is the helper that posts an IME's messages.
set -u
program=$1 snapshot=$2 mode=$3 src=$4 poke=${5:-}
. "$src/tests/shell/lib.sh"
need_display "$@"

begin_test
clip_pid=""
trap '[ -n "$pid" ] && kill_tree "$pid"; [ -n "$clip_pid" ] && kill "$clip_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

# The factor is fixed so that a slow machine's fall-back cannot change the picture; no update
# check reaches outside.
export ZARV_SS=2 ZARV_NO_UPDATE=1

# The fields at 1600 x 900 (settings_layout), one pixel inside their frames.
FEEDBACK_FIELD=685x78+457+345
EMAIL_FIELD=550x38+457+435

# reference NAME UI...: the overlay as the snapshot tool draws it with that state, caret on
# and off (the window's caret blinks), cut to nothing but the pictures.
reference() {
    local name=$1; shift
    local caret
    for caret in 0 1; do
        run_built "$snapshot" --k 2 --overlay "$@" --ui "caret=$caret" "$name-$caret.png" >snap.txt 2>&1 ||
            fail "snapshot: $(cat snap.txt)"
    done
}

# field_is FIELD NAME: the field on screen is the reference's, in either caret phase.
field_is() {
    client_shot shot.png
    convert shot.png -crop "$1" +repage field.png
    local caret
    for caret in 0 1; do
        convert "$2-$caret.png" -crop "$1" +repage ref.png
        [ "$(compare -metric AE field.png ref.png null: 2>&1 | cut -d' ' -f1)" = 0 ] && return 0
    done
    return 1
}
# Polled for 40 s (each look takes a screenshot, so a count of tries would say little).
expect_field() {
    local until=$((SECONDS + 40))
    while ((SECONDS < until)); do
        field_is "$1" "$2" && return 0
        sleep 0.2
    done
    fail "$2: the field on screen is not the snapshot's"
}

typed_text='Hello zarv 42'
feedback=$typed_text
# Under wine an IME's composition gives 你好 after the text.
[ "$mode" = wine ] && feedback="$typed_text\\u4F60\\u597D"
reference empty --ui focus=0
reference focused --ui focus=1
reference feedback --ui focus=1 --ui "feedback=$feedback"
reference email --ui focus=2 --ui "feedback=$feedback" --ui email=me@example.com
reference backspace --ui focus=2 --ui "feedback=$feedback" --ui email=me@example.co

start_program "$work/app"
# Typed while the overlay is closed: nothing of it shows later.
xdotool windowfocus --sync "$id" >/dev/null 2>&1
xdotool type --delay 60 'lost'
send_keys "$id" F2
expect_field "$FEEDBACK_FIELD" empty

# The click that gives the feedback text the focus.
click 520 380
expect_field "$FEEDBACK_FIELD" focused

xdotool windowfocus --sync "$id" >/dev/null 2>&1
xdotool type --delay 60 "$typed_text"
if [ "$mode" = wine ]; then
    poke() { run_built "$poke" "$@" || fail "poke $*"; }
    poke ime-start
    send_keys "$id" F2  # the composition holds the hot keys: the overlay stays open
    poke commit 4F60 597D
fi
expect_field "$FEEDBACK_FIELD" feedback

# Tab to the e-mail field; a paste from another program keeps neither line breaks nor tab.
printf 'me@exam\tple.com\r\n' >clip.txt
xclip -selection clipboard -quiet <clip.txt >/dev/null 2>&1 &
clip_pid=$!
wait_until 10 bash -c "xclip -selection clipboard -o | cmp -s - clip.txt" || fail "xclip holds nothing"
send_keys "$id" Tab
xdotool keydown ctrl sleep 0.2 key v sleep 0.2 keyup ctrl
expect_field "$EMAIL_FIELD" email
expect_field "$FEEDBACK_FIELD" email  # the feedback text, no longer focused, keeps its text
send_keys "$id" BackSpace
expect_field "$EMAIL_FIELD" backspace

send_keys "$id" Escape
echo "ok: typed text, $( [ "$mode" = wine ] && echo 'an IME composition, ')Tab, a paste and Backspace shown in the fields"
