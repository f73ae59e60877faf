// The sprite row writers against a pixel-by-pixel model: the operator
// writers (colour 14 highlights, colour 15 shadows the pixel below), the
// accurate mode's writers with their priority buffer and collisions, and the
// two-column writer of sprite rows, on random rows of every mix of colours.

#include <gtest/gtest.h>

#include <random>

#include "tests/core/video/draw_fixture.h"

namespace {

constexpr int ROW = 0x200; // VRAM word index of the row under test
constexpr int X = 104;     // buffer position written

class SpriteWriter : public ::testing::Test {
protected:
    void SetUp() override { fixture::reset_video(); }

    // A random row, pixel 0 first, with colours 0, 14 and 15 frequent; sets
    // the VRAM row to it.
    void random_row(u8 px[8])
    {
        for (int i = 0; i < 8; i++) {
            const u32 r = rng() % 8;
            px[i] = r < 3 ? 0 : r == 3 ? 14 : r == 4 ? 15 : u8(1 + rng() % 15);
        }
        if (rng() % 16 == 0) std::fill(px, px + 8, 0);
        Kesu.vram[ROW] = u16(px[0] << 12 | px[1] << 8 | px[2] << 4 | px[3]);
        Kesu.vram[ROW + 1] = u16(px[4] << 12 | px[5] << 8 | px[6] << 4 | px[7]);
    }
    void random_bytes(u8 *p, int n, u32 mod)
    {
        for (int i = 0; i < n; i++) p[i] = u8(rng() % mod);
    }
    std::mt19937 rng{14};
};

TEST_F(SpriteWriter, OperatorColoursChangeThePixelBelow)
{
    for (int trial = 0; trial < 2000; trial++) {
        u8 px[8], before[16];
        random_row(px);
        random_bytes(before, 16, 256);
        const u32 bits = (rng() % 4) << 4 | (rng() % 2 ? PIXEL_SHADOW : 0);
        const bool flip = trial & 1;
        u8 expect[16];
        std::memcpy(expect, before, 16);
        for (int i = 0; i < 8; i++) {
            const u8 c = px[flip ? 7 - i : i];
            u8 &e = expect[4 + i];
            if (c == 14) e = u8((e & 0x3f) | 0x80);
            else if (c == 15) e = u8((e & 0x3f) | 0xc0);
            else if (c) e = u8(c | bits);
        }
        std::memcpy(draw_linebuf + X - 4, before, 16);
        const int blank = flip ? tile_row_write_op_hflip(X, ROW, bits) : tile_row_write_op(X, ROW, bits);
        ASSERT_EQ(0, std::memcmp(draw_linebuf + X - 4, expect, 16)) << "trial " << trial;
        ASSERT_EQ(blank, px[0] | px[1] | px[2] | px[3] | px[4] | px[5] | px[6] | px[7] ? 0 : 1);
    }
}

// A pixel is stored where the priority buffer holds less than z, and then
// takes the position (operator pixels change the line but take nothing);
// any non-zero pixel over a taken position is a collision.
TEST_F(SpriteWriter, AccurateWritersKeepThePriorityBuffer)
{
    using Writer = int (*)(int, int, u32, int);
    const Writer writers[4] = {sprite_row_write_z, sprite_row_write_z_hflip, sprite_row_write_z_op,
                               sprite_row_write_z_op_hflip};
    for (int trial = 0; trial < 4000; trial++) {
        const bool flip = trial & 1, op = trial & 2;
        u8 px[8], before[16], zbefore[16];
        random_row(px);
        random_bytes(before, 16, 256);
        random_bytes(zbefore, 16, 31);
        for (int i = 0; i < 16; i++)
            if (rng() % 3 == 0) zbefore[i] = 0;
        const int z = 11 + int(rng() % 20);
        const u32 bits = (rng() % 4) << 4 | (rng() % 2 ? PIXEL_SHADOW : 0);
        u8 expect[16], zexpect[16];
        std::memcpy(expect, before, 16);
        std::memcpy(zexpect, zbefore, 16);
        bool collision = false;
        for (int i = 0; i < 8; i++) {
            const u8 c = px[flip ? 7 - i : i];
            if (!c) continue;
            if (zbefore[4 + i]) collision = true;
            if (zbefore[4 + i] >= z) continue;
            u8 &e = expect[4 + i];
            if (op && c == 14) e = u8((e & 0x3f) | 0x80);
            else if (op && c == 15) e = u8((e & 0x3f) | 0xc0);
            else e = u8(c | bits), zexpect[4 + i] = u8(z);
        }
        std::memcpy(draw_linebuf + X - 4, before, 16);
        std::memcpy(sprite_zbuf + X - 4, zbefore, 16);
        Kesu.video.status = 0;
        writers[trial & 3](X, ROW, bits, z);
        ASSERT_EQ(0, std::memcmp(draw_linebuf + X - 4, expect, 16)) << "trial " << trial;
        ASSERT_EQ(0, std::memcmp(sprite_zbuf + X - 4, zexpect, 16)) << "trial " << trial;
        ASSERT_EQ(bool(Kesu.video.status & VDP_ST_COLLISION), collision) << "trial " << trial;
    }
}

// Two columns side by side draw as the one-column writer draws each.
TEST_F(SpriteWriter, TwoColumnsAsOneColumnEach)
{
    for (int trial = 0; trial < 1000; trial++) {
        u8 px[8], before[32];
        random_row(px);
        const u32 v0 = tile_row_load(ROW);
        random_row(px);
        const u32 v1 = tile_row_load(ROW);
        random_bytes(before, 32, 256);
        const u64 bits8 = tile_row_bits(u32(rng() % 4) << 4 | (rng() % 2 ? PIXEL_SHADOW : 0));
        const bool flip = trial & 1;
        u8 expect[32];
        std::memcpy(expect, before, 32);
        tile_row_put(expect + 8, v0, bits8, flip);
        tile_row_put(expect + 16, v1, bits8, flip);
        tile_row_put_pair(before + 8, v0, v1, bits8, flip);
        ASSERT_EQ(0, std::memcmp(before, expect, 32)) << "trial " << trial;
    }
}

} // namespace
