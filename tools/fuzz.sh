#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers that read outside files (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs them side by side.
# Not part of the CTest run.
#
#   tools/fuzz.sh [-t SECONDS] [-b] [-j JOBS] [TARGET...]
#
#   -t SECONDS  how long each target runs (default 600)
#   -b          build only
#   -j JOBS     compiler runs at a time (default: one per processor)
#   TARGET      some of the targets below (default: all)
#
# A target NAME is the source tests/fuzz/NAME_fuzz.cpp, linked against every
# core source and the core's host stand-ins; a frontend target (listed in
# `frontend_targets`) against the core and the whole frontend (common/, psp/,
# platform/) instead, run on the headless stand-in. A function seeds_NAME,
# when defined below, writes its seed inputs into the directory it is given;
# a frontend target writes its own when run with MORVALUNE_FUZZ_SEEDS=DIR.
# To add a target, add its source, its name to `targets` and, if useful, its
# seeds.
# The targets that run a machine use the test image MORVALUNE_FUZZ_ROM (by
# default a program of the test data in tests/data); mcd_regs runs the Sega
# CD test BIOS MORVALUNE_FUZZ_BIOS (by default the Release build's).
# The targets that run a machine set it up once and bring it back before
# each input (tests/fuzz/snapshot.h); one input in MORVALUNE_FUZZ_CHECK
# (default 64) is run twice and must take the same way both times, and
# before the fuzzing every seed and input kept is.
# Everything goes to build/fuzz: the corpus grown by each run is kept in
# corpus/NAME, inputs that crash land in artifacts/NAME/, the output in NAME.log.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(zip cso cart patch state mcd_regs disc mp3 cd_state gmv config skin skintxt savestate)
frontend_targets=" gmv config skin skintxt savestate "

seconds=600
build_only=0
jobs=$(nproc)
while getopts "t:bj:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    b) build_only=1 ;;
    j) jobs=$OPTARG ;;
    *) sed -n '/^set -e/q; 2,$p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] && targets=("$@")

./tools/install-deps.sh --with-fuzz

