#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts the
# emulator. Arguments are passed on to it.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"

if [ -x build/release/psp/morvalune ]; then
  exec build/release/psp/morvalune "$@"
fi
echo "run.sh: the emulator is not built yet" >&2
exit 1
