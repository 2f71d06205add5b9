#!/usr/bin/env bash
# "--diag" as the snapshot tool draws the window's pass: with no simulator the caption badge
# stands over the diagnostics screen's top left, and every diagnostics line starts below it.
# usage: diag_badge_test.sh SNAPSHOT_TOOL native|wine SOURCE_DIR
set -u
snapshot=$1 mode=$2 src=$3
. "$src/tests/shell/lib.sh"

begin_test
cd "$work"

for view in "1600x900 1" "1600x900 2" "1600x900 3" "3840x2160 1" "640x360 2" "640x360 1"; do
    read -r size k <<<"$view"
    run_built "$snapshot" --size "$size" --k "$k" --diag diag.png >snap.txt 2>&1 || fail "snapshot: $(cat snap.txt)"
    found=$(lines_below_badge diag.png) || fail "$size k$k: the badge hides diagnostics lines ($found)"
done
echo "ok: the diagnostics lines start below the caption badge"
