// The machine core's hot paths: 68000 reads through the map's dispatch, the
// 32-bit word fill, and whole frames of the cartridge machine running a
// program loop, in the per-line and in the block frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/memory.h"

namespace {

std::vector<u8> rom;

// A 1 MB cartridge whose code at 0x200 loops without a branch:
//   MOVE A0,USP x 64; MOVE USP,A7; ILLEGAL
// with the illegal-instruction vector pointing back at 0x200, so every pass
// also takes an exception and resets the stack from USP.
void insert_loop_cartridge()
{
    KesuInit();
    rom.assign(mem_rom_buffer_size(0x100000), 0);
    auto word = [](u32 a, u16 w) { mem_store16(rom.data() + a, w); };
    auto longword = [&](u32 a, u32 v) { word(a, u16(v >> 16)), word(a + 2, u16(v)); };
    longword(0, 0x00fffe00);
    longword(4, 0x200);
    longword(4 * 4, 0x200); // illegal instruction
    u32 a = 0x200;
    for (int i = 0; i < 64; i++, a += 2) word(a, 0x4e60);
    word(a, 0x4e6f);
    word(a + 2, 0x4afc);
    Kesu.rom = rom.data();
    Kesu.rom_size = 0x100000;
    mem_setup();
    mem_setup_read_tables();
    KesuReset(1);
    m68k_main.areg[0] = 0x00fffe00;
}

void BM_MapReads(benchmark::State &state)
{
    insert_loop_cartridge();
    u32 sum = 0;
    u32 a = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; i++, a += 0x1236) {
            sum += mem_read16(a & 0x0ffffe);                // ROM
            sum += mem_read16(0xff0000 | (a & 0xfffe));      // RAM
            sum += mem_read32(0xe00000 | (a & 0xfffc));
            sum += mem_read8(a & 0x0fffff);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["reads"] = benchmark::Counter(double(state.iterations()) * 4096, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapReads);

void BM_Memset32(benchmark::State &state)
{
    std::vector<u32> buffer(512 * 240 / 4 + 16);
    for (auto _ : state) {
        memset32(buffer.data() + 1, 0x12345678, int(buffer.size()) - 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(buffer.size() - 2) * 4);
}
BENCHMARK(BM_Memset32);

void frames(benchmark::State &state, u32 options)
{
    insert_loop_cartridge();
    if (m68k_jump_table[0x4e60] == m68k_jump_table[0x4afc]) {
        state.SkipWithError("MOVE to USP is not built");
        return;
    }
    KesuOptions = options;
    KesuSkipFrame = 1;
    for (auto _ : state) KesuRunFrame();
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    KesuSkipFrame = 0;
}

void BM_PerLineFrames(benchmark::State &state) { frames(state, KOPT_ACC_TIMING); }
void BM_BlockFrames(benchmark::State &state) { frames(state, 0); }
BENCHMARK(BM_PerLineFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockFrames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
