#!/usr/bin/env bash
# The update status in the real window, against an update service on loopback named by
# ZARV_UPDATE_URL: a newer version is offered in the title and on the bottom-right button; U
# starts the download, whose progress the title shows; a package whose digest does not match
# is refused, the title says so, and nothing beside the program changes but update.log. A
# manifest of the running version gives the short "UP TO DATE" notice. Under wine the only
# curl is a stand-in in the system folder, which fails; copies of it beside the program and in
# the working directory never run, and the title and update.log say how the check failed.
# usage: update_test.sh PROGRAM UPDATE_SERVER|none native|wine SOURCE_DIR FAKE_CHILD
set -u
program=$1 server=$2 mode=$3 src=$4 fake_child=$5
. "$src/tests/shell/lib.sh"
need_display "$@"

begin_test
server_pid=""
planted=()
trap '[ -n "$pid" ] && kill_tree "$pid"; [ -n "$server_pid" ] && kill "$server_pid"; rm -f "${planted[@]}"; rm -rf "$work" ${wine_temp:+"$wine_temp/zarv-gauges-update"}' EXIT

export ZARV_SS=1
unset ZARV_NO_UPDATE
# The update's work folder goes under the test's own temporary folder.
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp TMP=$work/tmp TEMP=$work/tmp

expect_title() {
    wait_until "${2:-60}" title_matches "$id" "$1" || fail "$app: title '$(window_name "$id")', expected $1"
}
expect_log() {
    wait_until 30 grep -qF -- "$1" "$app/update.log" || fail "$app: update.log lacks '$1': $(cat "$app/update.log" 2>&1)"
}

# The bottom-right update button at 1600 x 900 spans (1452, 862) to (1592, 892). amber: its
# highlighted face above the label; dark or plain: anything else there.
button_amber() {
    client_shot "$work/button.png"
    local p
    p=$(pixel_of "$work/button.png" 1500 865)
    [[ $p =~ ^srgb\(([0-9]+),([0-9]+),([0-9]+)\)$ ]] || return 1
    [ "${BASH_REMATCH[1]}" -gt 200 ] && [ "${BASH_REMATCH[2]}" -gt 100 ] && [ "${BASH_REMATCH[2]}" -lt 200 ] &&
        [ "${BASH_REMATCH[3]}" -lt 60 ]
}
button_plain() { ! button_amber; }
# The button's right end, right of the bar strip: only the button changes it, even while a
# simulator on the machine moves the gauges.
button_crop() { client_shot "$work/shot.png"; convert "$work/shot.png" -crop 18x26+1572+864 +repage "$1"; }
# The preview stands still, so the picture round the button changes only with the button.
still_program() {
    mkdir -p "$1"
    printf 'preview=0\n' >"$1/settings.ini"
    start_program "$1"
}
# The program's folder holds only the program, its output, settings.ini and update.log (and the
# names given), and the program is unchanged.
expect_folder_untouched() {
    [ "$(ls -A "$app" | sort)" = "$(printf '%s\n' "$(basename "$program")" out.txt settings.ini update.log "$@" | sort)" ] ||
        fail "the program's folder holds: $(ls -A "$app")"
    cmp -s "$program" "$app/$(basename "$program")" || fail "the program was changed"
    [ "$(cat "$app/settings.ini")" = "preview=0" ] || fail "settings.ini was rewritten"
}

# start_server VERSION DIGEST [GATE_FILE]: the service for one manifest; its address in
# ZARV_UPDATE_URL. With GATE_FILE the manifest waits until that file exists.
start_server() {
    [ -n "$server_pid" ] && kill "$server_pid"
    "$server" "$1" "$work/package.zip" "$2" ${3:+"$3"} >"$work/server.txt" 2>&1 &
    server_pid=$!
    wait_until 10 grep -q '^http://' "$work/server.txt" || fail "update server: $(cat "$work/server.txt")"
    ZARV_UPDATE_URL=$(head -n 1 "$work/server.txt")
    export ZARV_UPDATE_URL
}