out=build/fuzz
mkdir -p "$out/obj"
flags=(-std=c++20 -O1 -g -I. -Wall -Wextra -fno-omit-frame-pointer
       -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# The core, and the frontend with its stand-in of the system, as static
# libraries instrumented for coverage; each target pulls in what it uses.
# Objects newer than their source, this script, the coverage ignore list
# and every header are kept.
host_flags=($(pkg-config --cflags sdl2 libmpg123 libpng))
# source_flags SOURCE: the flags of one source besides the common ones.
# - The core's globals go into the sections that the targets save and put
#   back before each input (tests/fuzz/core_sections.h), but for the three
#   sources whose globals are tables the machine builds once, the same for
#   every input: copying those back took most of the time of a restore.
#   (The targets' check would most likely catch an input that changed
#   them: its second run would go another way.)
# - The interpreters, the renderers, the sound chips and the stand-in's
#   drawing engine run all through every frame of the targets that run a
#   machine: they are optimised further, and only their coverage is traced.
#   Tracing their comparisons, of the machine's own values, took most of
#   each input's time and tells the fuzzer little.
# - The Z80's opcode handlers stay functions of their own: over the one
#   routine they make when inlined, the instrumentation takes minutes.
source_flags() {
  case $1 in
    core/m68k/table.cpp | core/z80/z80.cpp | core/sound/ym2612_synth.cpp) ;;
    core/*) echo -include tests/fuzz/core_sections.h ;;
  esac
  case $1 in
    core/m68k/* | core/z80/* | core/video/* | core/sound/* | platform/gu.cpp)
      echo -O2 -fno-sanitize-coverage=trace-cmp ;;
  esac
  case $1 in core/z80/z80.cpp) echo '-DZ80_HANDLER=[[gnu::noinline]]' ;; esac
}
export -f source_flags
# build_library NAME "HEADER DIRS" SOURCE...: $out/libNAME.a from the
# sources' objects; an object is rebuilt when a header of those directories
# is newer.
build_library() {
  local name=$1 headers=$2 s o
  shift 2
  local stale=() objects=()
  for s in "$@"; do
    o="$out/obj/$(echo "$s" | tr / _).o"
    objects+=("$o")
    if [ ! -f "$o" ] || [ -n "$(find "$s" tools/fuzz.sh tests/fuzz/coverage_ignore.txt -newer "$o")" ] ||
       [ -n "$(find $headers tests/fuzz/core_sections.h -name '*.h' -newer "$o")" ]; then
      stale+=("$s")
    fi
  done
  if [ ${#stale[@]} -gt 0 ]; then
    printf '%s\0' "${stale[@]}" | xargs -0 -P "$jobs" -I{} \
      bash -c 'clang++ "${@:3}" $(source_flags "$1") -c "$1" -o "$2/obj/$(echo "$1" | tr / _).o"' _ {} "$out" \
        "${flags[@]}" "${host_flags[@]}" -fsanitize=fuzzer-no-link \
        -fsanitize-coverage-ignorelist=tests/fuzz/coverage_ignore.txt
  fi
  # Only the objects of sources that still exist go into the library.
  rm -f "$out/lib$name.a"
  ar rcs "$out/lib$name.a" "${objects[@]}"
}
mapfile -t core_sources < <(find core -name '*.cpp' | sort)
build_library corebase "core tools/support" "${core_sources[@]}"
build_library core "core tools/support" "${core_sources[@]}" tools/support/core_host.cpp
need_frontend=0
for t in "${targets[@]}"; do [[ $frontend_targets == *" $t "* ]] && need_frontend=1; done
if [ $need_frontend -eq 1 ]; then
  # The display options' preview pictures, made as the CMake build makes them.
  pictures=$out/preview_pictures.cpp
  if [ ! -f "$pictures" ] || [ -n "$(find tools/preview-pictures common core -newer "$pictures" -name '*.*')" ]; then
    clang++ -std=c++20 -O1 -I. tools/preview-pictures/main.cpp common/font8x8.cpp -lz -o "$out/preview-pictures"
    "$out/preview-pictures" "$pictures"
  fi
  mapfile -t frontend_sources < <(ls common/*.cpp platform/*.cpp psp/*.cpp | grep -v '^psp/main\.cpp$'
                                  echo "$pictures")
  build_library frontend "core common psp platform" "${frontend_sources[@]}"
fi

# Without coverage: it names the bounds of the coverage counters.
edges=$out/obj/edge_counters.o
clang++ "${flags[@]}" -c tests/fuzz/edge_counters.cpp -o "$edges"
for t in "${targets[@]}"; do
  if [[ $frontend_targets == *" $t "* ]]; then
    clang++ "${flags[@]}" "${host_flags[@]}" -fsanitize=fuzzer "tests/fuzz/${t}_fuzz.cpp" "$edges" \
      -Wl,--start-group "$out/libfrontend.a" "$out/libcorebase.a" -Wl,--end-group \
      $(pkg-config --libs sdl2 libmpg123 libpng) -lz -lpthread -o "$out/${t}_fuzz"
  else
    clang++ "${flags[@]}" -fsanitize=fuzzer "tests/fuzz/${t}_fuzz.cpp" "$edges" "$out/libcore.a" -lz \
      -o "$out/${t}_fuzz"
  fi
done
echo "fuzz: built ${targets[*]} in $out"
[ "$build_only" -eq 1 ] && exit 0

# --- seeds -----------------------------------------------------------------

seeds_zip() {
  local dir=$1 work
  work=$(mktemp -d)
  head -c 3000 /dev/urandom > "$work/noise.bin"
  for i in $(seq 7000); do printf 'MEGA DRIVE'; done > "$work/game.gen"
  printf 'read me\n' > "$work/readme.txt"
  (cd "$work" &&
     zip -q -0 "$dir/stored.zip" game.gen readme.txt &&
     zip -q -9 "$dir/deflated.zip" readme.txt game.gen noise.bin &&
     zip -q -9 "$dir/comment.zip" game.gen && echo "an archive comment" | zip -q -z "$dir/comment.zip")
  rm -rf "$work"
}

seeds_cso() {
  local dir=$1
  clang++ -std=c++20 -O1 -I. tests/fuzz/cso_seeds.cpp -lz -o "$out/cso_seeds"
  "$out/cso_seeds" "$dir"
}

testdata=${MORVALUNE_TESTDATA:-$PWD/tests/data}
if [ -z "${MORVALUNE_FUZZ_ROM+set}" ] && [ -f "$testdata/roms/sgdk-hello-world.bin" ]; then
  export MORVALUNE_FUZZ_ROM=$testdata/roms/sgdk-hello-world.bin
fi

seeds_cart() {
  local dir=$1
  clang++ -std=c++20 -O1 -I. tests/fuzz/cart_seeds.cpp -o "$out/cart_seeds"
  "$out/cart_seeds" "$dir"
  if [ -d "$testdata/roms" ]; then
    cp "$testdata"/roms/mdmodules-*.gen "$testdata/roms/sgdk-hello-world.bin" "$dir"/ 2>/dev/null || true
  fi
}

seeds_patch() {
  local dir=$1
  printf 'ABCD-EFGH Infinite lives AUTO\nFF0000:0063 Level 99\n  indented\nSCRABBLE\n' > "$dir/mixed.pat"
  printf '000200:4E71 nop AUTO\n000200:4E75 rts\nA00000:1234 Z80 RAM AUTO\nC00004:8F02 VDP AUTO\n' > "$dir/ports.pat"
  printf '99999999 all ones\nffffff:ffff\nabcd-efgh lower case\n' > "$dir/edges.pat"
}

seeds_state() {
  local dir=$1
  clang++ "${flags[@]}" tests/fuzz/state_seeds.cpp "$out/libcore.a" -lz -o "$out/state_seeds"
  ASAN_OPTIONS=detect_leaks=0 "$out/state_seeds" "$dir"
}

seeds_disc() {
  local dir=$1
  clang++ -std=c++20 -O1 -I. tests/fuzz/disc_seeds.cpp -lz -o "$out/disc_seeds"
  "$out/disc_seeds" "$dir"
  local work
  work=$(mktemp -d)
  tail -c +3 "$dir/iso" > "$work/disc.iso"
  (cd "$work" && zip -q -X disc.zip disc.iso)
  { printf '\003\020'; cat "$work/disc.zip"; } > "$dir/zip"
  rm -rf "$work"
}

seeds_mp3() {
  local dir=$1 work
  work=$(mktemp -d)
  sox -R -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.3 sine 440 vol 0.5
  lame --quiet --cbr -b 128 "$work/tone.wav" "$work/cbr.mp3"
  lame --quiet -V 4 --id3v2-only --tt "seed" "$work/tone.wav" "$work/vbr-id3.mp3"
  for f in cbr vbr-id3; do { printf '\000'; cat "$work/$f.mp3"; } > "$dir/$f"; done
  { printf '\200'; head -c 3000 /dev/urandom; cat "$work/cbr.mp3"; } > "$dir/junk-first"
  rm -rf "$work"
}

seeds_cd_state() {
  local dir=$1
  clang++ "${flags[@]}" tests/fuzz/cd_state_seeds.cpp "$out/libcore.a" -lz -o "$out/cd_state_seeds"
  ASAN_OPTIONS=detect_leaks=0 "$out/cd_state_seeds" "$dir"
}

seeds_mcd_regs() {
  local dir=$1
  # Options, then records: the gate array's memory mode, reset and commands
  # from the main CPU, memory mode, timer and mask from the sub CPU, Word
  # RAM and PCM accesses, a frame.
  printf '\x00\x80\x00\x00\x03\x00\x04\x80\x00\x00\x01\x00\x01\x82\x00\x00\x10\x01\x02' > "$dir/main.bin"
  printf '\x01\x81\x00\x00\x03\x00\x05\x81\x00\x00\x31\x00\x01\x81\x00\x00\x33\x00\xff' > "$dir/sub.bin"
  printf '\x02\x05\x08\x00\x00\x12\x34\x03\xff\x20\x00\x00\x56\x0d\xff\x7f\xfe\x00\x01\x0e\x00\x00\x00\x00\x00' > "$dir/memory.bin"
}

# --- runs ------------------------------------------------------------------

for t in "${targets[@]}"; do
  mkdir -p "$out/seeds/$t" "$out/corpus/$t" "$out/artifacts/$t"
  if declare -F "seeds_$t" >/dev/null; then
    "seeds_$t" "$PWD/$out/seeds/$t"
  elif [[ $frontend_targets == *" $t "* ]]; then
    ASAN_OPTIONS=detect_leaks=0 MORVALUNE_FUZZ_SEEDS="$PWD/$out/seeds/$t" "$out/${t}_fuzz" > /dev/null 2>&1
  fi
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# run_target NAME: the check over the seeds and the corpus kept so far, then
# the fuzzing.
run_target() {
  local t=$1
  # close_fd_mask=1: the ZIP reader's messages would flood the standard output.
  # Absolute paths: the frontend targets change the working directory.
  local options=(-timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 -artifact_prefix="$PWD/$out/artifacts/$t/")
  local inputs=("$PWD/$out/corpus/$t" "$PWD/$out/seeds/$t")
  MORVALUNE_FUZZ_CHECK=1 "$out/${t}_fuzz" -runs=0 "${options[@]}" "${inputs[@]}" > "$out/$t.log" 2>&1 &&
    "$out/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" "${inputs[@]}" \
      >> "$out/$t.log" 2>&1
}
pids=()
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
done
echo "fuzz: running ${targets[*]} for $seconds s each"

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$out/$t.log" | tail -n 1)
  echo "fuzz: $t: $result, ${execs:-?} executions, ${cov:-cov: ?}, corpus $(ls "$out/corpus/$t" | wc -l) inputs (log $out/$t.log)"
done
exit $status
