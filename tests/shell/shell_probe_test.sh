#!/usr/bin/env bash
# The window shell shows a presented buffer pixel for pixel in its client area, enters and
# leaves fullscreen, and hears keys, the left button and the wheel; typed characters and IME
# compositions reach the queue and flag the main loop reads, and the clipboard's text is read
# as other programs left it.
# usage: shell_probe_test.sh PROBE native|wine SOURCE_DIR [POKE]
# POKE (wine only) is the helper that posts an IME's messages and sets the clipboard.
set -u
probe=$1 mode=$2 src=$3 poke=${4:-}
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

# Typed characters, in the order typed, as one stream of code points over all passes. Only
# Windows types Ctrl+V and Esc as characters (the editing pass drops them); they are left out.
typed() {
    tr -d '\r' <out.txt | sed -n 's/^typed//p' | tr -d '\n' | sed 's/ U+0016//g; s/ U+001B//g'
}
typed_is() { [ "$(typed)" = "$1" ]; }
expect_typed() { wait_until 10 typed_is "$1" || fail "typed '$(typed)', expected '$1'"; }
count_of() { tr -d '\r' <out.txt | grep -c "$1"; }
count_above() { [ "$(count_of "$1")" -gt "$2" ]; }
backspaces_above() { [ "$(typed | grep -o 'U+0008' | wc -l)" -gt "$1" ]; }
# The shift+a above typed an A.
stream=" U+0041"
xdotool windowfocus --sync "$id" >/dev/null 2>&1
xdotool type --delay 80 'Hi, 42!'
stream="$stream U+0048 U+0069 U+002C U+0020 U+0034 U+0032 U+0021"
expect_typed "$stream"
# The control characters Windows types: Backspace, Tab, Enter, Ctrl+A.
send_keys "$id" BackSpace Tab Return ctrl+a
stream="$stream U+0008 U+0009 U+000D U+0001"
expect_typed "$stream"
# Held, Backspace repeats as the OS repeats it.
xdotool keydown BackSpace sleep 1.5 keyup BackSpace
wait_until 10 backspaces_above 4 ||
    fail "a held Backspace did not repeat: $(typed)"

# Ctrl+V held as a hand holds it, then what the probe read from the clipboard.
paste_reads() {
    local before
    before=$(count_of '^clipboard')
    xdotool windowfocus --sync "$id" >/dev/null 2>&1
    xdotool keydown ctrl sleep 0.2 key v sleep 0.2 keyup ctrl
    wait_until 15 count_above '^clipboard' "$before" || fail "Ctrl+V read nothing"
    tr -d '\r' <out.txt | grep '^clipboard' | tail -n 1
}
expect_paste() {
    local got
    got=$(paste_reads) || exit 1
    printf '%s' "$got" | grep -Eqx "$1" || fail "clipboard: '${got:0:200}', expected $1"
}
# Another program's text, through the X selection (under wine, through its clipboard bridge).
printf '剪贴\tA\r\n\xF0\x9F\x98\x80' >clip.txt
xclip -selection clipboard -quiet <clip.txt >/dev/null 2>&1 &
clip_pid=$!
wait_until 10 bash -c "xclip -selection clipboard -o | cmp -s - clip.txt" || fail "xclip holds nothing"
expect_paste 'clipboard 7: U\+526A U\+8D34 U\+0009 U\+0041 U\+000D U\+000A U\+1F600'
kill "$clip_pid" 2>/dev/null
wait "$clip_pid" 2>/dev/null

if [ "$mode" = wine ]; then
    poke() { run_built "$poke" "$@" || fail "poke $*"; }
    # A block without a terminator is read no further than it reaches (wine itself turns its
    # last unit into a terminator, so the text may be one short).
    poke clip --unterminated 61 62 63
    expect_paste 'clipboard [23]: U\+0061 U\+0062( U\+0063)?'
    poke clip 61 D800 62
    expect_paste 'clipboard 3: U\+0061 U\+FFFD U\+0062'
    poke clip-many 78 5000
    expect_paste 'clipboard 4096:( U\+0078){4096}'
    poke clip-empty
    expect_paste 'clipboard none'

    # An IME's characters, a surrogate pair among them; unpaired halves are dropped.
    stream="$(typed) U+4F60 U+597D U+1F600 U+0041"
    poke chars 4F60 597D D83D DE00 D800 41 DC00
    expect_typed "$stream"
    poke ime-start
    wait_until 10 said "composing on" || fail "composition start not seen: $(cat out.txt)"
    poke ime-end
    wait_until 10 said "composing off" || fail "composition end not seen: $(cat out.txt)"
    # A composition that loses the focus before it ends is over.
    poke ime-start
    wait_until 10 said_times "composing on" 2 || fail "second composition not seen"
    poke killfocus
    wait_until 10 said_times "composing off" 2 || fail "composition kept past the focus"
else
    # Nothing on the clipboard once its owner is gone.
    expect_paste 'clipboard none'
fi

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
echo "ok: frame at $windowed, keys, mouse, wheel, typing, clipboard, fullscreen"
