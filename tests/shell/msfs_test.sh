#!/usr/bin/env bash
# The MSFS link in the real window, against our own SimConnect library: after the simulator
# quits and the next connection brings no complete data, the old flight leaves the screen (the
# title and the caption badge say the link waits for data); a SimConnect.dll beside the program
# that will not load, or lacks an entry point, is named in the title with the reason.
# usage: msfs_test.sh PROGRAM FAKE_LIBRARY FAKE_PARTIAL_LIBRARY native|wine SOURCE_DIR
set -u
program=$1 fake=$2 partial=$3 mode=$4 src=$5
. "$src/tests/shell/lib.sh"
own_network "$@"
need_display "$@"

begin_test
export ZARV_SS=2
unset ZARV_SIMCONNECT_DLL FAKE_SIMCONNECT_SCRIPT

# A path as the program sees it: under wine a Unix path is reachable through drive Z.
native() {
    if [ "$mode" = wine ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}

expect_title() {
    wait_until "${2:-30}" title_matches "$id" "$1" || fail "$app: title '$(window_name "$id")', expected $1"
}

# The top left of the client area, where the caption badge writes its text.
corner_shot() {
    client_shot "$work/client.png"
    convert "$work/client.png" -crop 300x20+120+10 +repage "$1"
}

stop() {
    kill_tree "$pid"
    wait "$pid" 2>/dev/null
    pid=""
}

# 1. A flight at 5,500 ft, then the simulator quits; the next one sits in its menus: an
#    altitude of 9,000 ft but no airspeed, so its data never completes.
script="$work/sim.txt"
key_values() {
    printf 'set PLANE PITCH DEGREES=2\nset PLANE BANK DEGREES=0\nset HEADING INDICATOR=90\n'
    printf 'set VERTICAL SPEED=0\nset INDICATED ALTITUDE=%s\n' "$1"
}
{ key_values 5500; printf 'set AIRSPEED INDICATED=110\nstream 1\n'; } >"$script"
ZARV_SIMCONNECT_DLL=$(native "$fake") FAKE_SIMCONNECT_SCRIPT=$(native "$script") start_program "$work/reconnect"
expect_title '^ZARV Gauges - MSFS connected \| 1600x900 SS2x [0-9]+ms$'
sleep 1
corner_shot "$work/live.png"
{ printf 'clear\n'; key_values 9000; printf 'quit\n'; } >>"$script"
expect_title '^ZARV Gauges - 已连接 MSFS，等待飞行数据… \| 1600x900 SS2x [0-9]+ms$' 15
sleep 1
corner_shot "$work/waiting.png"
differ=$(compare -metric AE -fuzz 10% "$work/live.png" "$work/waiting.png" null: 2>&1)
[ "${differ%% *}" -gt 500 ] 2>/dev/null || fail "no caption badge after the reconnect: $differ pixels differ"
stop

# 2. A SimConnect.dll beside the program that is a text file, then one that lacks an entry
#    point: each named with what is wrong, not as a library that is not there. The first
#    folder is named outside ASCII, as a user's folder often is.
mkdir -p "$work/文本"
echo "not a library" >"$work/文本/SimConnect.dll"
start_program "$work/文本"
expect_title '^ZARV Gauges - 未连接 MSFS/X-Plane：无法加载 SimConnect\.dll（.*文本.SimConnect\.dll：.+） \| 1600x900'
stop
mkdir -p "$work/partial"
cp "$partial" "$work/partial/SimConnect.dll"
start_program "$work/partial"
expect_title '^ZARV Gauges - 未连接 MSFS/X-Plane：SimConnect\.dll 缺少入口 SimConnect_SetClientData（.*partial.SimConnect\.dll） \| 1600x900'
stop

echo "ok"
