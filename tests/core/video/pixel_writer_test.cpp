// The tile-row writers: the pixel order of a row, transparency, the bits
// ORed into stored pixels, the flipped order, and every mask of non-zero
// pixels against a pixel-by-pixel model.

#include <gtest/gtest.h>

#include <random>

#include "tests/core/video/draw_fixture.h"

namespace {

// Each test packs eight 4-bit pixels into two VRAM words, runs a writer at a chosen offset of
// draw_linebuf and compares the bytes there. The line buffer starts out filled with a marker, or
// with random bytes in the mask sweep, so a skipped pixel and a stray store both show up. The last
// test needs no VRAM, as it works on eight bytes in place.
constexpr int ROW = 0x100; // VRAM word index used for the row under test

class TileRowWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::reset_video();
        // No test that relies on this fill expects a stored pixel of 0xee, so a byte still holding
        // it was not written.
        std::memset(draw_linebuf, 0xee, sizeof draw_linebuf);
    }
    // Sets the row from its four 68000 bytes.
    static void row_bytes(u8 b0, u8 b1, u8 b2, u8 b3)
    {
        // The high nibble of each byte is the left pixel, so 0x12 0x34 becomes the word 0x1234 and
        // pixels 1, 2, 3, 4.
        Kesu.vram[ROW] = u16(b0 << 8 | b1);
        Kesu.vram[ROW + 1] = u16(b2 << 8 | b3);
    }
};

TEST_F(TileRowWriter, EmptyRowReportsBlankAndStoresNothing)
{
    row_bytes(0, 0, 0, 0);
    EXPECT_EQ(tile_row_write(16, ROW, 0x30), 1);
    EXPECT_EQ(tile_row_write_hflip(16, ROW, 0x30), 1);
    // Both writers aimed at the same offset, so one scan of the whole buffer covers them both.
    for (u8 b : draw_linebuf) ASSERT_EQ(b, 0xee);
}

TEST_F(TileRowWriter, SingleColourRowStoresEveryPixel)
{
    row_bytes(0x55, 0x55, 0x55, 0x55);
    EXPECT_EQ(tile_row_write(10, ROW, 0x20), 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(draw_linebuf[10 + i], 0x25) << i;
    EXPECT_EQ(draw_linebuf[9], 0xee);
    EXPECT_EQ(draw_linebuf[18], 0xee);
}

TEST_F(TileRowWriter, PixelOrderAndTransparencyBothWays)
{
    // Pixels 1, 0, 2, 0, 3, 0, 4, 0.
    row_bytes(0x10, 0x20, 0x30, 0x40);
    EXPECT_EQ(tile_row_write(20, ROW, 0x10), 0);
    const u8 plain[8] = {0x11, 0xee, 0x12, 0xee, 0x13, 0xee, 0x14, 0xee};
    for (int i = 0; i < 8; i++) EXPECT_EQ(draw_linebuf[20 + i], plain[i]) << i;

    EXPECT_EQ(tile_row_write_hflip(40, ROW, 0x10), 0);
    const u8 flipped[8] = {0xee, 0x14, 0xee, 0x13, 0xee, 0x12, 0xee, 0x11};
    for (int i = 0; i < 8; i++) EXPECT_EQ(draw_linebuf[40 + i], flipped[i]) << i;
}

// Screen pixel 0 sits at offset 8, so offset 0 fills the eight bytes left of a 320-pixel line and
// 328 the eight right of it.
TEST_F(TileRowWriter, WritesIntoBothGuards)
{
    row_bytes(0x12, 0x34, 0x56, 0x78);
    tile_row_write(0, ROW, 0);
    tile_row_write(328, ROW, 0);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(draw_linebuf[i], i + 1);
        EXPECT_EQ(draw_linebuf[328 + i], i + 1);
    }
}

// Every one of the 256 masks, with random colours in the non-zero pixels,
// through both writers and the partial writer, against the plain model.
TEST_F(TileRowWriter, EveryMaskMatchesPixelModel)
{
    // The fixed seed repeats the same colours and backgrounds on every run, so a failing mask can
    // be reproduced.
    std::mt19937 rng(8);
    for (int mask = 0; mask < 256; mask++) {
        for (int trial = 0; trial < 4; trial++) {
            u8 px[8];
            for (int i = 0; i < 8; i++) px[i] = (mask >> i & 1) ? u8(1 + rng() % 15) : 0;
            if (trial == 0 && mask == 0xff) std::fill(px, px + 8, 9); // one-colour path
            row_bytes(u8(px[0] << 4 | px[1]), u8(px[2] << 4 | px[3]), u8(px[4] << 4 | px[5]),
                      u8(px[6] << 4 | px[7]));
            // The low nibble stays clear, so the OR cannot alter a colour: trial 2 gives 0x60, and
            // colour 9 is stored as 0x69.
            const u32 bits = 0x40 | (trial << 4);
            for (int flip = 0; flip < 2; flip++) {
                for (int count = 1; count <= 8; count++) {
                    u8 before[16], expect[16];
                    for (int i = 0; i < 16; i++) before[i] = expect[i] = u8(rng());
                    for (int pos = 0; pos < count; pos++) {
                        // A partial write counts from the left edge on screen, after the flip:
                        // flipped with count 3 it takes pixels 7, 6 and 5.
                        const u8 p = px[flip ? 7 - pos : pos];
                        if (p) expect[4 + pos] = u8(p | bits);
                    }
                    // The row starts 4 bytes in, which leaves 4 background bytes before it and at
                    // least 4 after it to catch writes outside the count.
                    std::memcpy(draw_linebuf + 100, before, 16);
                    const u32 v = tile_row_load(ROW);
                    int blank = -1;
                    if (count == 8) {
                        blank = flip ? tile_row_write_hflip(104, ROW, bits)
                                     : tile_row_write(104, ROW, bits);
                    } else {
                        tile_row_put_first(draw_linebuf + 104, v, tile_row_bits(bits), count, flip);
                    }
                    ASSERT_EQ(0, std::memcmp(draw_linebuf + 100, expect, 16))
                        << "mask " << mask << " flip " << flip << " count " << count;
                    if (count == 8) {
                        ASSERT_EQ(blank, mask == 0 ? 1 : 0) << mask;
                    }
                }
            }
        }
    }
}

TEST(Unshadow, ClearsShadowOnlyWhereHighlightIsClear)
{
    // Bit 6 goes only when bit 7 is clear: 0x41 becomes 0x01, while 0xc2 has both bits and stays.
    u8 p[8] = {0x41, 0xc2, 0x83, 0x04, 0x7f, 0xff, 0x40, 0xbf};
    draw_unshadow8(p);
    const u8 expect[8] = {0x01, 0xc2, 0x83, 0x04, 0x3f, 0xff, 0x00, 0xbf};
    for (int i = 0; i < 8; i++) EXPECT_EQ(p[i], expect[i]) << i;
}

} // namespace
