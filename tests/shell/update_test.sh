#!/usr/bin/env bash
# The update status in the real window, against an update service on loopback named by
# ZARV_UPDATE_URL: a newer version is offered in the title and on the bottom-right button; U
# starts the download, whose progress the title shows; a package whose digest does not match
# is refused, the title says so, and nothing beside the program changes but update.log. A
# manifest of the running version gives the short "UP TO DATE" notice. Under wine there is no
# curl or PowerShell: the check fails, and the title and update.log say so.
# usage: update_test.sh PROGRAM UPDATE_SERVER|none native|wine SOURCE_DIR
set -u
program=$1 server=$2 mode=$3 src=$4
. "$src/tests/shell/lib.sh"
need_display "$@"

begin_test
server_pid=""
trap '[ -n "$pid" ] && kill_tree "$pid"; [ -n "$server_pid" ] && kill "$server_pid"; rm -rf "$work"' EXIT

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
quit() {
    send_keys "$id" Escape
    wait_until 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "$app: still running after Esc"
    pid=""
}

# start_server VERSION DIGEST: the service for one manifest; its address in ZARV_UPDATE_URL.
start_server() {
    [ -n "$server_pid" ] && kill "$server_pid"
    "$server" "$1" "$work/package.zip" "$2" >"$work/server.txt" 2>&1 &
    server_pid=$!
    wait_until 10 grep -q '^http://' "$work/server.txt" || fail "update server: $(cat "$work/server.txt")"
    ZARV_UPDATE_URL=$(head -n 1 "$work/server.txt")
    export ZARV_UPDATE_URL
}

if [ "$mode" = wine ]; then
    # Nothing listens on port 9, and nothing here could fetch from it anyway.
    export ZARV_UPDATE_URL=http://127.0.0.1:9/m.json
    start_program "$work/app"
    expect_title ' \| 更新检查失败: curl 启动失败: .* \| [0-9]+x[0-9]+ SS1x [0-9]+ms$'
    expect_log '[0.9.13] 查更新失败: curl 启动失败: '
    quit
    echo "ok"
    exit 0
fi

head -c 400000 /dev/urandom >"$work/package.zip"

# 1. A newer version whose package does not match its digest.
start_server 0.9.14 0000000000000000000000000000000000000000000000000000000000000000
start_program "$work/app"
expect_title ' \| 新版 v0\.9\.14 点右下按钮更新 \| [0-9]+x[0-9]+ SS1x [0-9]+ms$'
expect_log '[0.9.13] 发现新版 0.9.14 (当前 0.9.13)'
send_keys "$id" u
expect_title ' \| 正在下载 v0\.9\.14 [0-9]+% \| '
# The percent climbs while the package comes in slowly.
expect_title ' \| 正在下载 v0\.9\.14 ([1-9]|[1-9][0-9])% \| ' 30
expect_title ' \| 更新检查失败: 下载文件校验不符，请重新下载 \| ' 60
expect_log '[0.9.13] 更新失败: 下载文件校验不符，请重新下载'
# Nothing was unpacked, and nothing beside the program changed but its log.
[ -f "$work/tmp/zarv-gauges-update/update.zip" ] || fail "no update.zip in the work folder"
[ ! -e "$work/tmp/zarv-gauges-update/pkg" ] || fail "a refused package was unpacked"
[ "$(ls -A "$app" | sort)" = "$(printf '%s\n' "$(basename "$program")" out.txt update.log | sort)" ] ||
    fail "the program's folder holds: $(ls -A "$app")"
cmp -s "$program" "$app/$(basename "$program")" || fail "the program was changed"
quit

# 2. The running version: no offer; the check's notice, and the log says so.
start_server 0.9.13 right
start_program "$work/same"
expect_log '[0.9.13] 已是最新（清单 0.9.13）'
title_matches "$id" '^ZARV Gauges - 未连接 MSFS/X-Plane：.+ \| [0-9]+x[0-9]+ SS1x [0-9]+ms$' ||
    fail "title '$(window_name "$id")' after an up-to-date check"
quit
echo "ok"
