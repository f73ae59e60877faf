// The fast whole-frame renderer on hand-built VRAM, CRAM and VSRAM scenes.

#include <gtest/gtest.h>

#include <cstring>

#include "core/video/fast.h"

namespace {

// VRAM layout of the scenes (byte addresses).
constexpr int PLANE_A = 0xc000;
constexpr int PLANE_B = 0xe000;
constexpr int WINDOW = 0xb000;
constexpr int SAT = 0xa800;
constexpr int HSCROLL = 0xac00;
constexpr int PLANE_W = 64; // plane width in cells (register 16 = 0x01)
constexpr u8 BG = 0x01;     // background colour index

// Tile words.
constexpr u16 HI = 0x8000;
constexpr u16 HFLIP = 0x0800;
constexpr u16 VFLIP = 0x1000;
constexpr u16 pal(int p) { return u16(p << 13); }

class FastRender : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&Kesu, 0, sizeof Kesu);
        KesuFastFrameHook = nullptr;
        u8 *reg = Kesu.video.reg;
        reg[1] = 0x44;  // display on
        reg[2] = PLANE_A / 0x400;
        reg[3] = WINDOW / 0x400;
        reg[4] = PLANE_B / 0x2000;
        reg[5] = SAT / 0x200;
        reg[7] = BG;
        reg[12] = 0x81; // 40 cells
        reg[13] = HSCROLL / 0x400;
        reg[16] = 0x01; // 64 x 32 cells
    }

    // A tile whose pixel (x, y) is f(x, y).
    template <typename F>
    static void tile(int n, F f)
    {
        for (int y = 0; y < 8; y++) {
            u16 w[2] = {};
            for (int x = 0; x < 8; x++) w[x / 4] |= u16((f(x, y) & 15) << (12 - 4 * (x % 4)));
            Kesu.vram[n * 16 + 2 * y] = w[0];
            Kesu.vram[n * 16 + 2 * y + 1] = w[1];
        }
    }
    static void solid(int n, int colour) { tile(n, [=](int, int) { return colour; }); }

    static void plane_cell(int base, int col, int row, u16 word)
    {
        Kesu.vram[base / 2 + row * PLANE_W + col] = word;
    }
    static void window_cell(int col, int row, u16 word)
    {
        Kesu.vram[WINDOW / 2 + row * 64 + col] = word;
    }
    static void fill_plane(int base, u16 word)
    {
        for (int r = 0; r < 32; r++)
            for (int c = 0; c < PLANE_W; c++) plane_cell(base, c, r, word);
    }

    // Sprite n at screen (x, y), w x h cells.
    static void sprite(int n, int x, int y, int w, int h, u16 attr, int link)
    {
        u16 *e = &Kesu.vram[SAT / 2 + 4 * n];
        e[0] = u16(y + 128);
        e[1] = u16((w - 1) << 10 | (h - 1) << 8 | link);
        e[2] = attr;
        e[3] = u16(x + 128);
    }

    static u8 px(int x, int y) { return KesuFastFrameBuf[(y + 8) * 512 + x + 8]; }
    static u8 &buf(int col, int row) { return KesuFastFrameBuf[row * 512 + col]; }
};

// Every pixel of a row distinct, rows told apart, and holes on odd rows.
int pattern(int x, int y) { return (y & 1) && (x & 1) ? 0 : (x + 2 * y) % 15 + 1; }

TEST_F(FastRender, TileWritersPlacePixelsByFlip)
{
    tile(5, pattern);
    struct Case {
        const char *name;
        int (*draw)(u8 *, int, u32);
        bool hflip, vflip;
    } cases[] = {
        {"plain", fast_tile, false, false},
        {"hflip", fast_tile_hflip, true, false},
        {"vflip", fast_tile_vflip, false, true},
        {"hvflip", fast_tile_hvflip, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(KesuFastFrameBuf, 0xee, 16 * 512);
        EXPECT_EQ(c.draw(&buf(3, 2), 5 * 16, 0x20), 0);
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                int sx = c.hflip ? 7 - x : x, sy = c.vflip ? 7 - y : y;
                int colour = pattern(sx, sy);
                EXPECT_EQ(buf(3 + x, 2 + y), colour ? (colour | 0x20) : 0xee) << x << "," << y;
            }
        }
        EXPECT_EQ(buf(2, 2), 0xee);
        EXPECT_EQ(buf(11, 2), 0xee);
    }
    std::memset(KesuFastFrameBuf, 0xee, 16 * 512);
    EXPECT_EQ(fast_tile(&buf(0, 0), 6 * 16, 0x10), 1);
    EXPECT_EQ(buf(0, 0), 0xee);
}

