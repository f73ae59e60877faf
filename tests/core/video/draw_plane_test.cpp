// Golden pixels of the scroll planes: fine horizontal scroll and the first
// column, every horizontal scroll mode, full-screen and 2-cell vertical
// scroll, plane sizes, interlace mode 2, the display switch and the
// scan-end hook.

#include <gtest/gtest.h>

#include "tests/core/video/draw_fixture.h"

using namespace fixture;

namespace {

class PlaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_video();
        standard_layout();
        make_pattern_tiles();
        pattern_plane(PLANE_A, 64, 32);
    }
    // Expects plane A's pattern (64x32 cells) scrolled by hs and vs.
    static void expect_plane_a(const std::vector<u8> &px, int line, int hs, int vs)
    {
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(px[x], pattern_pixel(x - hs, line + vs, 512, 256)) << "x " << x;
    }
};

// A scroll value moves the plane right by that many pixels; a value that is
// not a multiple of 8 draws one more column, starting left of the screen.
TEST_F(PlaneTest, FineHorizontalScrollAndFirstColumn)
{
    const int scrolls[] = {0, 1, 3, 7, 8, 9, 100, -1, -5, -8, 0x3ff, 0x7fff};
    for (int hs : scrolls) {
        SCOPED_TRACE(hs);
        hscroll(0, u16(hs), 0);
        std::memset(draw_linebuf, 0, 8);
        const std::vector<u8> px = render_line(0);
        expect_plane_a(px, 0, hs & 0x3ff, 0);
        // The partial first column reaches into the left guard.
        const int off = ((hs - 1) & 7) + 1;
        for (int pos = off; pos < 8; pos++)
            EXPECT_EQ(draw_linebuf[pos], pattern_pixel(pos - 8 - hs, 0, 512, 256)) << pos;
    }
}

// Mode 0 and 1 scroll by the first entry, mode 2 by the entry of the line's
// 8-line strip, mode 3 by the line's own; plane B takes the second word.
TEST_F(PlaneTest, HorizontalScrollModes)
{
    pattern_plane(PLANE_B, 64, 32);
    pattern_plane(PLANE_A, 64, 32);
    for (int line = 0; line < 224; line++) hscroll(line, u16(line * 3 + 1), u16(line * 5 + 2));
    struct Case { u8 mode; int line; int entry; };
    const Case cases[] = {
        {0, 0, 0}, {0, 13, 0}, {1, 13, 0}, {1, 100, 0},
        {2, 7, 0}, {2, 8, 8}, {2, 13, 8}, {2, 100, 96},
        {3, 0, 0}, {3, 13, 13}, {3, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " line " << c.line);
        reg(11, c.mode);
        // Plane A alone (plane B all transparent) and then plane B alone.
        std::memset(&Kesu.vram[PLANE_B / 2], 0, 64 * 32 * 2);
        expect_plane_a(render_line(c.line), c.line, c.entry * 3 + 1, 0);
        pattern_plane(PLANE_B, 64, 32);
        std::memset(&Kesu.vram[PLANE_A / 2], 0, 64 * 32 * 2);
        const std::vector<u8> px = render_line(c.line);
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(px[x], pattern_pixel(x - (c.entry * 5 + 2), c.line, 512, 256)) << x;
        pattern_plane(PLANE_A, 64, 32);
    }
}

TEST_F(PlaneTest, FullScreenVerticalScroll)
{
    const int scrolls[] = {0, 1, 7, 8, 200, 255, 256, 0x7ff};
    for (int vs : scrolls) {
        SCOPED_TRACE(vs);
        Kesu.vsram[0] = u16(vs);
        hscroll(0, 5, 0);
        expect_plane_a(render_line(37), 37, 5, vs);
    }
}

// Register 11 bit 2: every 2-cell column takes its own VSRAM entry; the
// partial column left of the screen takes the first column's.
TEST_F(PlaneTest, TwoCellColumnVerticalScroll)
{
    reg(11, 0x04);
    for (int c = 0; c < 20; c++) {
        Kesu.vsram[2 * c] = u16(c * 11);       // plane A
        Kesu.vsram[2 * c + 1] = u16(500 + c);  // plane B, not drawn
    }
    for (int hs : {0, 3}) {
        SCOPED_TRACE(hs);
        hscroll(0, u16(hs), 0);
        const int line = 50;
        const std::vector<u8> px = render_line(line);
        for (int x = 0; x < 320; x++) {
            // Column counter of the drawn tile that covers screen x.
            const int off = ((hs - 1) & 7) + 1;
            const int i = (x + 8 - off) / 8 - (off != 8);
            const int vs = Kesu.vsram[2 * (i < 0 ? 0 : i / 2)];
            ASSERT_EQ(px[x], pattern_pixel(x - hs, line + vs, 512, 256)) << "x " << x;
        }
    }
}

