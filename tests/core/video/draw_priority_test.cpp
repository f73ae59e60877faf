// Golden pixels of the drawing order of planes and sprites at both
// priorities, and of shadow/highlight mode: shadowed low layers, high tiles
// that make the pixels under them normal, the whole-line shortcut, and the
// sprite operators.

#include <gtest/gtest.h>

#include "tests/core/video/draw_fixture.h"

using namespace fixture;

namespace {

constexpr int SPRITE_X = 100; // screen x of the one-cell sprite

class PriorityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_video();
        standard_layout();
        reg(7, 0x04);
        for (int k = 1; k < 16; k++) solid_tile(0x200 + k, k);
        tile_row(0x210, 0, "EEEEFFFF"); // operator tile: highlight | shadow
        for (int r = 1; r < 8; r++) tile_row(0x210, r, "EEEEFFFF");
    }
    // Whole-line planes and a sprite: 0 absent, 1 low, 2 high priority.
    static void layers(int b, int a, int s, u16 sprite_tile = 0x203 | pal(3))
    {
        for (int c = 0; c < 64; c++) {
            cell(PLANE_B, 64, c, 0, b ? u16(0x201 | pal(1) | (b == 2 ? PRI : 0)) : 0);
            cell(PLANE_A, 64, c, 0, a ? u16(0x202 | pal(2) | (a == 2 ? PRI : 0)) : 0);
        }
        sprite(SAT, 0, SPRITE_X + 128, 128, 1, 1, 0, s ? u16(sprite_tile | (s == 2 ? PRI : 0)) : 0);
    }
};

// Back to front: background, plane B low, plane A low, sprites low, plane B
// high, plane A high, sprites high; with and without shadow/highlight,
// where only the high layers and what lies under a high plane tile are
// normal.
TEST_F(PriorityTest, OrderOfPlanesAndSprites)
{
    for (int sh : {0, 1}) {
        reg(12, u8(sh ? 0x89 : 0x81));
        for (int b = 0; b < 3; b++)
            for (int a = 0; a < 3; a++)
                for (int s = 0; s < 3; s++) {
                    SCOPED_TRACE(testing::Message() << "sh " << sh << " B " << b << " A " << a << " S " << s);
                    layers(b, a, s);
                    // The layers in drawing order: (present, colour).
                    const struct { bool on; u8 colour; bool high; } order[] = {
                        {b == 1, 0x11, false}, {a == 1, 0x22, false}, {s == 1, 0x33, false},
                        {b == 2, 0x11, true},  {a == 2, 0x22, true},  {s == 2, 0x33, true},
                    };
                    const bool high_plane = a == 2 || b == 2;
                    for (int with_sprite : {0, 1}) {
                        u8 expect = 0x04;
                        bool high = false;
                        for (int k = 0; k < 6; k++)
                            if (order[k].on && (with_sprite || k % 3 != 2)) {
                                expect = order[k].colour;
                                high = order[k].high;
                            }
                        if (sh && !high && !high_plane) expect |= 0x40;
                        const std::vector<u8> px = render_line(3);
                        ASSERT_EQ(px[with_sprite ? SPRITE_X + 3 : 50], expect) << "sprite column " << with_sprite;
                    }
                }
    }
}

// High-priority tiles make the pixels under them normal even where they are
// transparent; low-priority ones leave them shadowed.
TEST_F(PriorityTest, TransparentHighTilesUnshadow)
{
    reg(12, 0x89);
    for (int c = 0; c < 64; c++) {
        cell(PLANE_B, 64, c, 0, u16(0x201 | pal(1)));
        cell(PLANE_A, 64, c, 0, (c & 1) ? u16(0) : PRI); // tile 0: transparent
    }
    const std::vector<u8> px = render_line(2);
    for (int x = 0; x < 320; x++) ASSERT_EQ(px[x], ((x >> 3) & 1) ? 0x51 : 0x11) << x;
}

