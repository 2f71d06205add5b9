#!/usr/bin/env bash
# A longer fuzzing run: builds the sanitizer build's fuzz targets and runs each (or the one
# named) for SECONDS, from its committed seeds. Inputs that find new paths collect in
# build/sanitize/fuzz-found/NAME; a crashing input is left there as crash-* and the run fails.
# Worth keeping: copy a crash into fuzz/corpus/NAME and add its case to the target's tests.
# usage: bash tools/fuzz.sh [SECONDS] [NAME]      (default 300 seconds, every target)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-300}
only=${2:-}
bash tools/setup.sh
bash tools/configure_sanitize.sh
targets=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  [ -z "$only" ] || [ "$only" = "$name" ] && targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz target named $only" >&2; exit 2; }
cmake --build build/sanitize -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan_suppressions.txt"
status=0
for name in "${targets[@]}"; do
  found=build/sanitize/fuzz-found/$name
  mkdir -p "$found"
  echo "== $name: $seconds s"
  build/sanitize/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$found/" "$found" "fuzz/corpus/$name" 2>&1 | grep -Ev '^#[0-9]+' || true
  if ls "$found"/crash-* "$found"/leak-* "$found"/timeout-* "$found"/oom-* >/dev/null 2>&1; then
    echo "FAIL: $name: see $found" >&2
    status=1
  fi
done
exit $status
