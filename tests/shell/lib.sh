# Shared by the window tests: start a program natively or under wine, wait for what it prints
# or for its window, take screenshots. Each test script sources this after setting mode and src.

# The simulator's UDP port is the machine's. Where the system allows it, a test that plays the
# simulator runs in a network namespace of its own (loopback only), so that tests elsewhere on
# this machine can neither take the port nor answer on it. Call before need_display.
own_network() {
    if [ -z "${ZARV_OWN_NETWORK:-}" ] && command -v ip >/dev/null && unshare -n true 2>/dev/null; then
        export ZARV_OWN_NETWORK=1
        exec unshare -n bash -c 'ip link set lo up && exec bash "$@"' bash "$0" "$@"
    fi
}

# The window tests compare titles: no update check may add to them, nor reach outside the
# machine. A test of the update display names its own loopback service instead.
export ZARV_NO_UPDATE=1

# Without a display of our own, start one: the tests need a screen of known size. It must not
# reset when the last client leaves, or the next program started may be refused meanwhile.
need_display() {
    if [ -z "${DISPLAY:-}" ]; then
        exec xvfb-run -a -s "-noreset -screen 0 1920x1080x24" bash "$0" "$@"
    fi
}

# kill_tree PID: the process and everything it started. The program runs below a subshell (and
# under wine below wine's loader); killing only the top would leave it running and holding the
# test runner's output open.
kill_tree() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
    kill "$1" 2>/dev/null
}

# A scratch folder and the program under test (its pid in $pid), both gone at exit.
begin_test() {
    work=$(mktemp -d)
    pid=""
    trap '[ -n "$pid" ] && kill_tree "$pid"; rm -rf "$work"' EXIT
}