# Under wine the program starts curl from the prefix's system folder and nowhere else: a
# stand-in there logs each start, and so would copies planted anywhere else.
if [ "$mode" = wine ]; then
    prefix=${ZARV_WINEPREFIX:-}
    if [ -z "$prefix" ]; then
        # As cmake/wine-run.sh finds it: beside the build tree that holds the program.
        d=$(cd "$(dirname "$program")" && pwd)
        while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
        prefix=$d/wineprefix
    fi
    [ -f "$prefix/system.reg" ] || run_built cmd /c exit >/dev/null 2>&1
    system_dir=$prefix/drive_c/windows/system32
    [ -d "$system_dir" ] || fail "no system folder in the wine prefix $prefix"
    windows_path() { printf 'Z:%s' "${1//\//\\}"; }
    # plant DIR NAME: the logging stand-in as DIR/NAME.
    plant() {
        mkdir -p "$1"
        cp "$fake_child" "$1/$2"
        planted+=("$1/$2")
    }
    plant "$system_dir" curl.exe
    export FAKE_CHILD_LOG=$(windows_path "$work/children.log") FAKE_CHILD_ARGS=$(windows_path "$work/args")
fi

# 0. No update service: this build names no manifest address and ZARV_UPDATE_URL is not set.
# Nothing is checked: no child starts (stand-ins on PATH, or under wine in the system folder,
# would log it), no update.log, no "UPDATE FAIL" notice and no addition to the title.
mkdir -p "$work/bin"
for child in curl powershell curl.exe powershell.exe; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 6\n' "$child" "$work/children.log" >"$work/bin/$child"
    chmod +x "$work/bin/$child"
done
saved_path=$PATH
unset ZARV_UPDATE_URL
PATH="$work/bin:$PATH"
still_program "$work/quiet"
PATH=$saved_path
# The first check would start at once; a few seconds leave room for one that is slow to come.
sleep 3
title_matches "$id" '^ZARV Gauges - .* \| [0-9]+x[0-9]+ SS1x [0-9]+ms$' &&
    ! title_matches "$id" '(新版|正在下载|正在安装|更新检查失败)' || fail "title '$(window_name "$id")' without an update service"
button_plain || fail "a notice on the button without an update service"
send_keys "$id" u
sleep 2
button_plain || fail "U without an update service showed a notice"
[ ! -e "$app/update.log" ] || fail "update.log without an update service: $(cat "$app/update.log")"
[ ! -e "$work/children.log" ] || fail "children started without an update service: $(cat "$work/children.log")"
quit_with_escape

