#!/usr/bin/env bash
# Builds the ThreadSanitizer configuration in build/tsan and runs the tests
# labelled "threaded" under it: the stand-in's threads, semaphores, clock,
# callbacks and sound output, and the frontend's tests, which all run its
# sound and callback threads (the log, the sound ring, the engine and power
# callbacks, the CD audio player). Any report of the sanitizer fails its
# test. Not part of ./test.sh: the sanitizer makes these tests several times
# slower. Arguments go to ctest (for example -R Sound); JOBS sets the number
# of parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

jobs=${JOBS:-$(nproc)}
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVALUNE_TSAN=ON
cmake --build build/tsan -j "$jobs" --target test_platform test_psp test_common morvalune

# A report ends the process at once, with a status no test expects.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
ctest --test-dir build/tsan -L threaded -j "$jobs" --output-on-failure "$@"
