#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers that read outside files (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs them side by side.
# Not part of the CTest run.
#
#   tools/fuzz.sh [-t SECONDS] [-b] [TARGET...]
#
#   -t SECONDS  how long each target runs (default 600)
#   -b          build only
#   TARGET      some of the targets below (default: all)
#
# A target NAME is the source tests/fuzz/NAME_fuzz.cpp, linked against every
# core source and the frontend stand-ins. A function seeds_NAME, when defined
# below, writes its seed inputs into the directory it is given. To add a
# target, add its source, its name to `targets` and, if useful, its seeds.
# The targets that run a machine use the test image MORVALUNE_FUZZ_ROM (by
# default a program of the shared test data, when it is there); mcd_regs runs
# the Sega CD test BIOS MORVALUNE_FUZZ_BIOS (by default the Release build's).
# Everything goes to build/fuzz: the corpus grown by each run is kept in
# corpus/NAME, inputs that crash land in artifacts/NAME/, the output in NAME.log.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(zip cso cart patch state disc mp3 cd_state mcd_regs)

seconds=600
build_only=0
while getopts "t:b" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    b) build_only=1 ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] && targets=("$@")

./tools/install-deps.sh --with-fuzz

out=build/fuzz
mkdir -p "$out/obj"
flags=(-std=c++20 -O1 -g -I. -Wall -Wextra -fno-omit-frame-pointer
       -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# The core as a static library instrumented for coverage; each target pulls
# in what it uses. Objects newer than their source and every header are kept.
mapfile -t sources < <(find core -name '*.cpp' | sort; echo tools/support/core_host.cpp)
stale=()
for s in "${sources[@]}"; do
  o="$out/obj/$(echo "$s" | tr / _).o"
  if [ ! -f "$o" ] || [ "$s" -nt "$o" ] || [ -n "$(find core tools/support -name '*.h' -newer "$o")" ]; then
    stale+=("$s")
  fi
done
if [ ${#stale[@]} -gt 0 ]; then
  printf '%s\0' "${stale[@]}" | xargs -0 -P "$(nproc)" -I{} \
    bash -c 'clang++ "${@:3}" -c "$1" -o "$2/obj/$(echo "$1" | tr / _).o"' _ {} "$out" "${flags[@]}" -fsanitize=fuzzer-no-link
fi
# Only the objects of sources that still exist go into the library.
objects=()
for s in "${sources[@]}"; do objects+=("$out/obj/$(echo "$s" | tr / _).o"); done
rm -f "$out/libcore.a"
ar rcs "$out/libcore.a" "${objects[@]}"

for t in "${targets[@]}"; do
  clang++ "${flags[@]}" -fsanitize=fuzzer "tests/fuzz/${t}_fuzz.cpp" "$out/libcore.a" -lz -o "$out/${t}_fuzz"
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

testdata=${MORVALUNE_TESTDATA:-$PWD/../shared/testdata}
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
  sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.3 sine 440 vol 0.5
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
  if declare -F "seeds_$t" >/dev/null; then "seeds_$t" "$PWD/$out/seeds/$t"; fi
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in "${targets[@]}"; do
  # close_fd_mask=1: the ZIP reader's messages would flood the standard output.
  "$out/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" \
    "$out/corpus/$t" "$out/seeds/$t" > "$out/$t.log" 2>&1 &
  pids+=($!)
done
echo "fuzz: running ${targets[*]} for $seconds s each"

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
  echo "fuzz: $t: $result, ${execs:-?} executions, corpus $(ls "$out/corpus/$t" | wc -l) inputs (log $out/$t.log)"
done
exit $status
