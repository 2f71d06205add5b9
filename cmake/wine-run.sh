#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine, in a prefix of the build's own.
# The prefix lives beside the build tree (ZARV_WINEPREFIX overrides) and is made headless on first use.
set -u
prefix=${ZARV_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  d=$(cd "$(dirname "$1")" 2>/dev/null && pwd)
  # Walk up to the build tree that holds CMakeCache.txt.
  while [ -n "$d" ] && [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  [ -f "$d/CMakeCache.txt" ] || d=${TMPDIR:-/tmp}
  prefix="$d/wineprefix"
fi
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
wine_bin=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver_bin=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Without a display wineboot still works; with one it may try to show dialogs, so hide it.
  DISPLAY= "$wine_bin" wineboot -i >/dev/null 2>&1
  "$wineserver_bin" -w 2>/dev/null
fi
exec "$wine_bin" "$@"
