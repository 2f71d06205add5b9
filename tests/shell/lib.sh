# Shared by the window tests: start a program natively or under wine, wait for what it prints
# or for its window, take screenshots. Each test script sources this after setting mode and src.

# Without a display of our own, start one: the tests need a screen of known size.
need_display() {
    if [ -z "${DISPLAY:-}" ]; then
        exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
    fi
}

# A scratch folder and the program under test (its pid in $pid), both gone at exit.
begin_test() {
    work=$(mktemp -d)
    pid=""
    trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a program of the build under test (a Windows one through wine).
run_built() {
    if [ "$mode" = wine ]; then "$src/cmake/wine-run.sh" "$@"; else "$@"; fi
}

# wait_until SECONDS COMMAND...: retries the command every 0.1 s.
wait_until() {
    local limit=$(( $1 * 10 )); shift
    local i
    for ((i = 0; i < limit; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The id of the first window whose name matches the pattern, after waiting for it.
find_window() {
    local pattern=$1 id=""
    wait_until 30 xdotool search --name "$pattern" || return 1
    xdotool search --name "$pattern" | head -n 1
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