// Register 16: width codes 0-3 give 32, 64, 32 (code 2) and 128 cells; the
// height follows bits 4-5, limited for the wider planes.
TEST_F(PlaneTest, PlaneSizes)
{
    struct Case { u8 size; int width, height; };
    const Case cases[] = {
        {0x00, 32, 32}, {0x10, 32, 64}, {0x30, 32, 128}, {0x01, 64, 32},
        {0x11, 64, 64}, {0x02, 32, 32}, {0x03, 128, 32}, {0x23, 128, 32}, {0x31, 64, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "register 16 " << std::hex << int(c.size));
        reg(16, c.size);
        pattern_plane(PLANE_A, c.width, c.height);
        // A scroll that wraps both ways shows the plane's size.
        hscroll(0, u16(37), 0);
        Kesu.vsram[0] = u16(c.height * 8 - 20);
        for (int line : {0, 19, 20, 100}) {
            const std::vector<u8> px = render_line(line);
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(px[x], pattern_pixel(x - 37, line + c.height * 8 - 20, c.width * 8, c.height * 8))
                    << "line " << line << " x " << x;
        }
    }
}

// A height code of 2 with width 32 is the mask 0x2ff applied as it is:
// line 0x100 + 0x40 reads plane row (0x140 & 0x2ff) >> 3.
TEST_F(PlaneTest, HeightMaskOf768IsAppliedAsMask)
{
    reg(16, 0x20);
    pattern_plane(PLANE_A, 32, 128);
    Kesu.vsram[0] = 0x340; // & 0x2ff = 0x240
    const std::vector<u8> px = render_line(0);
    for (int x = 0; x < 320; x++) ASSERT_EQ(px[x], pattern_pixel(x, 0x240, 256, 1024)) << x;
}

TEST_F(PlaneTest, VerticallyAndHorizontallyFlippedTiles)
{
    for (u16 flags : {u16(0), HFLIP, VFLIP, u16(HFLIP | VFLIP)}) {
        SCOPED_TRACE(flags);
        for (int c = 0; c < 64; c++) cell(PLANE_A, 64, c, 0, u16(pattern_tile(c, 0) | flags));
        for (int line = 0; line < 8; line++) {
            const std::vector<u8> px = render_line(line);
            for (int x = 0; x < 320; x++) {
                const int i = (flags & HFLIP) ? 7 - (x & 7) : (x & 7);
                const int r = (flags & VFLIP) ? 7 - line : line;
                ASSERT_EQ(px[x], pattern_colour(pattern_tile(x >> 3, 0), i, r)) << line << " " << x;
            }
        }
    }
}

// Plane B lies under plane A; the background shows where both are clear.
TEST_F(PlaneTest, PlaneBUnderPlaneAAndBackground)
{
    reg(7, 0x2d);
    solid_tile(0x200, 6);
    for (int c = 0; c < 64; c++) {
        cell(PLANE_A, 64, c, 0, (c & 1) ? u16(0x200 | pal(1)) : 0);
        cell(PLANE_B, 64, c, 0, (c & 2) ? u16(0x200 | pal(2)) : 0);
    }
    const std::vector<u8> px = render_line(3);
    for (int x = 0; x < 320; x++) {
        const int c = x >> 3;
        const u8 expect = (c & 1) ? 0x16 : (c & 2) ? 0x26 : 0x2d;
        ASSERT_EQ(px[x], expect) << x;
    }
}

