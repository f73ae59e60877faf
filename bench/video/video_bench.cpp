// Frames per second of the fast renderer on a busy scene, and the cost of
// the VDP's data port and DMA as a game drives them.

#include <benchmark/benchmark.h>

#include "bench/support/busy_scene.h"
#include "core/m68k/m68k.h"
#include "core/video/fast.h"

namespace {

// The busy planes with a window on the left 48 pixels, the H scroll table
// for lines 0-223 and 80 sprites of mixed sizes.
void busy_scene()
{
    scene_random random;
    busy_planes(random);
    u8 *reg = Kesu.video.reg;
    reg[12] = 0x81;
    reg[17] = 0x03;
    for (int line = 0; line < 224; line++) {
        Kesu.vram[0xac00 / 2 + 2 * line] = u16(line * 3);
        Kesu.vram[0xac00 / 2 + 2 * line + 1] = u16(line);
    }
    for (int n = 0; n < 80; n++) {
        u16 *e = &Kesu.vram[0xa800 / 2 + 4 * n];
        e[0] = u16(128 + random.next() % 240 - 16);
        e[1] = u16((random.next() & 0xf) << 8 | (n + 1) % 80);
        e[2] = u16((1 + random.next() % 1200) | (random.next() & 0xf800));
        e[3] = u16(128 + random.next() % 340 - 16);
    }
}

void BM_FastDrawFrame(benchmark::State &state)
{
    busy_scene();
    for (auto _ : state) {
        fast_draw_frame();
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FastDrawFrame);

// A frame's worth of tile uploads: 0x4000 data-port words in the active
// display, counted against the FIFO.
void BM_DataPortWrites(benchmark::State &state)
{
    busy_scene();
    Kesu.m.scanline = 10;
    Kesu.video.reg[15] = 2;
    for (auto _ : state) {
        vdp_write(0xc00004, 0x4000);
        vdp_write(0xc00004, 0x0000);
        for (int i = 0; i < 0x4000; i++) {
            Kesu.video.fifo_slots = 0;
            vdp_write(0xc00000, u32(i));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 0x4000);
}
BENCHMARK(BM_DataPortWrites);

// A 32 KB 68000-to-VRAM DMA from work RAM inside a block (one block copy).
void BM_DmaToVram(benchmark::State &state)
{
    busy_scene();
    Kesu.m.scanline = -1;
    u8 *reg = Kesu.video.reg;
    reg[1] = 0x54;
    reg[15] = 2;
    reg[19] = 0x00;
    reg[20] = 0x40;
    reg[21] = 0x00;
    reg[22] = 0x80;
    reg[23] = 0x7f;
    for (auto _ : state) {
        m68k_main.cycles_left = 0;
        vdp_write(0xc00004, 0x4000);
        vdp_write(0xc00004, 0x0080);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 0x8000);
}
BENCHMARK(BM_DmaToVram);

} // namespace

BENCHMARK_MAIN();
