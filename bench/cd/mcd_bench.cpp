// Frames of the Sega CD machine: the test BIOS after its tests, with the
// main CPU copying the sub CPU's count and the sub CPU counting, both busy
// on every line; frames drawn by the line renderer or skipped, each CPU
// after the other or interleaved.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "core/cd/mcd.h"
#include "core/file.h"
#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/video/vdp.h"

namespace {

u8 *rom;
u8 line_buffer[512 * 240];

// 0 when the test BIOS runs with both CPUs busy.
int start_bios(u32 options)
{
    KesuExit();
    Kesu.rom = nullptr;
    std::free(rom);
    rom = nullptr;
    KesuInit();
    KesuOptions = options;
    KesuHwFlags = 0;
    kesu_file *f = KesuFileOpen(MCD_TEST_BIOS_PATH);
    if (!f) return 1;
    u32 size = 0;
    const int failed = KesuCartLoad(f, &rom, &size);
    KesuFileClose(f);
    if (failed || KesuCartInsert(rom, size)) return 1;
    for (int i = 0; i < 600 && mcd_read16(0xff0100) != 0x600d; i++) KesuRunFrame();
    for (int i = 0; i < 2; i++) KesuRunFrame();
    return mcd_read16(0xff0100) == 0x600d && !(m68k_sub.exec_flags & M68K_FLAG_STOPPED) ? 0 : 1;
}

int scan_end(int, void *) { return 0; }

void BM_McdFrame(benchmark::State &state)
{
    const bool draw = state.range(0);
    const u32 options = state.range(1) ? KOPT_MCD_SYNC : 0;
    if (start_bios(options)) {
        state.SkipWithError("the test BIOS did not start (is it built?)");
        return;
    }
    KesuDrawLineBuf = line_buffer;
    KesuDrawScanEnd = scan_end;
    KesuSkipFrame = !draw;
    for (auto _ : state) KesuRunFrame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    KesuSkipFrame = 0;
}
BENCHMARK(BM_McdFrame)
    ->ArgNames({"draw", "interleaved"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
