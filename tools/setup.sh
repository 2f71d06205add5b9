#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, only those missing.
# Called first by tools/run.sh and tools/test.sh; safe to run again.
set -u
packages=(
  cmake ninja-build g++ pkg-config ccache
  clang libclang-rt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcairo2-dev
  libstb-dev libsdl2-dev curl
  g++-mingw-w64-x86-64 wine wine64
  xvfb xauth x11-utils x11-apps xdotool xclip imagemagick procps iproute2
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
    echo "setup: not root and no sudo; please install: ${missing[*]}" >&2; exit 1
  fi
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >/tmp/zarv-apt-update.log 2>&1 || echo "setup: apt-get update failed (see /tmp/zarv-apt-update.log); trying the install anyway" >&2
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "setup: installing all at once failed; trying one by one" >&2
  failed=()
  for p in "${missing[@]}"; do
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "$p" || failed+=("$p")
  done
  if [ ${#failed[@]} -ne 0 ]; then
    echo "setup: could not install: ${failed[*]}" >&2
    exit 1
  fi
fi
echo "setup: installed ${missing[*]}"
