// Golden pixels of the line renderer's sprites: link order, the per-line
// sprite and cell limits, x = 0 masking, flipped multi-cell sprites, the
// left and right edges, the accurate mode's priority buffer and collisions,
// the sprite cache's refresh rules, and interlace mode 2.

#include <gtest/gtest.h>

#include "tests/core/video/draw_fixture.h"

using namespace fixture;

namespace {

constexpr u8 BG = 0x01;

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_video();
        standard_layout();
        reg(7, BG);
        make_pattern_tiles();
        for (int k = 1; k < 16; k++) solid_tile(0x200 + k, k);
    }
    // Sprite n at screen (sx, sy), solid colour `colour` of palette 1.
    static void solid_sprite(int n, int sx, int sy, int w, int h, int link, int colour, u16 extra = 0)
    {
        sprite(SAT, n, sx + 128, sy + 128, w, h, link, u16((0x200 + colour) | pal(1) | extra));
    }
    // The colour index seen at screen x, 0 for the background.
    static int seen(const std::vector<u8> &px, int x) { return px[x] == BG ? 0 : px[x] & 0xf; }
};

// Entries are drawn in link order from entry 0; the first is on top, and
// entries outside the chain are not drawn.
TEST_F(SpriteTest, LinkOrder)
{
    solid_sprite(0, 100, 10, 1, 1, 2, 1);
    solid_sprite(2, 104, 10, 1, 1, 1, 2);
    solid_sprite(1, 108, 10, 1, 1, 0, 3);
    solid_sprite(3, 200, 10, 1, 1, 0, 4); // not linked
    for (u32 accurate : {0u, KOPT_ACC_SPRITES}) {
        KesuOptions = accurate;
        const std::vector<u8> px = render_line(12);
        // 0 covers 100-107, 2 covers 104-111, 1 covers 108-115.
        for (int x = 96; x < 120; x++) {
            const int expect = x < 100 ? 0 : x < 108 ? 1 : x < 112 ? 2 : x < 116 ? 3 : 0;
            ASSERT_EQ(seen(px, x), expect) << "accurate " << !!accurate << " x " << x;
        }
        EXPECT_EQ(seen(px, 200), 0);
    }
}

// At most 20 sprites and 40 cells on a line, counted in list order; the
// sprite that takes the cells above 40 is not drawn, nor any after it.
TEST_F(SpriteTest, PerLineLimits)
{
    struct Case {
        const char *name;
        int count;     // sprites in the chain, each on the line
        int x0_at;     // index of an x = 0 sprite (-1 none)
        int drawn;     // sprites drawn, from the first
        int off_at;    // index of a sprite right of the line (-1 none)
    };
    const Case cases[] = {
        {"21 sprites", 21, -1, 20, -1},
        {"20 sprites then x = 0", 21, 20, 20, -1},
        {"x = 0 as the 20th", 21, 19, 19, -1},
        {"one off-screen in x still counts", 21, -1, 20, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(&Kesu.vram[SAT / 2], 0, 80 * 8);
        for (int n = 0; n < c.count; n++) {
            const int link = n + 1 < c.count ? n + 1 : 0;
            if (n == c.x0_at) sprite(SAT, n, 0, 128, 1, 1, link, 0x201);
            else if (n == c.off_at) solid_sprite(n, 330, 0, 1, 1, link, 1);
            else solid_sprite(n, 8 * n, 0, 1, 1, link, 1 + n % 15);
        }
        const std::vector<u8> px = render_line(0);
        for (int n = 0; n < c.count; n++) {
            if (n == c.x0_at || n == c.off_at) continue;
            EXPECT_EQ(seen(px, 8 * n), n < c.drawn ? 1 + n % 15 : 0) << "sprite " << n;
        }
    }

    // Cells: ten 4-cell sprites fill the 40 cells; one more cell is one too many.
    struct CellCase { int widths[12]; int n; int drawn; };
    const CellCase cell_cases[] = {
        {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1}, 11, 10},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 1, 1}, 12, 11},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 3, 1}, 12, 10},
    };
    // Sprite n shows only its first column (tile 0x300 + 4n, the others
    // transparent), so that the wide sprites do not cover each other.
    for (int n = 0; n < 12; n++) solid_tile(0x300 + 4 * n, 1 + n);
    for (const CellCase &c : cell_cases) {
        std::memset(&Kesu.vram[SAT / 2], 0, 80 * 8);
        for (int n = 0; n < c.n; n++)
            sprite(SAT, n, 24 * n + 128, 128, c.widths[n], 1, n + 1 < c.n ? n + 1 : 0, u16((0x300 + 4 * n) | pal(1)));
        const std::vector<u8> px = render_line(0);
        for (int n = 0; n < c.n; n++) EXPECT_EQ(seen(px, 24 * n), n < c.drawn ? 1 + n : 0) << "sprite " << n;
    }
}