TEST_F(FastRender, TileRowUsesTheSixtyEightThousandByteOrder)
{
    // 68000 bytes 0x10 0x20 0x30 0x40: pixels 1, 0, 2, 0, 3, 0, 4, 0.
    Kesu.vram[7 * 16] = 0x1020;
    Kesu.vram[7 * 16 + 1] = 0x3040;
    std::memset(KesuFastFrameBuf, 0, 8 * 512);
    fast_tile(&buf(0, 0), 7 * 16, 0);
    const u8 plain[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    EXPECT_EQ(std::memcmp(&buf(0, 0), plain, 8), 0);
    std::memset(KesuFastFrameBuf, 0, 8 * 512);
    fast_tile_hflip(&buf(0, 0), 7 * 16, 0);
    const u8 flipped[8] = {0, 4, 0, 3, 0, 2, 0, 1};
    EXPECT_EQ(std::memcmp(&buf(0, 0), flipped, 8), 0);
}

TEST_F(FastRender, DisplayOffShowsTheBackgroundOnly)
{
    solid(1, 5);
    fill_plane(PLANE_B, 1);
    sprite(0, 0, 0, 4, 4, 1, 0);
    Kesu.video.reg[1] = 0x04;
    Kesu.video.reg[7] = 0x7f; // colour index only
    std::memset(KesuFastFrameBuf, 0xee, 240 * 512);
    fast_draw_frame();
    for (int i = 0; i < 232 * 512; i++) ASSERT_EQ(KesuFastFrameBuf[i], 0x3f) << i;
    EXPECT_EQ(KesuFastFrameBuf[232 * 512], 0xee);
}

TEST_F(FastRender, LayersStackInPriorityOrder)
{
    solid(1, 2); // B low
    solid(2, 3); // A low
    solid(3, 4); // sprite low
    solid(4, 5); // B high
    solid(5, 6); // A high
    solid(6, 7); // sprite high
    // Cell column c of row 0 holds one combination each.
    plane_cell(PLANE_B, 0, 0, 1);
    plane_cell(PLANE_B, 1, 0, 1);
    plane_cell(PLANE_A, 1, 0, 2 | pal(3));
    plane_cell(PLANE_A, 2, 0, 2);
    plane_cell(PLANE_B, 3, 0, 4 | HI);
    plane_cell(PLANE_B, 4, 0, 4 | HI);
    plane_cell(PLANE_A, 4, 0, 2);
    plane_cell(PLANE_A, 5, 0, 5 | HI);
    plane_cell(PLANE_B, 5, 0, 4 | HI);
    plane_cell(PLANE_A, 6, 0, 5 | HI);
    sprite(0, 16, 0, 2, 1, 3 | pal(1), 1); // columns 2-3
    sprite(1, 40, 0, 1, 1, 3 | pal(1), 2); // column 5
    sprite(2, 48, 0, 1, 1, 6 | pal(2) | HI, 0);
    fast_draw_frame();
    const u8 expected[] = {2, 0x33, 0x14, 5, 5, 6, 0x27, BG};
    for (int c = 0; c < 8; c++) {
        EXPECT_EQ(px(8 * c, 0), expected[c]) << "column " << c;
        EXPECT_EQ(px(8 * c + 7, 7), expected[c]) << "column " << c;
    }
}

TEST_F(FastRender, HorizontalScrollMovesThePlaneRight)
{
    for (int c = 0; c < PLANE_W; c++) {
        solid(1 + c, 1 + c % 15);
        for (int r = 0; r < 32; r++) plane_cell(PLANE_B, c, r, u16(1 + c));
    }
    struct Case {
        u16 hs;
        int x;
        int column; // plane column shown at screen x
    } cases[] = {
        {0, 0, 0}, {0, 319, 39}, {1, 0, 63}, {1, 1, 0}, {1, 319, 39}, {0xfff8, 0, 1}, {0x0208, 0, 63},
    };
    for (const Case &c : cases) {
        Kesu.vram[HSCROLL / 2 + 1] = c.hs;
        fast_draw_frame();
        EXPECT_EQ(px(c.x, 100), 1 + c.column % 15) << "scroll " << c.hs << " at x " << c.x;
    }
}

TEST_F(FastRender, PerLineScrollTakesTheFirstScreenLineOfEachTileRow)
{
    // Pixel x of every tile has colour x + 1; line L scrolls by L.
    tile(1, [](int x, int) { return x + 1; });
    fill_plane(PLANE_B, 1);
    for (int line = 0; line < 240; line++) Kesu.vram[HSCROLL / 2 + 2 * line + 1] = u16(line);
    Kesu.vsram[1] = 3;
    Kesu.video.reg[11] = 3;
    fast_draw_frame();
    // Tile row 0 (screen y -3 to 4) takes line 0's value, row k line 8k - 3,
    // whose scroll 8k - 3 puts tile pixel 3 at screen x 0.
    EXPECT_EQ(px(0, 0), 1);
    EXPECT_EQ(px(0, 4), 1);
    for (int k = 1; k < 28; k++) {
        EXPECT_EQ(px(0, 8 * k - 3), 4) << "row " << k;
        EXPECT_EQ(px(0, 8 * k + 4), 4) << "row " << k;
    }
    Kesu.video.reg[11] = 0; // full-screen scroll: line 0's value everywhere
    fast_draw_frame();
    EXPECT_EQ(px(0, 100), 1);
}

TEST_F(FastRender, VerticalScrollDrawsAPartialRowAtTheTop)
{
    for (int r = 0; r < 32; r++) {
        solid(1 + r, 1 + r % 15);
        for (int c = 0; c < PLANE_W; c++) plane_cell(PLANE_B, c, r, u16(1 + r));
    }
    Kesu.vsram[1] = 3;
    fast_draw_frame();
    EXPECT_EQ(px(0, 0), 1);       // plane row 0, from screen y -3
    EXPECT_EQ(px(0, 4), 1);
    EXPECT_EQ(px(0, 5), 2);
    EXPECT_EQ(px(319, 223), 14);  // the 29th tile row, plane row 28
    EXPECT_EQ(buf(8, 8 + 228), 14); // drawn whole below the picture
    EXPECT_EQ(buf(8, 3), BG);     // the guard rows above stay background

    Kesu.vsram[1] = 0x1fd;        // -3: wraps to the plane's last row
    fast_draw_frame();
    EXPECT_EQ(px(0, 0), 1 + 31 % 15);
    EXPECT_EQ(px(0, 3), 1);

    Kesu.video.reg[16] = 0x21;    // 64 cells wide: 96 rows are limited to 64
    Kesu.vsram[1] = 32 * 8;       // row 32 of a 64-row plane
    Kesu.vram[PLANE_B / 2 + 32 * PLANE_W] = 3;
    fast_draw_frame();
    EXPECT_EQ(px(0, 0), 3);
}

TEST_F(FastRender, WindowSplitsByColumnsAndRows)
{
    for (int c = 0; c < PLANE_W; c++) {
        solid(1 + c, 1 + c % 15);
        for (int r = 0; r < 32; r++) plane_cell(PLANE_A, c, r, u16(1 + c));
    }
    solid(70, 9);
    for (int r = 0; r < 28; r++)
        for (int c = 0; c < 40; c++) window_cell(c, r, 70 | pal(2));
    const u8 win = 0x29;

    Kesu.video.reg[17] = 0x05; // window on the left 10 columns
    fast_draw_frame();
    EXPECT_EQ(px(79, 0), win);
    EXPECT_EQ(px(80, 0), 1 + 10 % 15);
    EXPECT_EQ(px(319, 223), 1 + 39 % 15);

    Kesu.video.reg[17] = 0x85; // window from column 10 to the right
    fast_draw_frame();
    EXPECT_EQ(px(79, 0), 1 + 9 % 15);
    EXPECT_EQ(px(80, 0), win);

    Kesu.video.reg[17] = 0x00;
    Kesu.video.reg[18] = 0x85; // window on rows 5 and below
    fast_draw_frame();
    EXPECT_EQ(px(0, 39), 1);
    EXPECT_EQ(px(0, 40), win);

    Kesu.video.reg[17] = 0x05; // both: plane A keeps the top right only
    Kesu.video.reg[18] = 0x85;
    fast_draw_frame();
    EXPECT_EQ(px(0, 0), win);
    EXPECT_EQ(px(80, 39), 1 + 10 % 15);
    EXPECT_EQ(px(80, 40), win);

    Kesu.video.reg[17] = 0x80; // whole screen: plane A is not drawn at all
    Kesu.video.reg[18] = 0x00;
    plane_cell(PLANE_A, 3, 3, 1 | HI);
    fast_draw_frame();
    EXPECT_EQ(px(24, 24), win);
}

TEST_F(FastRender, WindowPriorityIsTheFirstCellsForTheWholeRectangle)
{
    for (int i = 0; i < 16; i++) solid(100 + i, 4);
    solid(2, 9);
    sprite(0, 0, 0, 4, 4, 100, 0); // a low sprite over the window's corner
    window_cell(0, 0, 2 | HI);
    for (int r = 0; r < 28; r++)
        for (int c = 0; c < 10; c++)
            if (r || c) window_cell(c, r, 2);
    Kesu.video.reg[17] = 0x05;
    fast_draw_frame();
    EXPECT_EQ(px(0, 0), 9);   // high window over the sprite ...
    EXPECT_EQ(px(24, 24), 9); // ... low cells included

    window_cell(0, 0, 2);
    window_cell(1, 1, 2 | HI);
    fast_draw_frame();
    EXPECT_EQ(px(0, 0), 4);   // the low window lies under the sprite
    EXPECT_EQ(px(8, 8), 4);   // high cells included
}

TEST_F(FastRender, SpritesAreDrawnWholeWithTheirFlips)
{
    for (int i = 0; i < 4; i++) solid(10 + i, 1 + i); // column-major: 10, 11 | 12, 13
    struct Case {
        u16 flip;
        u8 top_left, bottom_left, top_right, bottom_right;
    } cases[] = {
        {0, 1, 2, 3, 4},
        {HFLIP, 3, 4, 1, 2},
        {VFLIP, 2, 1, 4, 3},
        {HFLIP | VFLIP, 4, 3, 2, 1},
    };
    for (const Case &c : cases) {
        sprite(0, 100, 50, 2, 2, 10 | c.flip, 0);
        fast_draw_frame();
        EXPECT_EQ(px(100, 50), c.top_left) << c.flip;
        EXPECT_EQ(px(100, 65), c.bottom_left) << c.flip;
        EXPECT_EQ(px(115, 50), c.top_right) << c.flip;
        EXPECT_EQ(px(115, 65), c.bottom_right) << c.flip;
        EXPECT_EQ(px(116, 50), BG);
    }
    // A tile row's own pixel order is flipped too.
    tile(20, [](int x, int) { return x < 4 ? 5 : 0; });
    sprite(0, 100, 50, 1, 1, 20 | HFLIP, 0);
    fast_draw_frame();
    EXPECT_EQ(px(100, 50), BG);
    EXPECT_EQ(px(107, 50), 5);
}

TEST_F(FastRender, EarlierSpritesInTheLinkOrderLieOnTop)
{
    solid(1, 3);
    solid(2, 7);
    sprite(0, 10, 10, 1, 1, 1 | pal(1), 5);
    sprite(5, 14, 14, 1, 1, 2, 0);
    fast_draw_frame();
    EXPECT_EQ(px(14, 14), 0x13);
    EXPECT_EQ(px(21, 21), 7);
    // The end of the list: a link of 0.
    sprite(5, 14, 14, 1, 1, 2, 0);
    sprite(0, 10, 10, 1, 1, 1, 0);
    fast_draw_frame();
    EXPECT_EQ(px(21, 21), BG);
}

TEST_F(FastRender, SpriteAtXZeroMasksLaterSpritesWithinItsLines)
{
    solid(1, 6);
    solid(2, 6);
    sprite(0, 0, 0, 1, 1, 1, 1);           // earlier in the list: stays
    sprite(1, -128, 0, 1, 2, 1, 2);        // x = 0, lines 0-15
    sprite(2, 40, 1, 1, 2, 1, 3);          // lines 1-16: hidden
    sprite(3, 80, 2, 1, 2, 1 | HI, 4);     // lines 2-17: drawn whole
    sprite(4, 120, 100, 1, 1, 1, 0);       // elsewhere: drawn
    fast_draw_frame();
    EXPECT_EQ(px(0, 0), 6);
    EXPECT_EQ(px(40, 8), BG);
    EXPECT_EQ(px(80, 2), 6);
    EXPECT_EQ(px(80, 17), 6);
    EXPECT_EQ(px(120, 100), 6);
}

TEST_F(FastRender, SpritesClipByWholeCells)
{
    for (int i = 0; i < 4; i++) solid(10 + i, 1 + i);
    sprite(0, 200, -12, 1, 4, 10, 1); // top cell row at buffer row -4: skipped
    sprite(1, -4, 100, 1, 1, 10, 2);  // at buffer column 4: drawn into the guard
    sprite(2, -12, 120, 2, 1, 10, 0); // first column at buffer column -4: skipped
    fast_draw_frame();
    EXPECT_EQ(px(200, 0), 2);
    EXPECT_EQ(px(200, 3), 2);
    EXPECT_EQ(px(200, 4), 3);
    EXPECT_EQ(buf(8 + 200, 3), BG); // where the skipped cell row would end
    EXPECT_EQ(px(0, 100), 1);
    EXPECT_EQ(px(3, 100), 1);
    EXPECT_EQ(px(0, 120), 2);   // the second column (tile 11)
    EXPECT_EQ(buf(3, 128), BG);     // the skipped first column
}

TEST_F(FastRender, AFullScreenOfHighTilesWithScrollIsDrawnWhole)
{
    // 41 columns by 29 rows of high-priority tiles in both planes.
    solid(1, 5);
    solid(2, 6);
    fill_plane(PLANE_B, 1 | HI);
    fill_plane(PLANE_A, 2 | HI | pal(1));
    Kesu.vram[HSCROLL / 2] = 4;
    Kesu.vram[HSCROLL / 2 + 1] = 4;
    Kesu.vsram[0] = 4;
    Kesu.vsram[1] = 4;
    fast_draw_frame();
    int entries = 0;
    while (fast_hi_list_a[1 + entries]) entries++;
    EXPECT_EQ(entries, 41 * 29);
    EXPECT_EQ(px(0, 0), 0x16);
    EXPECT_EQ(px(319, 223), 0x16);
    EXPECT_EQ(buf(8 + 320 + 3, 8 + 227), 0x16); // the partial column and row
}

TEST_F(FastRender, ThirtyTwoCellModeUsesItsOwnWindowAndSpriteTables)
{
    Kesu.video.reg[12] = 0x00;
    Kesu.video.reg[3] = (WINDOW + 0x800) / 0x400; // bit 1 counts in 32-cell mode
    Kesu.video.reg[5] = SAT / 0x200 + 1;          // and bit 0 of the sprite table
    Kesu.video.reg[17] = 0x01;
    solid(1, 9);
    solid(2, 4);
    Kesu.vram[(WINDOW + 0x800) / 2 + 32] = 1; // window cell (0, 1), rows 32 cells wide
    u16 *e = &Kesu.vram[(SAT + 0x200) / 2];
    e[0] = 128 + 100;
    e[1] = 0;
    e[2] = 2;
    e[3] = 128 + 100;
    fast_draw_frame();
    EXPECT_EQ(px(0, 8), 9);
    EXPECT_EQ(px(100, 100), 4);
}

TEST_F(FastRender, FrameHookRunsFirst)
{
    static int calls;
    calls = 0;
    KesuFastFrameHook = [] { calls++; };
    fast_draw_frame();
    EXPECT_EQ(calls, 1);
    KesuFastFrameHook = nullptr;
}

} // namespace