if [ "$mode" = wine ]; then
    # The system's curl fails as a real one would with nothing listening. Copies beside the
    # program and in the working directory would answer with the running version's manifest.
    export ZARV_UPDATE_URL=http://127.0.0.1:9/m.json
    export FAKE_CHILD_EXIT=7 FAKE_CHILD_ERR='curl: (7) Failed to connect to 127.0.0.1 port 9'
    export FAKE_CHILD_OUT='{"version":"0.9.13","url":"http://127.0.0.1:9/p.zip","sha256":"00"}'
    for dir in "$work/app" "$work/cwd"; do
        plant "$dir" curl.exe
        plant "$dir" powershell.exe
    done
    run_dir=$work/cwd still_program "$work/app"
    expect_title ' \| 更新检查失败: curl 退出码 Some\(7\): curl: \(7\) Failed to connect .* \| [0-9]+x[0-9]+ SS1x [0-9]+ms$'
    # Wine's own PowerShell is a stub that fetches nothing.
    expect_log '[0.9.13] 查更新失败: curl 退出码 Some(7): curl: (7) Failed to connect to 127.0.0.1 port 9; PowerShell '
    # "UPDATE FAIL" in the highlighted form, for 4 s.
    # Without curl the check fails before the first frame, and under wine finding the presented
    # window can take longer than the notice lasts; natively the refused package's notice is
    # checked in full.
    button_amber || echo "the failed check's notice had ended before the window was found" >&2
    wait_until 15 button_plain || fail "the notice stays"
    # A check asked for again fails as the last did, between two passes at this still panel's
    # 5 fps; each still shows its notice.
    for i in 1 2 3; do
        send_keys "$id" u
        wait_until 3 button_amber || fail "check $i asked for again showed no UPDATE FAIL notice"
        wait_until 15 button_plain || fail "the notice of check $i stays"
    done
    # Every check started the system's curl, each address after --globoff and --, and nothing else.
    [ "$(grep -cix 'C:\\windows\\system32\\curl\.exe' "$work/children.log")" -ge 4 ] &&
        ! grep -vix 'C:\\windows\\system32\\curl\.exe' "$work/children.log" >/dev/null ||
        fail "children started: $(cat "$work/children.log")"
    tr '\0' '\n' <"$work/args" | tail -n 3 | paste -sd ' ' | grep -qx -- "--globoff -- $ZARV_UPDATE_URL" ||
        fail "curl's arguments: $(tr '\0' ' ' <"$work/args")"
    expect_folder_untouched curl.exe powershell.exe
    quit_with_escape

    # An address with characters outside the ANSI code page (curly quotes in its query) is
    # checked like any other, and reaches curl whole.
    export ZARV_UPDATE_URL='http://127.0.0.1:9/m.json?q=“x”'
    rm -f "$work/args"
    still_program "$work/quoted"
    expect_title ' \| 更新检查失败: curl 退出码 Some\(7\): '
    expect_log "[0.9.13] curl 查清单失败(curl 退出码 Some(7): curl: (7) Failed to connect"
    tr '\0' '\n' <"$work/args" | tail -n 1 | grep -qxF -- "$ZARV_UPDATE_URL" ||
        fail "curl's arguments: $(tr '\0' ' ' <"$work/args")"
    quit_with_escape

    export ZARV_UPDATE_URL=http://127.0.0.1:9/m.json

    # The download, with the system's curl stand-in offering a newer version of 1000 bytes and
    # then writing the file after -o without end: the program ends it past the limit, tries no
    # PowerShell and leaves no update.zip.
    # Wine gives the program the prefix's temporary folder whatever TEMP says.
    wine_temp=$(find "$prefix/drive_c/users" -mindepth 2 -maxdepth 2 -iname temp -type d | head -n 1)
    [ -d "$wine_temp" ] || fail "no temporary folder in the wine prefix $prefix"
    zip=$wine_temp/zarv-gauges-update/update.zip
    export FAKE_CHILD_EXIT=0 FAKE_CHILD_ERR= FAKE_CHILD_TO_FILE=1 FAKE_CHILD_FOREVER=file
    export FAKE_CHILD_OUT='{"version":"0.9.14","url":"http://127.0.0.1:9/p.zip","sha256":"00","size":"1000"}'
    still_program "$work/wine-big"
    expect_title ' \| 新版 v0\.9\.14 点右下按钮更新 \| '
    send_keys "$id" u
    expect_title ' \| 更新检查失败: 更新包过大: [0-9]+ 字节 \| '
    expect_log '[0.9.13] 更新失败: 更新包过大: '
    ! grep -q 'PowerShell' "$app/update.log" || fail "a package too large was fetched again: $(cat "$app/update.log")"
    [ ! -e "$zip" ] || fail "update.zip of $(stat -c %s "$zip") bytes left behind"
    quit_with_escape

    # Esc during a slow download: the stand-in, in the program's job, ends with the program, so
    # update.zip stops growing.
    export FAKE_CHILD_PAUSE_MS=100
    export FAKE_CHILD_OUT='{"version":"0.9.14","url":"http://127.0.0.1:9/p.zip","sha256":"00","size":"100000000"}'
    still_program "$work/wine-esc"
    expect_title ' \| 新版 v0\.9\.14 点右下按钮更新 \| '
    send_keys "$id" u
    expect_title ' \| 正在下载 v0\.9\.14 '
    wait_until 20 test -s "$zip" || fail "the download wrote nothing"
    quit_with_escape
    sleep 1
    size=$(stat -c %s "$zip")
    sleep 2
    [ "$(stat -c %s "$zip")" = "$size" ] || fail "update.zip still grows after the program ended"
    echo "ok"
    exit 0
