#!/usr/bin/env bash
# Builds and runs every test: the native build, then the Windows build under wine.
set -eu
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)

echo "== native build"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux -j "$jobs"

echo "== windows build"
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake >/dev/null
cmake --build build/windows -j "$jobs"

echo "== sanitizer build (clang: AddressSanitizer, UndefinedBehaviorSanitizer, fuzz targets)"
bash tools/configure_sanitize.sh
cmake --build build/sanitize -j "$jobs"

# The tests share one display. An X server resets whenever its last client leaves, and a
# program that connects while a busy machine is still resetting it is refused: the window
# tests start one program after another, so the display must never reset.
screen="-noreset -screen 0 1920x1080x24"

status=0
echo "== native tests"
xvfb-run -a -s "$screen" ctest --test-dir build/linux --output-on-failure -j "$jobs" || status=1

echo "== sanitizer tests (every test program, two window tests, each fuzz target briefly)"
# The window tests take turns on the display and run several times slower here; the two that
# start the window and the program are enough under the sanitizers, the rest run natively.
xvfb-run -a -s "$screen" ctest --test-dir build/sanitize --output-on-failure -j "$jobs" \
  -E '^program_(panel|pointer|overlay|update|typing|knob|diag|diag_clicks|msfs)$' || status=1

echo "== windows tests (wine)"
# The first wine start makes the prefix; do it once here rather than inside a test's time limit.
ZARV_WINEPREFIX="$PWD/build/windows/wineprefix" cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
# That start had no display; let its wine server end, or the tests' windows would join a
# server whose desktop has none and fail to be created.
WINEPREFIX="$PWD/build/windows/wineprefix" "$(command -v wineserver || echo /usr/lib/wine/wineserver64)" -w 2>/dev/null || true
ZARV_WINEPREFIX="$PWD/build/windows/wineprefix" \
  xvfb-run -a -s "$screen" ctest --test-dir build/windows --output-on-failure -j "$jobs" || status=1
exit $status