# begin_test for a test that also runs the X-Plane stand-in (its pid in $peer_pid).
begin_peer_test() {
    begin_test
    peer_pid=""
    trap '[ -n "$pid" ] && kill_tree "$pid"; [ -n "$peer_pid" ] && kill_tree "$peer_pid"; rm -rf "$work"' EXIT
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a program of the build under test (a Windows one through wine).
run_built() {
    if [ "$mode" = wine ]; then "$src/cmake/wine-run.sh" "$@"; else "$@"; fi
}

# wait_until SECONDS COMMAND...: retries the command every 0.1 s for that long (by the clock,
# so a slow command such as a screenshot does not stretch the limit).
wait_until() {
    local deadline=$(( $(date +%s%N) / 1000000 + $1 * 1000 )); shift
    while :; do
        "$@" >/dev/null 2>&1 && return 0
        [ $(( $(date +%s%N) / 1000000 )) -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The id of the first window whose name matches the pattern, after waiting for it (30 s
# unless a second argument says otherwise).
find_window() {
    local pattern=$1 id=""
    wait_until "${2:-30}" xdotool search --name "$pattern" || return 1
    xdotool search --name "$pattern" | head -n 1
}

# The program's window once it has presented a frame: its title carries the performance
# suffix from the first pass on, and its client area shows the panel (many colours) once that
# pass has presented. The frame time in the title cannot tell: a window whose passes after the
# first are all skipped (nothing moves) keeps 0 ms. The SDL backend may make its window anew
# when it first presents, so the window is looked up each time. The first pass builds the
# panel's background, which takes long on a busy machine under wine.
presented_window() {
    local cx cy
    id=$(xdotool search --name '^ZARV Gauges - .* [0-9]+ms$' 2>/dev/null | tail -n 1)
    [ -n "$id" ] || return 1
    read -r cx cy < <(client_origin) || return 1
    screenshot "$work/presented.png" || return 1
    [ "$(convert "$work/presented.png" -crop "1600x900+$cx+$cy" +repage -format '%k' info: 2>/dev/null)" -gt 50 ] || return 1
    echo "$id"
}
find_presenting_window() {
    wait_until 90 presented_window || return 1
    presented_window
}

# start_program DIR [ARGS...]: a fresh copy of $program in DIR, so that settings.ini is its
# own, started there with ARGS (in the folder $run_dir instead, when that is set); its pid in
# $pid, its window in $id, what it prints in DIR/out.txt.
start_program() {
    app=$1
    shift
    mkdir -p "$app"
    cp "$program" "$app/"
    # The last run's window may outlive its process for a moment; do not take it for this one.
    wait_until 10 bash -c '! xdotool search --name "^ZARV Gauges"' || fail "an old window stays"
    local exe="./$(basename "$program")"
    [ -n "${run_dir:-}" ] && exe="$app/$(basename "$program")"
    (cd "${run_dir:-$app}" && run_built "$exe" "$@" >"$app/out.txt" 2>&1) &
    pid=$!
    id=$(find_presenting_window) || fail "$app: no window: $(cat "$app/out.txt")"
}

# The window's name (its title), stripped.
window_name() { xdotool getwindowname "$1" 2>/dev/null; }

title_matches() { window_name "$1" | grep -Eq "$2"; }

# Keys through the X server's test extension, as a keyboard would send them.
send_keys() {
    local id=$1; shift
    xdotool windowfocus --sync "$id" >/dev/null 2>&1 || xdotool windowfocus "$id"
    sleep 0.2
    xdotool key --delay 80 "$@"
}

screenshot() { import -window root "$1"; }

# client_origin [W H]: the top-left corner of the program's client area (1600 x 900 unless
# given) on the screen, as "X Y": the window's frame, if it has one, is as wide on the left,
# right and bottom, and the caption sits on top.
client_origin() {
    local cw=${1:-1600} ch=${2:-900} geo x y w h border
    geo=$(xwininfo -id "$id")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geo")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geo")
    w=$(sed -n 's/.*Width: *//p' <<<"$geo")
    h=$(sed -n 's/.*Height: *//p' <<<"$geo")
    border=$(( (w - cw) / 2 ))
    echo "$((x + border)) $((y + h - border - ch))"
}

# client_shot OUT.png [W H]: the client area (1600 x 900 unless given) as it is on the screen now.
client_shot() {
    local cw=${2:-1600} ch=${3:-900} cx cy
    read -r cx cy < <(client_origin "$cw" "$ch")
    screenshot "$work/screen.png"
    convert "$work/screen.png" -crop "${cw}x${ch}+$cx+$cy" +repage "$1"
}

# click X Y: a press, a short hold and a release at the client pixel (X, Y).
click() {
    local cx cy
    read -r cx cy < <(client_origin)
    xdotool mousemove "$((cx + $1))" "$((cy + $2))" sleep 0.1 mousedown 1 sleep 0.15 mouseup 1
}

# differ_where A B still|moving [MASK]: pixels that differ between two pictures, counted where
# the mask (mask.png of the scratch folder unless given) is black, or where it is white.
differ_where() {
    local a=$1 b=$2 where=$3 mask=$work/${4:-mask.png}
    [ "$where" = still ] && { convert "$mask" -negate "$work/still.png"; mask=$work/still.png; }
    compare "$a" "$b" -compose src -highlight-color white -lowlight-color black "$work/diff.png" 2>/dev/null
    convert "$work/diff.png" "$mask" -compose multiply -composite -format '%[fx:round(mean*w*h)]' info:
}

expect_title() {
    wait_until "$2" title_matches "$id" "$1" || fail "title '$(window_name "$id")', expected $1"
}

# Esc at the top level: the program ends within 15 s with exit code 0.
quit_with_escape() {
    send_keys "$id" Escape
    wait_until 15 bash -c "! kill -0 $pid 2>/dev/null" || fail "still running after Esc"
    wait "$pid"
    local rc=$?
    pid=""
    [ "$rc" = 0 ] || fail "exit code $rc: $(cat "$app/out.txt")"
}

# start_peer OUT ARGS...: the X-Plane stand-in on the simulator's fixed port (its pid in
# $peer_pid, what it prints in OUT). The port is the machine's: a test elsewhere on this machine
# may hold it for a while, so binding is retried until the stand-in says it plays.
start_peer() {
    local out=$1 i
    shift
    for ((i = 0; i < 120; i++)); do
        (cd "$work" && run_built "$peer" "$@" >"$out" 2>&1) &
        peer_pid=$!
        wait_until 10 grep -q -e '^playing X-Plane' -e 'cannot listen' "$out"
        grep -q '^playing X-Plane' "$out" && return 0
        kill_tree "$peer_pid"
        wait "$peer_pid" 2>/dev/null
        peer_pid=""
        sleep 1
    done
    fail "the X-Plane port stays taken: $(cat "$out")"
}

# peer_command LINE: hands one line to a stand-in started with --commands peer_cmd.txt (in
# $work) and waits until it has taken it.
peer_command() {
    echo "$*" >"$work/peer_cmd.tmp" && mv "$work/peer_cmd.tmp" "$work/peer_cmd.txt"
    wait_until 10 test ! -e "$work/peer_cmd.txt" || fail "the stand-in does not take '$*'"
}
# pixel_of PICTURE X Y: "srgb(r,g,b)".
pixel_of() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

# The caption badge's fill, seen at window pixel (12, 12).
BADGE_FILL='srgb(16,17,20)'

# lines_below_badge PICTURE: on the diagnostics screen, the rows of the caption badge (its box
# and its amber caption) come before the first row of the green lines: the badge hides none of
# them. Says what it found when it fails.
lines_below_badge() {
    local top box caption lines bw bh bx by cw ch cx cy lw lh lx ly
    top=$(convert "$1" -format '%wx%[fx:floor(h/4)]+0+0' info:)
    # %@ is the box of the pixels unlike the corners: here those picked out in white.
    box=$(convert "$1" -crop "$top" +repage -fill black +opaque "$BADGE_FILL" -fill white -opaque "$BADGE_FILL" \
        -format '%@' info: 2>/dev/null)
    # The caption: red above green and well above blue; the lines: green well above both.
    caption=$(convert "$1" -crop "$top" +repage -separate \
        \( -clone 0 -clone 1 -compose minus_src -composite -threshold 0 \) \
        \( -clone 0 -clone 2 -compose minus_src -composite -threshold 15% \) \
        -delete 0-2 -evaluate-sequence min -format '%@' info: 2>/dev/null)
    lines=$(convert "$1" -crop "$top" +repage -separate \
        \( -clone 1 -clone 0 -compose minus_src -composite \) \( -clone 1 -clone 2 -compose minus_src -composite \) \
        -delete 0-2 -evaluate-sequence min -threshold 10% -format '%@' info: 2>/dev/null)
    IFS='x+' read -r bw bh bx by <<<"$box"
    IFS='x+' read -r cw ch cx cy <<<"$caption"
    IFS='x+' read -r lw lh lx ly <<<"$lines"
    if [ "${bw:-0}" -gt 0 ] && [ "${cw:-0}" -gt 0 ] && [ "${lw:-0}" -gt 0 ] &&
        [ "$ly" -ge $((by + bh)) ] && [ "$ly" -ge $((cy + ch)) ]; then
        return 0
    fi
    echo "badge $box, its caption $caption, lines $lines"
    return 1
}
