#!/usr/bin/env bash
# Builds the program natively and starts it; with no simulator running it plays the preview.
set -eu
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux -j "$(nproc)" --target zarv_gauges
exec build/linux/zarv-gauges "$@"