// Interlace mode 2: 64-byte tiles of 16 rows; line L shows half-line 2L.
TEST_F(PlaneTest, InterlaceModeTwo)
{
    reg(12, 0x87);
    // Tile 0x100 (64 bytes, 32-byte index 0x200) with row r in colour
    // 1 + r % 15, tile 0x101 in colour 15 - r % 15.
    for (int r = 0; r < 16; r++) {
        const u16 a = u16((1 + r % 15) * 0x1111), b = u16((15 - r % 15) * 0x1111);
        Kesu.vram[0x100 * 32 + 2 * r] = Kesu.vram[0x100 * 32 + 2 * r + 1] = a;
        Kesu.vram[0x101 * 32 + 2 * r] = Kesu.vram[0x101 * 32 + 2 * r + 1] = b;
    }
    std::memset(&Kesu.vram[PLANE_A / 2], 0, 64 * 32 * 2);
    for (int c = 0; c < 64; c++)
        for (int row = 0; row < 32; row++) {
            const u16 word = (c % 3 == 0) ? u16(0x100 | pal(1))
                           : (c % 3 == 1) ? u16(0x101 | VFLIP)
                                          : u16(0x101 | PRI | pal(2));
            cell(PLANE_A, 64, c, row, word);
        }
    struct Case { int line, vs; };
    for (const Case &c : {Case{0, 0}, Case{3, 0}, Case{7, 0}, Case{8, 0}, Case{5, 3}}) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " vs " << c.vs);
        Kesu.vsram[0] = u16(c.vs);
        const std::vector<u8> px = render_line(c.line);
        const int r = (2 * c.line + c.vs) & 15;
        for (int x = 0; x < 320; x++) {
            const int col = x >> 3;
            const u8 expect = col % 3 == 0 ? u8(0x10 | (1 + r % 15))
                            : col % 3 == 1 ? u8(15 - (15 - r) % 15)
                                           : u8(0x20 | (15 - r % 15));
            ASSERT_EQ(px[x], expect) << x;
        }
    }
}

// Frame start rewrites the flag word, sets or clears the collision bit by
// the sprite mode, and turns a changed palette into a rebuild request.
TEST_F(PlaneTest, FrameStartFlags)
{
    struct Case { u32 options; u8 r12; u8 dirty; u32 status; bool collision; u8 dirty_after; };
    const Case cases[] = {
        {0, 0x81, 0, 0, true, 0},
        {KOPT_ACC_SPRITES, 0x81, 1, DRAW_ST_ACC_SPRITES, false, 2},
        {0, 0x87, 2, DRAW_ST_INTERLACE2, true, 2},
        {KOPT_ACC_SPRITES, 0x83, 1, DRAW_ST_ACC_SPRITES, false, 2}, // interlace mode 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.options << " " << int(c.r12));
        KesuOptions = c.options;
        reg(12, c.r12);
        Kesu.m.palette_dirty = c.dirty;
        Kesu.video.status = c.collision ? 0 : VDP_ST_COLLISION;
        render_status = 0xff;
        draw_frame_start();
        EXPECT_EQ(render_status, c.status);
        EXPECT_EQ(bool(Kesu.video.status & VDP_ST_COLLISION), c.collision);
        EXPECT_EQ(Kesu.m.palette_dirty, c.dirty_after);
    }
    KesuOptions = 0;
}

TEST_F(PlaneTest, DisplayOffShowsBackgroundAndStillCallsHook)
{
    static int calls;
    static int last_line;
    calls = 0;
    KesuDrawScanEnd = [](int line, void *) { calls++; last_line = line; return 0; };
    reg(1, 0x04);
    reg(7, 0x13);
    for (int sh : {0, 1}) {
        reg(12, u8(0x81 | (sh ? 8 : 0)));
        const std::vector<u8> px = render_line(17);
        for (int x = 0; x < 320; x++) ASSERT_EQ(px[x], sh ? 0x53 : 0x13) << x;
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last_line, 17);
}

// The hook's result skips drawing and the hook for that many lines; with no
// converter the hook is still called.
TEST_F(PlaneTest, ScanEndSkipCountAndNoConverter)
{
    static std::vector<int> seen;
    seen.clear();
    KesuDrawScanEnd = [](int line, void *) { seen.push_back(line); return line == 2 ? 3 : 0; };
    KesuDrawSetOutput(5);
    draw_frame_start();
    for (int line = 0; line < 10; line++) {
        std::memset(draw_linebuf + 8, 0xff, 320);
        draw_line(line);
        const bool skipped = line >= 3 && line <= 5;
        EXPECT_EQ(draw_linebuf[8], skipped ? 0xff : pattern_pixel(0, line, 512, 256)) << line;
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 6, 7, 8, 9}));
    // A new frame forgets what was left to skip.
    KesuDrawScanEnd = [](int line, void *) { seen.push_back(line); return 100; };
    draw_frame_start();
    draw_line(0);
    draw_frame_start();
    draw_line(1);
    EXPECT_EQ(seen.back(), 1);
}

// The converter runs on the finished line, before the hook sees its output.
TEST_F(PlaneTest, ConverterOutputReachesHook)
{
    static u16 dest[640];
    static u16 first;
    Kesu.cram[pattern_pixel(0, 0, 512, 256)] = 0x0abc;
    KesuDrawSetOutput(0);
    KesuDrawLineDest = dest;
    KesuDrawScanEnd = [](int, void *d) { first = static_cast<u16 *>(d)[0]; return 0; };
    render_line(0);
    EXPECT_EQ(first, 0x0abc);
    KesuDrawSetOutput(-1);
}

} // namespace