// SAT x = 0 hides the sprites after it on its line, unless an x = 1 sprite
// earlier in the list says otherwise.
TEST_F(SpriteTest, XZeroMasking)
{
    // Entries: 'A' to 'D' visible at distinct x, 'M' x = 0 on the line,
    // 'o' x = 1 on another line, 'L' x = 1 on the line.
    struct Case {
        const char *chain;
        const char *drawn;          // non-accurate mode
        const char *drawn_accurate; // accurate mode
    };
    const Case cases[] = {
        {"AMB", "A", "A"},
        {"MAB", "", ""},
        {"oMAB", "AB", "AB"},
        {"AoMBLC", "A", "AB"},
        {"LAMB", "A", "A"},
        {"AoMBoMC", "ABC", "ABC"},
        {"AMoB", "A", "A"},
    };
    for (const Case &c : cases) {
        for (u32 accurate : {0u, KOPT_ACC_SPRITES}) {
            SCOPED_TRACE(testing::Message() << c.chain << " accurate " << !!accurate);
            std::memset(&Kesu.vram[SAT / 2], 0, 80 * 8);
            const int n = int(std::strlen(c.chain));
            for (int k = 0; k < n; k++) {
                const int link = k + 1 < n ? k + 1 : 0;
                const char e = c.chain[k];
                if (e == 'M') sprite(SAT, k, 0, 128 + 20, 1, 1, link, 0x20f);
                else if (e == 'o') sprite(SAT, k, 1, 128 + 100, 1, 1, link, 0x20f);
                else if (e == 'L') sprite(SAT, k, 1, 128 + 20, 1, 1, link, 0x20f);
                else solid_sprite(k, 40 * (e - 'A' + 1), 20, 1, 1, link, e - 'A' + 1);
            }
            KesuOptions = accurate;
            const std::vector<u8> px = render_line(22);
            const std::string drawn = accurate ? c.drawn_accurate : c.drawn;
            for (char e = 'A'; e <= 'D'; e++)
                EXPECT_EQ(seen(px, 40 * (e - 'A' + 1)), drawn.find(e) != std::string::npos ? e - 'A' + 1 : 0) << e;
            for (int x = 0; x < 320; x++) ASSERT_NE(px[x] & 0xf, 0xf) << "a masking sprite was drawn at " << x;
        }
    }
}

