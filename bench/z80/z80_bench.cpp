// Emulated Z80 MHz of the machine's interpreter on a mixed program in Z80
// RAM, one frame's worth of T-states (262 lines of 228) per iteration.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kesu.h"
#include "core/z80_glue.h"

namespace {

constexpr int FRAME_TSTATES = 262 * 228;

void load_program()
{
    std::FILE *f = std::fopen(Z80_BENCH_PROGRAM, "rb");
    if (!f) {
        std::fprintf(stderr, "z80 bench: cannot open %s\n", Z80_BENCH_PROGRAM);
        std::exit(1);
    }
    std::memset(Kesu.zram, 0, sizeof Kesu.zram);
    size_t n = std::fread(Kesu.zram, 1, sizeof Kesu.zram, f);
    std::fclose(f);
    if (n == 0) std::exit(1);
}

void BM_Z80MixedProgram(benchmark::State &state)
{
    load_program();
    z80_init();
    z80_reset();
    s64 tstates = 0;
    for (auto _ : state) tstates += z80cpu_exec(&z80_cpu, FRAME_TSTATES);
    if (z80_cpu.halt) state.SkipWithError("the program found its sort wrong");
    state.counters["emulated_MHz"] =
        benchmark::Counter(double(tstates) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80MixedProgram);

}  // namespace

BENCHMARK_MAIN();
