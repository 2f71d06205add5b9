#!/usr/bin/env bash
# The program itself: it opens its window with the title and size it should, the loop runs
# (the title carries the performance suffix), F11 and Esc work and are saved in settings.ini
# beside the executable, stored settings are applied at start (also from a file an editor saved
# with a byte-order mark), an unwritable settings.ini leaves it running, anything but a plain
# file of that name gives the defaults and stays, Esc at the top level ends it cleanly, and with
# no display it stops at once and says so.
# usage: program_test.sh PROGRAM native|wine SOURCE_DIR
set -u
program=$1 mode=$2 src=$3
. "$src/tests/shell/lib.sh"
need_display "$@"

begin_test

# The factor is fixed: on a busy machine slow frames would otherwise drop it to 1 in a few
# seconds (the automatic choice has tests of its own).
export ZARV_SS=2
# The title is compared whole: no update check may add to it (nor reach outside the machine).
export ZARV_NO_UPDATE=1
# No simulator runs: the title line says so, with the MSFS link's status.
windowed='^ZARV Gauges - 未连接 MSFS/X-Plane：.+ \| 1600x900 SS2x [0-9]+ms$'
full='^ZARV Gauges - 未连接 MSFS/X-Plane：.+ \| 1920x1080 SS2x [0-9]+ms$'

# start NAME: the program in a folder of its own.
start() { start_program "$work/$1"; }

expect_title() {
    wait_until 30 title_matches "$id" "$1" || fail "$app: title '$(window_name "$id")', expected $1"
}

expect_settings() {
    local got
    got=$(cat "$app/settings.ini" 2>/dev/null)
    [ "$got" = "$(printf "$1")" ] || fail "$app: settings.ini holds '$got'"
}

# expect_geometry W H X Y: the program's window on the screen.
expect_geometry() {
    local geo got
    geo=$(xwininfo -id "$id")
    got="$(sed -n 's/.*Width: *//p' <<<"$geo") $(sed -n 's/.*Height: *//p' <<<"$geo")"
    got+=" $(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geo") $(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geo")"
    [ "$got" = "$*" ] || fail "$app: window at '$got' (width height x y), expected '$*'"
}

expect_running() { kill -0 "$pid" 2>/dev/null || fail "$app: the program ended"; }

expect_clean_exit() {
    wait_until 15 bash -c "! kill -0 $pid 2>/dev/null" || fail "$app: still running after Esc"
    wait "$pid"
    local rc=$?
    pid=""
    [ "$rc" = 0 ] || fail "$app: exit code $rc: $(cat "$app/out.txt")"
}

# 1. No settings: a 1600 x 900 window; F11 and Esc save each change; F2 opens the overlay,
#    which the next Esc closes; the Esc after that ends the program.
start plain
expect_title "$windowed"
[ ! -e "$app/settings.ini" ] || fail "settings written at start-up"
send_keys "$id" F11
expect_title "$full"
expect_settings 'fullscreen=1\ntopmost=0\nengine_mode=0\nnav_hsi=1\npreview=1'
send_keys "$id" Escape
expect_title "$windowed"
expect_settings 'fullscreen=0\ntopmost=0\nengine_mode=0\nnav_hsi=1\npreview=1'
# Leaving fullscreen rebuilds the panel's background, a long pass: keys sent meanwhile would
# all land in the pass after it, where Esc comes first.
sleep 3
send_keys "$id" F2
sleep 1
send_keys "$id" Escape
sleep 1
expect_running
send_keys "$id" Escape
expect_clean_exit

# 2. Stored settings are read leniently and applied at start; nothing is written until a change.
#    The save keeps the file's mode whatever the umask, and takes away the temporary files that
#    killed saves left beside it, also one with the very name it tries first (left by an earlier
#    process with the same id).
mkdir -p "$work/stored"
printf 'topmost=1\r\nfullscreen=1\r\nengine_mode=+2\r\n  nav_hsi=0\r\n' >"$work/stored/settings.ini"
umask 022
chmod 664 "$work/stored/settings.ini"
: >"$work/stored/settings.ini.~4000000000-1.tmp"
printf 'fullscreen=1\ntopmost=0\nengine_mode=0\nnav_hsi=1\npreview=1\nfull' >"$work/stored/settings.ini.~4000000000-2.tmp"
start stored
[ "$mode" = wine ] || : >"$app/settings.ini.~$(xdotool getwindowpid "$id")-1.tmp"
expect_title "$full"
# Fullscreen from the start covers the monitor at its origin, as F11 does.
expect_geometry 1920 1080 0 0
send_keys "$id" Escape
expect_title "$windowed"
expect_settings 'fullscreen=0\ntopmost=1\nengine_mode=2\nnav_hsi=0\npreview=1'
left=$(cd "$app" && ls -A | grep -F 'settings.ini.')
[ -z "$left" ] || fail "$app: left beside settings.ini after a save: $left"
# Windows has no such mode; wine gives a file it writes the umask's.
[ "$mode" = wine ] || [ "$(stat -c %a "$app/settings.ini")" = 664 ] ||
    fail "$app: settings.ini made 664 is $(stat -c %a "$app/settings.ini") after a save"
