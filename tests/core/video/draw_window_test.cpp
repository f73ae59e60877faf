// Golden pixels of the window: its place on each side and at the top and
// bottom, in 40- and 32-cell mode, the cut of plane A's high-priority tiles
// at a right window, and the window's shortcut for cells of mixed priority.

#include <gtest/gtest.h>

#include "tests/core/video/draw_fixture.h"

using namespace fixture;

namespace {

// The window's cells: solid tiles of palette 3, colour 1 + column % 15.
u8 window_pixel(int x) { return u8(0x30 | (1 + (x >> 3) % 15)); }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_video();
        standard_layout();
        make_pattern_tiles();
        for (int k = 0; k < 15; k++) solid_tile(0x200 + k, k + 1);
    }
    static void window_cells(int width, u16 extra = 0)
    {
        for (int r = 0; r < 32; r++)
            for (int c = 0; c < width; c++) cell(WINDOW, width, c, r, u16((0x200 + c % 15) | pal(3) | extra));
    }
};

TEST_F(WindowTest, PlaceOnEachSide)
{
    struct Case {
        u8 r12, r17, r18;
        int line;
        int x0, x1; // window pixels [x0, x1)
    };
    const Case cases[] = {
        // 40 cells
        {0x81, 0x00, 0x00, 10, 0, 0},     // no window
        {0x81, 0x05, 0x00, 10, 0, 80},    // left, 10 columns
        {0x81, 0x13, 0x00, 10, 0, 304},
        {0x81, 0x14, 0x00, 10, 0, 320},   // left, p >= half: whole line
        {0x81, 0x85, 0x00, 10, 80, 320},  // right from column 10
        {0x81, 0x80, 0x00, 10, 0, 320},   // right, p = 0: whole line
        {0x81, 0x94, 0x00, 10, 0, 0},     // right, p >= half: none
        {0x81, 0x00, 0x05, 39, 0, 320},   // top 40 lines
        {0x81, 0x00, 0x05, 40, 0, 0},
        {0x81, 0x00, 0x85, 39, 0, 0},     // from line 40 down
        {0x81, 0x00, 0x85, 40, 0, 320},
        {0x81, 0x05, 0x05, 10, 0, 320},   // the vertical window wins
        {0x81, 0x85, 0x05, 50, 80, 320},
        // 32 cells: 32-cell window rows
        {0x00, 0x05, 0x00, 10, 0, 80},
        {0x00, 0x8f, 0x00, 10, 240, 256},
        {0x00, 0x10, 0x00, 10, 0, 256},
        {0x00, 0x00, 0x85, 100, 0, 256},
    };
    for (const Case &c : cases) {
        for (u16 a_pri : {u16(0), PRI}) {
            for (int hs : {0, 3}) {
                SCOPED_TRACE(testing::Message() << std::hex << "r12 " << int(c.r12) << " r17 " << int(c.r17)
                                                << " r18 " << int(c.r18) << std::dec << " line " << c.line
                                                << " plane A priority " << (a_pri != 0) << " hs " << hs);
                reg(12, c.r12);
                reg(17, c.r17);
                reg(18, c.r18);
                std::memset(&Kesu.vram[WINDOW / 2], 0, 0x1000);
                window_cells(c.r12 & 1 ? 64 : 32);
                pattern_plane(PLANE_A, 64, 32, a_pri);
                hscroll(0, u16(hs), 0);
                const std::vector<u8> px = render_line(c.line);
                const int width = c.r12 & 1 ? 320 : 256;
                // A left window's edge: plane A's partial column left of it
                // is drawn in the high pass over the low window cells.
                const bool left_split = !(c.r17 & 0x80) && c.x0 == 0 && c.x1 > 0 && c.x1 < width &&
                                        c.line >= int(c.r18 & 0x1f) * 8;
                const int off = ((hs - 1) & 7) + 1;
                for (int x = 0; x < width; x++) {
                    bool in_window = x >= c.x0 && x < c.x1;
                    if (left_split && a_pri && off != 8 && x >= c.x1 - (8 - off)) in_window = false;
                    const u8 expect = in_window ? window_pixel(x) : pattern_pixel(x - hs, c.line, 512, 256);
                    ASSERT_EQ(px[x], expect) << "x " << x;
                }
            }
        }
    }
}

// The window has no scroll: it ignores the planes' scroll values.
TEST_F(WindowTest, NoScroll)
{
    reg(18, 0x1f);
    window_cells(64);
    hscroll(0, 13, 13);
    Kesu.vsram[0] = Kesu.vsram[1] = 77;
    const std::vector<u8> px = render_line(5);
    for (int x = 0; x < 320; x++) ASSERT_EQ(px[x], window_pixel(x)) << x;
}

// Cells of both priorities: a window pass stops at the first cell when its
// priority is the other one, until a mixed window has been seen in the
// frame. A window whose first cell is high priority therefore loses its
// low cells on the first line of the frame that meets them.
TEST_F(WindowTest, MixedPriorityCells)
{
    reg(18, 0x1f); // whole screen
    reg(7, 0x01);
    window_cells(64);
    for (int c = 0; c < 64; c += 3)
        for (int r = 0; r < 32; r++) Kesu.vram[WINDOW / 2 + r * 64 + c] |= PRI; // columns 0, 3, 6...

    draw_frame_start();
    draw_line(0);
    std::vector<u8> px = screen_pixels();
    for (int x = 0; x < 320; x++) {
        const bool high = (x >> 3) % 3 == 0;
        ASSERT_EQ(px[x], high ? window_pixel(x) : 0x01) << x;
    }
    EXPECT_TRUE(render_status & DRAW_ST_WND_MIXED);
    draw_line(1);
    px = screen_pixels();
    for (int x = 0; x < 320; x++) ASSERT_EQ(px[x], window_pixel(x)) << x;

    // With a low first cell the low pass draws it and notes the mix itself.
    for (int r = 0; r < 32; r++) Kesu.vram[WINDOW / 2 + r * 64] &= u16(~PRI);
    px = render_line(0);
    for (int x = 0; x < 320; x++) ASSERT_EQ(px[x], window_pixel(x)) << x;
}

} // namespace
