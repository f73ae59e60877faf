#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts the
# emulator in the directory run.sh was started from (its memory stick).
# Arguments are passed on to it: a game file, and the stand-in's options.
set -euo pipefail
start_dir=$PWD
cd "$(dirname "$0")"
repo=$PWD

./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"

if [ -x build/release/psp/morvalune ]; then
  cd "$start_dir"
  exec "$repo/build/release/psp/morvalune" "$@"
fi
echo "run.sh: the emulator is not built yet" >&2
exit 1