fi

# 0b. An address that is set but is not text: a bad address, said in the title and update.log,
#     never a check silently switched off; no child starts.
export ZARV_UPDATE_URL=$'http://127.0.0.1:9/m.json?q=\xff'
PATH="$work/bin:$PATH"
still_program "$work/not-text"
PATH=$saved_path
replacement=$'\xef\xbf\xbd'  # U+FFFD
expect_title " \\| 更新检查失败: 更新地址无效: http://127\\.0\\.0\\.1:9/m\\.json\\?q=$replacement \\| "
expect_log "[0.9.13] 查更新失败: 更新地址无效: http://127.0.0.1:9/m.json?q=$replacement"
[ ! -e "$work/children.log" ] || fail "children started for an address that is not text: $(cat "$work/children.log")"
quit_with_escape
unset ZARV_UPDATE_URL

head -c 400000 /dev/urandom >"$work/package.zip"

# 1. A newer version whose package does not match its digest.
start_server 0.9.14 0000000000000000000000000000000000000000000000000000000000000000
still_program "$work/app"
expect_title ' \| 新版 v0\.9\.14 点右下按钮更新 \| [0-9]+x[0-9]+ SS1x [0-9]+ms$'
expect_log '[0.9.13] 发现新版 0.9.14 (当前 0.9.13)'
wait_until 10 button_amber || fail "no amber UPDATE button with an update on offer"
send_keys "$id" u
expect_title ' \| 正在下载 v0\.9\.14 [0-9]+% \| '
# The percent climbs while the package comes in slowly.
expect_title ' \| 正在下载 v0\.9\.14 ([1-9][0-9])% \| ' 30
# The overlay's progress bar is filled past its stub (window pixel (470, 584) at 1600 x 900).
send_keys "$id" F2
sleep 1
client_shot "$work/overlay.png"
bar=$(pixel_of "$work/overlay.png" 470 584)
[[ $bar =~ ^srgb\(([0-9]+),([0-9]+),([0-9]+)\)$ ]] && [ "${BASH_REMATCH[1]}" -gt 120 ] && [ "${BASH_REMATCH[3]}" -gt 120 ] ||
    fail "the overlay shows no download progress ($bar)"
send_keys "$id" F2
expect_title ' \| 更新检查失败: 下载文件校验不符，请重新下载 \| ' 60
failed_at=$SECONDS
expect_log '[0.9.13] 更新失败: 下载文件校验不符，请重新下载'
# "UPDATE FAIL", highlighted, for 4 s; then the button is gone.
button_amber || fail "no UPDATE FAIL notice after the refused package"
wait_until 15 button_plain || fail "the notice stays"
# Seen from outside through screenshots on a busy machine: at least 2 of its 4 s.
[ $((SECONDS - failed_at)) -ge 2 ] || fail "the notice went after $((SECONDS - failed_at)) s"
# Nothing was unpacked, and nothing beside the program changed but its log.
[ -f "$work/tmp/zarv-gauges-update/update.zip" ] || fail "no update.zip in the work folder"
[ ! -e "$work/tmp/zarv-gauges-update/pkg" ] || fail "a refused package was unpacked"
expect_folder_untouched
quit_with_escape

# 1b. The same offer taken by a click on the button.
still_program "$work/click"
expect_title ' \| 新版 v0\.9\.14 点右下按钮更新 \| '
wait_until 10 button_amber || fail "no amber UPDATE button with an update on offer"
xdotool mousemove --window "$id" 1522 877 click 1
# Off the button again, so that its hover does not change the corner in the next run.
xdotool mousemove --window "$id" 800 450
expect_title ' \| 正在下载 v0\.9\.14 [0-9]+% \| ' 30
expect_title ' \| 更新检查失败: 下载文件校验不符，请重新下载 \| ' 60
quit_with_escape

