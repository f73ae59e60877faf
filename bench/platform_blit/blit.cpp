// The stand-in's graphics engine drawing one game picture per frame: the
// 8-bit texture through the colour table into a framebuffer, 1:1 in strips
// and scaled to the screen, nearest and linear.

#include <benchmark/benchmark.h>

#include "platform/platform.h"

namespace {

// Leaves the texture, colour table and filter that draw() relies on, so it must run first;
// plat_shutdown() ends each benchmark's session.
void set_up(int filter)
{
    PlatOptions o;
    o.headless = true;
    plat_startup_with(o);
    u8 *vram = plat_vram();
    // 7 is odd, so any 256 neighbouring bytes hold every index once and the whole colour table is
    // used.
    for (int i = 0; i < 240 * 512; i++)
        vram[0xcc000 + i] = (u8)(i * 7);
    static u16 clut[256];
    for (int i = 0; i < 256; i++)
        clut[i] = (u16)(i * 0x0101);
    plat_gu_init();
    plat_gu_start();
    plat_gu_draw_buffer(PLAT_PSM_5650, vram, 512);
    plat_gu_scissor(0, 0, 480, 272);
    plat_gu_enable(PLAT_GU_SCISSOR_TEST);
    plat_gu_enable(PLAT_GU_TEXTURE_2D);
    plat_gu_clut_mode(PLAT_PSM_5650, 0, 0xff, 0);
    plat_gu_clut_load(256, clut);
    plat_gu_tex_mode(PLAT_PSM_T8);
    plat_gu_tex_filter(filter, filter);
    // The 512 x 272 framebuffer of 16-bit pixels ends at 0x44000, well below this texture.
    plat_gu_tex_image(512, 512, 512, vram + 0xcc000);
    plat_gu_finish();
}

// u1 is the source width, x1 and y1 the size on screen. strips must divide u1, or the rightmost
// columns are left out.
void draw(int strips, int u1, int x1, int y1)
{
    plat_gu_start();
    auto *v = static_cast<PlatSpriteVertex *>(plat_gu_get_memory(strips * 2 * sizeof(PlatSpriteVertex)));
    int step = u1 / strips;
    for (int i = 0; i < strips; i++) {
        // Multiplying before dividing gives neighbouring strips the same edge: strip 3 of 10 at
        // 1:1 spans 96 to 128, where strip 4 begins.
        int x0 = i * step * x1 / u1;
        v[2 * i] = {(s16)(i * step), 0, (s16)x0, 0, 0};
        v[2 * i + 1] = {(s16)((i + 1) * step), 240, (s16)((i + 1) * step * x1 / u1), (s16)y1, 0};
    }
    plat_gu_draw_sprites(v, strips * 2);
    plat_gu_finish();
    plat_gu_sync();
}

void BM_OneToOneStrips(benchmark::State &state)
{
    set_up(PLAT_GU_NEAREST);
    for (auto _ : state)
        draw(10, 320, 320, 240);
    state.SetItemsProcessed(state.iterations());
    plat_shutdown();
}

void BM_ScaledToScreen(benchmark::State &state)
{
    set_up((int)state.range(0));
    for (auto _ : state)
        draw(1, 320, 480, 272);
    // One item is one whole picture.
    state.SetItemsProcessed(state.iterations());
    plat_shutdown();
}

}  // namespace

BENCHMARK(BM_OneToOneStrips)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledToScreen)->Arg(PLAT_GU_NEAREST)->Arg(PLAT_GU_LINEAR)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
