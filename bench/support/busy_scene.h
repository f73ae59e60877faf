#pragma once
// The busy planes of the renderer benchmarks: planes A (0xc000) and B
// (0xe000) and the window (0xb000), 64 x 32 cells each, full of varied tiles
// (a third high priority, a few blank, mixed flips and palettes), scrolled
// per line through the H scroll table at 0xac00, with the sprite table at
// 0xa800. Each benchmark fills the scroll and sprite tables and sets the
// registers of its own scene.

#include <cstring>

#include "core/kesu.h"

// The scenes' pseudo-random numbers: bits 16-31 of a linear congruential
// sequence, the same on every run.
struct scene_random {
    u32 seed = 1;
    u32 next() { return seed = seed * 1103515245 + 12345, seed >> 16; }
};

// Clears the machine record and lays out the planes, their registers and
// the V scroll.
inline void busy_planes(scene_random &random)
{
    std::memset(&Kesu, 0, sizeof Kesu);
    u8 *reg = Kesu.video.reg;
    reg[1] = 0x44;
    reg[2] = 0xc000 / 0x400;
    reg[3] = 0xb000 / 0x400;
    reg[4] = 0xe000 / 0x2000;
    reg[5] = 0xa800 / 0x200;
    reg[11] = 0x03; // scroll per line
    reg[13] = 0xac00 / 0x400;
    reg[16] = 0x01;
    // Tiles: rows either fully opaque or with transparent pixels.
    for (int i = 16; i < 0xa000 / 2; i++)
        Kesu.vram[i] = u16(random.next() & (random.next() & 1 ? 0xffff : 0x0f0f));
    for (int i = 0; i < 64 * 32; i++) {
        const u32 r = random.next();
        u16 tile = u16(1 + r % 1200);
        if (r % 17 == 0) tile = 0;
        const u16 word = u16(tile | ((r >> 4) & 3) << 13 | ((r >> 6) & 3) << 11 | (r % 3 == 0 ? 0x8000 : 0));
        Kesu.vram[0xc000 / 2 + i] = word;
        Kesu.vram[0xe000 / 2 + i] = u16(word ^ 0x8000);
        Kesu.vram[0xb000 / 2 + i] = word;
    }
    Kesu.vsram[0] = 5;
    Kesu.vsram[1] = 2;
}