// Multi-cell sprites: tiles column-major; the flips mirror the whole sprite.
TEST_F(SpriteTest, FlippedMultiCellSprites)
{
    struct Size { int w, h; };
    for (Size s : {Size{2, 3}, Size{4, 4}, Size{3, 1}, Size{1, 2}}) {
        for (u16 flags : {u16(0), HFLIP, VFLIP, u16(HFLIP | VFLIP)}) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " flags " << std::hex << flags);
            const int sx = 50, sy = 20, first = 5;
            sprite(SAT, 0, sx + 128, sy + 128, s.w, s.h, 0, u16(first | pal(2) | flags));
            for (u32 accurate : {0u, KOPT_ACC_SPRITES}) {
                KesuOptions = accurate;
                for (int line = sy - 1; line <= sy + 8 * s.h; line++) {
                    const std::vector<u8> px = render_line(line);
                    for (int x = sx - 4; x < sx + 8 * s.w + 4; x++) {
                        const int dx = x - sx, dy = line - sy;
                        u8 expect = BG;
                        if (dx >= 0 && dx < 8 * s.w && dy >= 0 && dy < 8 * s.h) {
                            const int fx = (flags & HFLIP) ? 8 * s.w - 1 - dx : dx;
                            const int fy = (flags & VFLIP) ? 8 * s.h - 1 - dy : dy;
                            const int tile = first + (fx >> 3) * s.h + (fy >> 3);
                            expect = u8(0x20 | pattern_colour(tile, fx & 7, fy & 7));
                        }
                        ASSERT_EQ(px[x], expect) << "line " << line << " x " << x;
                    }
                }
            }
            KesuOptions = 0;
        }
    }
    // Both flips: the last tile's last row, mirrored, at the top-left.
    sprite(SAT, 0, 128, 128, 4, 4, 0, u16(1 | HFLIP | VFLIP));
    const std::vector<u8> px = render_line(0);
    EXPECT_EQ(px[0], pattern_colour(16, 7, 7));
    EXPECT_EQ(px[7], pattern_colour(16, 0, 7));
}

// Columns at buffer position 0 or left of it are skipped; a column at 328
// or beyond ends the sprite.
TEST_F(SpriteTest, LeftAndRightEdges)
{
    struct Case { int sx, w; int first_x, last_x; };
    const Case cases[] = {
        {-12, 2, 0, 3},    // second column at screen x -4: pixels 0-3
        {-8, 2, 0, 7},     // first column at position 0: skipped
        {-7, 1, 0, 0},     // position 1: drawn into the guard
        {-16, 3, 0, 7},
        {316, 2, 316, 319},
        {-31, 4, 0, 0},    // last column at screen x -7: one pixel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sx " << c.sx << " w " << c.w);
        solid_sprite(0, c.sx, 0, c.w, 1, 0, 7);
        const std::vector<u8> px = render_line(0);
        // Column j of the sprite is tile 0x207 + j.
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(seen(px, x), x >= c.first_x && x <= c.last_x ? 7 + ((x - c.sx) >> 3) : 0) << x;
    }
}

// Without the accurate mode high-priority sprites always lie over low ones.
// With it, where sprites overlap the one earlier in the list is seen
// whatever the priorities, and the overlap is a collision.
TEST_F(SpriteTest, AccurateModePriorityBufferAndCollision)
{
    // Plane B high priority on the left half, transparent on the right.
    for (int c = 0; c < 64; c++) cell(PLANE_B, 64, c, 0, c < 20 ? u16(0x20c | pal(0) | PRI) : 0);
    struct Case { int x0, x1; u32 accurate; int at_overlap; bool collision; };
    const Case cases[] = {
        // sprite 0 low, sprite 1 high, overlapping by 4 pixels at x0 + 4.
        {200, 204, 0, 2, true},                // non-accurate: high on top; collision bit set at frame start
        {200, 204, KOPT_ACC_SPRITES, 1, true}, // the earlier one claims the pixels
        {100, 104, KOPT_ACC_SPRITES, 12, true},// and hides the later high one under plane B's high tiles
        {100, 104, 0, 2, true},
        {200, 220, KOPT_ACC_SPRITES, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x0 << " accurate " << !!c.accurate);
        solid_sprite(0, c.x0, 0, 1, 1, 1, 1);
        solid_sprite(1, c.x1, 0, 1, 1, 0, 2, PRI);
        KesuOptions = c.accurate;
        const std::vector<u8> px = render_line(0);
        EXPECT_EQ(seen(px, c.x0 + 6), c.at_overlap);
        EXPECT_EQ(bool(Kesu.video.status & VDP_ST_COLLISION), c.collision);
    }
}