// A plane that is all high priority on the line makes the whole line normal
// at once; sprite operator pixels (bit 7 set) keep their bits.
TEST_F(PriorityTest, WholeLineHighPlaneKeepsOperatorPixels)
{
    reg(12, 0x89);
    for (int c = 0; c < 64; c++) {
        cell(PLANE_B, 64, c, 0, (c & 1) ? u16(PRI | 0x201 | pal(1)) : PRI);
        cell(PLANE_A, 64, c, 0, 0);
    }
    sprite(SAT, 0, 128, 128, 1, 1, 0, u16(0x210 | pal(3))); // screen x 0-7, low priority
    const std::vector<u8> px = render_line(2);
    // The sprite lies under plane B's transparent column 0.
    const u8 sprite_px[8] = {0x84, 0x84, 0x84, 0x84, 0xc4, 0xc4, 0xc4, 0xc4};
    for (int x = 0; x < 8; x++) EXPECT_EQ(px[x], sprite_px[x]) << x;
    for (int x = 8; x < 320; x++) ASSERT_EQ(px[x], ((x >> 3) & 1) ? 0x11 : 0x04) << x;
    EXPECT_TRUE(render_status & DRAW_ST_SH_DONE);
}

// The operators of palette 3 sprites: colour 14 highlights, colour 15
// shadows whatever lies below; other colours are drawn as colours.
TEST_F(PriorityTest, SpriteOperators)
{
    reg(12, 0x89);
    tile_row(0x211, 0, "EEFF3300");
    struct Case { int plane_b; u16 sprite_word; u8 expect[8]; };
    const Case cases[] = {
        // Over the shadowed background.
        {0, u16(0x211 | pal(3)), {0x84, 0x84, 0xc4, 0xc4, 0x73, 0x73, 0x44, 0x44}},
        // A high-priority operator sprite over a low plane pixel.
        {1, u16(0x211 | pal(3) | PRI), {0x91, 0x91, 0xd1, 0xd1, 0x33, 0x33, 0x51, 0x51}},
        // Over a high plane pixel (normal).
        {2, u16(0x211 | pal(3) | PRI), {0x91, 0x91, 0xd1, 0xd1, 0x33, 0x33, 0x11, 0x11}},
        // Flipped.
        {0, u16(0x211 | pal(3) | HFLIP), {0x44, 0x44, 0x73, 0x73, 0xc4, 0xc4, 0x84, 0x84}},
        // Another palette: no operators.
        {0, u16(0x211 | pal(2)), {0x6e, 0x6e, 0x6f, 0x6f, 0x63, 0x63, 0x44, 0x44}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "plane B " << c.plane_b << " sprite " << std::hex << c.sprite_word);
        for (int col = 0; col < 64; col++) {
            cell(PLANE_B, 64, col, 0, c.plane_b ? u16(0x201 | pal(1) | (c.plane_b == 2 ? PRI : 0)) : 0);
            cell(PLANE_A, 64, col, 0, 0);
        }
        sprite(SAT, 0, SPRITE_X + 128, 128, 1, 1, 0, c.sprite_word);
        for (u32 accurate : {0u, KOPT_ACC_SPRITES}) {
            KesuOptions = accurate;
            const std::vector<u8> px = render_line(0);
            for (int i = 0; i < 8; i++) EXPECT_EQ(px[SPRITE_X + i], c.expect[i]) << "accurate " << !!accurate << " " << i;
        }
        KesuOptions = 0;
    }
}

// The window's high-priority cells make the pixels under them normal;
// its low cells are shadowed.
TEST_F(PriorityTest, WindowShadowHighlight)
{
    reg(12, 0x89);
    reg(18, 0x1f);
    for (int c = 0; c < 64; c++) cell(PLANE_B, 64, c, 0, u16(0x201 | pal(1)));
    for (int c = 0; c < 64; c++) cell(WINDOW, 64, c, 0, (c & 1) ? u16(0x202 | pal(2)) : PRI);
    // Both priorities on one line: the first line meets the mix in the low
    // pass (first cell high: the low pass skips), the second draws all.
    draw_frame_start();
    draw_line(0);
    draw_line(0);
    const std::vector<u8> px = screen_pixels();
    for (int x = 0; x < 320; x++) ASSERT_EQ(px[x], ((x >> 3) & 1) ? 0x62 : 0x11) << x;
}

} // namespace