# 2. The running version: no offer; the check's notice, and the log says so.
# The manifest waits until the window has been found, so that the notice of a few seconds
# cannot end before the test looks.
start_server 0.9.13 right "$work/gate"
still_program "$work/same"
touch "$work/gate"
expect_log '[0.9.13] 已是最新（清单 0.9.13）'
# "UP TO DATE" for 4 s in the plain form, then the corner as it is without the button. The log
# line comes just before the state the window shows.
sleep 1
button_crop "$work/with.png"
sleep 6
button_crop "$work/without.png"
sleep 1
button_crop "$work/later.png"
[ "$(compare -metric AE "$work/without.png" "$work/later.png" null: 2>&1)" = 0 ] || fail "the corner keeps changing"
[ "$(compare -metric AE "$work/with.png" "$work/without.png" null: 2>&1)" != 0 ] || fail "no UP TO DATE notice"
# Each check asked for again ends as the last did, between two passes at this still panel's
# 5 fps; each still shows its notice, and the notice goes again.
corner_plain() { button_crop "$work/now.png"; [ "$(compare -metric AE "$work/now.png" "$work/without.png" null: 2>&1)" = 0 ]; }
corner_notice() { ! corner_plain; }
for i in 1 2 3; do
    send_keys "$id" u
    wait_until 3 corner_notice || fail "check $i asked for again showed no notice"
    wait_until 15 corner_plain || fail "the notice of check $i stays"
done
# The title has no update addition (its base line may change with a simulator on the machine).
! title_matches "$id" ' \| (新版|正在下载|正在安装|更新检查失败)' && title_matches "$id" ' \| [0-9]+x[0-9]+ SS1x [0-9]+ms$' ||
    fail "title '$(window_name "$id")' after an up-to-date check"
quit_with_escape

# 3. Esc during a slow download: the download ends with the program. No curl writing into this
# test's work folder runs on, and update.zip stops growing.
zip=$work/tmp/zarv-gauges-update/update.zip
start_server 0.9.14 0000000000000000000000000000000000000000000000000000000000000000
still_program "$work/esc"
expect_title ' \| 新版 v0\.9\.14 点右下按钮更新 \| '
send_keys "$id" u
expect_title ' \| 正在下载 v0\.9\.14 [1-9][0-9]?% \| ' 30
quit_with_escape
sleep 1
! pgrep -f -- "$zip" >/dev/null || fail "a download runs on after the program ended: $(pgrep -af -- "$zip")"
size=$(stat -c %s "$zip")
sleep 1
[ "$(stat -c %s "$zip")" = "$size" ] || fail "update.zip still grows after the program ended"

# 4. A package larger than its manifest says (1000 bytes): stopped on disk whether its length is
# announced (curl refuses it) or not (the program ends curl), never fetched again through
# PowerShell, and no update.zip is left.
export UPDATE_SERVER_SIZE=1000
for how in announced endless; do
    if [ "$how" = endless ]; then export UPDATE_SERVER_ENDLESS=1; fi
    start_server 0.9.14 0000000000000000000000000000000000000000000000000000000000000000
    still_program "$work/big-$how"
    expect_title ' \| 新版 v0\.9\.14 点右下按钮更新 \| '
    send_keys "$id" u
    if [ "$how" = endless ]; then
        expect_title ' \| 更新检查失败: 更新包过大: [0-9]+ 字节 \| ' 30
    else
        expect_title ' \| 更新检查失败: 更新包过大: 超过 1000 字节 \| ' 30
    fi
    expect_log '[0.9.13] 更新失败: 更新包过大: '
    ! grep -q 'PowerShell' "$app/update.log" || fail "$how: a package too large was fetched again: $(cat "$app/update.log")"
    [ ! -e "$zip" ] || fail "$how: update.zip of $(stat -c %s "$zip") bytes left behind"
    quit_with_escape
done
unset UPDATE_SERVER_SIZE UPDATE_SERVER_ENDLESS
echo "ok"
