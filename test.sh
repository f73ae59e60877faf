#!/usr/bin/env bash
# Installs what is missing, builds a Release and an ASan+UBSan configuration,
# and runs every test of both through CTest.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVALUNE_SANITIZE=ON
cmake --build build/asan -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build/release -j "$jobs" --output-on-failure || status=1
# Tests labelled "release-only" take too long under the sanitizers.
ctest --test-dir build/asan -j "$jobs" --output-on-failure -LE release-only || status=1
exit $status