// The cache is read at frame start; a move of the table (register 5)
// refreshes only the tile words and x of the cached entries, keeping their
// y, size and count; a VRAM change rebuilds it.
TEST_F(SpriteTest, CacheRefreshRules)
{
    const u32 sat2 = 0xa000;
    solid_sprite(0, 100, 10, 1, 1, 1, 1);
    solid_sprite(1, 150, 10, 1, 1, 0, 2);
    // The table at its new place: one entry, lower, elsewhere, colour 3.
    sprite(sat2, 0, 60 + 128, 50 + 128, 2, 1, 0, u16(0x203 | pal(1)));

    draw_frame_start();
    reg(5, sat2 >> 9);
    render_status |= DRAW_ST_SAT_MOVED;
    draw_line(10);
    std::vector<u8> px = screen_pixels();
    // Old y and width, new x and tile; the second cached entry stays.
    EXPECT_EQ(seen(px, 60), 3);
    EXPECT_EQ(seen(px, 68), 0);
    EXPECT_EQ(seen(px, 100), 0);
    EXPECT_EQ(seen(px, 150), 2);
    draw_line(50);
    px = screen_pixels();
    EXPECT_EQ(seen(px, 60), 0);

    render_status |= DRAW_ST_VRAM_DIRTY;
    draw_line(50);
    px = screen_pixels();
    EXPECT_EQ(seen(px, 60), 3);
    EXPECT_EQ(seen(px, 68), 4); // its second column, tile 0x204
    EXPECT_FALSE(render_status & (DRAW_ST_VRAM_DIRTY | DRAW_ST_SAT_MOVED));
    draw_line(10);
    px = screen_pixels();
    EXPECT_EQ(seen(px, 150), 0);
}

// A sprite in the 40-cell table address keeps bit 0 of register 5 only in
// 32-cell mode.
TEST_F(SpriteTest, TableAddressByCellMode)
{
    reg(5, (SAT >> 9) | 1);
    solid_sprite(0, 10, 0, 1, 1, 0, 5);
    sprite(SAT + 0x200, 0, 10 + 128, 128, 1, 1, 0, u16(0x206 | pal(1)));
    EXPECT_EQ(seen(render_line(0), 10), 5);
    reg(12, 0x00);
    EXPECT_EQ(seen(render_line(0), 10), 6);
}

// Interlace mode 2: tops in half-lines, 16-line cells of 64-byte tiles.
TEST_F(SpriteTest, InterlaceModeTwo)
{
    reg(12, 0x87);
    std::memset(Kesu.vram, 0, 64); // the planes' tile 0 is 64 bytes here
    // 64-byte tiles 0x40 and 0x41 (word index 0x800, 0x820): row r of tile
    // k in colour 1 + (16 k + r) % 15.
    for (int k = 0; k < 2; k++)
        for (int r = 0; r < 16; r++) {
            const u16 v = u16((1 + (16 * k + r) % 15) * 0x1111);
            Kesu.vram[(0x40 + k) * 32 + 2 * r] = Kesu.vram[(0x40 + k) * 32 + 2 * r + 1] = v;
        }
    struct Case { int line; u16 flags; int top_half; int row; };
    const Case cases[] = {
        {0, 0, 0, 0},       // half-line 0: row 0 of the first cell
        {5, 0, 0, 10},
        {8, 0, 0, 16},      // row 0 of the second cell
        {0, VFLIP, 0, 31},  // vertically flipped: row 15 of the second cell
        {15, VFLIP, 0, 1},
        {10, 0, 4, 16},     // top at half-line 4: half-line 20 is row 16
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " flags " << c.flags);
        sprite(SAT, 0, 100 + 128, 256 + c.top_half, 1, 2, 0, u16(0x40 | pal(1) | c.flags));
        const std::vector<u8> px = render_line(c.line);
        EXPECT_EQ(px[100], 0x10 | (1 + c.row % 15));
        EXPECT_EQ(px[99], BG);
    }
    // Past its 32 half-lines the sprite is gone.
    sprite(SAT, 0, 100 + 128, 256, 1, 2, 0, u16(0x40 | pal(1)));
    EXPECT_EQ(render_line(16)[100], BG);
}

} // namespace
