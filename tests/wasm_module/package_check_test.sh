#!/usr/bin/env bash
# The build's check of a MobiFlight package folder: the release's six names and sizes pass; a
# missing file or one of another size stops it with a message naming the file.
set -u
cmake_bin=$1
src=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

make_release() {
  rm -rf "$dir/pkg"
  mkdir -p "$dir/pkg/modules" "$dir/pkg/ContentInfo/mobiflight-event-module"
  truncate -s 304 "$dir/pkg/manifest.json"
  truncate -s 397 "$dir/pkg/layout.json"
  truncate -s 1793510 "$dir/pkg/modules/MobiFlightWasmModule.wasm"
  truncate -s 158 "$dir/pkg/modules/events.user.txt.inactive"
  truncate -s 50630 "$dir/pkg/ContentInfo/mobiflight-event-module/Thumbnail.jpg"
  truncate -s 1172 "$dir/pkg/LICENSE-MobiFlight.txt"
}
check() { "$cmake_bin" -DFOLDER="$dir/pkg" -P "$src/cmake/mobiflight_package.cmake" >"$dir/out" 2>&1; }

make_release
check || { cat "$dir/out"; fail "the release's files were refused"; }

# The test package of our own has the names but not the sizes.
"$cmake_bin" -DFOLDER="$src/tests/wasm_module/package" -P "$src/cmake/mobiflight_package.cmake" >"$dir/out" 2>&1 &&
  fail "the test package passed as a release"
grep -q "modules/MobiFlightWasmModule.wasm: 8 bytes, the release has 1793510" "$dir/out" || { cat "$dir/out"; fail "no size message"; }

# Each case: what it is, how the release folder is spoilt, and what the message must say.
spoil_cases=(
  'one byte short|truncate -s 1793509 "$dir/pkg/modules/MobiFlightWasmModule.wasm"|modules/MobiFlightWasmModule.wasm: 1793509 bytes'
  'licence missing|rm "$dir/pkg/LICENSE-MobiFlight.txt"|missing: LICENSE-MobiFlight.txt'
  'thumbnail elsewhere|mv "$dir/pkg/ContentInfo" "$dir/pkg/Content"|missing: ContentInfo/mobiflight-event-module/Thumbnail.jpg'
  'a folder for a file|rm "$dir/pkg/layout.json" && mkdir "$dir/pkg/layout.json"|missing: layout.json'
)
for c in "${spoil_cases[@]}"; do
  IFS='|' read -r what change expect <<<"$c"
  make_release
  eval "$change"
  check && fail "$what: accepted"
  grep -qF "$expect" "$dir/out" || { cat "$dir/out"; fail "$what: message lacks '$expect'"; }
done
echo "ok"