send_keys "$id" Escape
expect_clean_exit

# 2b. As editors save "UTF-8 with BOM": the mark hides nothing, and the save writes none.
mkdir -p "$work/marked"
printf '\xEF\xBB\xBFfullscreen=1\r\nengine_mode=1\r\n' >"$work/marked/settings.ini"
start marked
expect_title "$full"
send_keys "$id" Escape
expect_title "$windowed"
expect_settings 'fullscreen=0\ntopmost=0\nengine_mode=1\nnav_hsi=1\npreview=1'
send_keys "$id" Escape
expect_clean_exit

# 3. A settings.ini that cannot be written (a folder in its place): changes still work.
mkdir -p "$work/readonly/settings.ini"
start readonly
expect_title "$windowed"
send_keys "$id" F11
expect_title "$full"
expect_running
[ -d "$app/settings.ini" ] || fail "the folder settings.ini was replaced"
send_keys "$id" Escape
expect_title "$windowed"
send_keys "$id" Escape
expect_clean_exit

# 3b. Other things that are no plain file: a named pipe (natively; the start waited on it for a
#     writer) and a device that never ends. The window opens with the defaults, changes still
#     work, and the save leaves the thing in place. A start that reads the device without end
#     is held to a few gigabytes, so that it fails here before it fills the machine's memory.
# still_there KIND: what the case put in the place of settings.ini is there as it was.
still_there() {
    case $1 in
        pipe) [ -p "$app/settings.ini" ] ;;
        device) [ -L "$app/settings.ini" ] && [ -c "$app/settings.ini" ] ;;
    esac
}
kinds="device"
[ "$mode" = native ] && kinds="pipe device"
for kind in $kinds; do
    mkdir -p "$work/$kind"
    case $kind in
        pipe) mkfifo "$work/pipe/settings.ini" ;;
        device) ln -s /dev/zero "$work/device/settings.ini" ;;
    esac
    # AddressSanitizer reserves terabytes of address space at the start, so an address-space
    # limit would stop it before main; its own memory limit holds the start there instead.
    memory=$(ulimit -S -v)
    saved_asan=${ASAN_OPTIONS-}
    if [ -n "${ASAN_OPTIONS:-}" ]; then
        export ASAN_OPTIONS="$ASAN_OPTIONS:hard_rss_limit_mb=6000"
    else
        ulimit -S -v 6000000
    fi
    start "$kind"
    ulimit -S -v "$memory"
    [ -n "$saved_asan" ] && export ASAN_OPTIONS=$saved_asan
    expect_title "$windowed"
    send_keys "$id" F11
    expect_title "$full"
    still_there "$kind" || fail "$kind: settings.ini was replaced: $(ls -l "$app/settings.ini")"
    send_keys "$id" Escape
    expect_title "$windowed"
    send_keys "$id" Escape
    expect_clean_exit
done

# 4. Closing the window ends the program as cleanly as Esc. Alt+F4 is the system's own close
#    on Windows; on Linux it belongs to a window manager, which the test display does not run.
if [ "$mode" = wine ]; then
    start closed
    expect_title "$windowed"
    send_keys "$id" alt+F4
    expect_clean_exit
fi

# 5. With a display that is not there the window cannot be created: a fatal stop that says so
#    on stderr and names the display, at once. Started as a user starts it (no SDL_VIDEODRIVER),
#    SDL would fall back to drawing into memory, where the program ran on unseen. An empty
#    runtime folder of its own keeps any Wayland compositor of this machine from answering.
if [ "$mode" = native ]; then
    [ ! -e /tmp/.X11-unix/X4242 ] || fail "a display :4242 is there"
    mkdir -m 700 "$work/runtime"
    # what | the environment beyond the runtime folder | arguments | what stderr names
    while IFS='|' read -r what environment arguments names; do
        # Nothing of the test's own display reaches the start; the case's words are split on purpose.
        # shellcheck disable=SC2086
        env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" $environment \
            timeout 20 "$program" $arguments >"$work/out.txt" 2>"$work/err.txt"
        rc=$?
        [ "$rc" != 124 ] || fail "$what: still running after 20 s"
        [ "$rc" != 0 ] || fail "$what: exit code 0"
        grep -q "窗口创建失败: .*$names" "$work/err.txt" || fail "$what: stderr '$(cat "$work/err.txt")'"
    done <<'CASES'
DISPLAY unset|||DISPLAY 未设置
DISPLAY naming no server|DISPLAY=:4242||DISPLAY=:4242
x11 asked for, DISPLAY naming no server, diagnostics|SDL_VIDEODRIVER=x11 DISPLAY=:4242|--diag|
CASES
fi
echo "ok"
