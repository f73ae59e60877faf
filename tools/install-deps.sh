#!/usr/bin/env bash
# Installs, with apt-get, whichever of the packages the build and the tests
# need is not yet installed. Safe to run again: it does nothing when all are in.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  zlib1g-dev libpng-dev libsdl2-dev libmpg123-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  # tests: cross tools for the 68000 and Z80 test programs, archives, a display
  gcc-m68k-linux-gnu binutils-m68k-linux-gnu z80asm sdcc
  zip unzip xvfb xauth
  # tests: Sega CD disc images and MP3 tracks
  genisoimage xorriso sox lame mpg123 python3
)
if [ "${1:-}" = "--with-fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and no root rights to install them" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
