// The line renderer and the fast whole-frame renderer draw the same pixels
// on static scenes inside what both emulate: no shadow/highlight, column
// scroll or interlace, horizontal scroll constant within each drawn tile
// row (per-strip scroll only with vertical scrolls that are multiples of 8),
// windows of one priority whose split does not cut a finely scrolled plane
// A, and sprites within the per-line limits, wholly on screen.

#include <gtest/gtest.h>

#include "core/video/fast.h"
#include "tests/core/video/draw_fixture.h"

using namespace fixture;

namespace {

struct Scene {
    const char *name;
    u8 r11, r12, r16, r17, r18;
    u16 window_priority;
    int hs_a, hs_b, vs_a, vs_b; // hscroll of the first strip; per strip + 8 k
};

class FastEqual : public ::testing::TestWithParam<Scene> {};

void build(const Scene &s)
{
    reset_video();
    standard_layout();
    make_pattern_tiles();
    reg(7, 0x21);
    reg(11, s.r11);
    reg(12, s.r12);
    reg(16, s.r16);
    reg(17, s.r17);
    reg(18, s.r18);
    // Planes and window: pattern tiles with pseudo-random priority, flips
    // and palettes.
    u32 seed = 9;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
    for (int i = 0; i < 64 * 32; i++) {
        const u32 r = next();
        const u16 word = u16((r % 7 == 0 ? 0 : 1 + r % 128) | ((r >> 7) & 7) << 11 | (r >> 10 & 3) << 13);
        Kesu.vram[PLANE_A / 2 + i] = u16(word | ((r >> 12) % 3 == 0 ? PRI : 0));
        Kesu.vram[PLANE_B / 2 + i] = u16((word ^ 0x2800) | ((r >> 14) % 3 == 1 ? PRI : 0));
        Kesu.vram[WINDOW / 2 + i] = u16((1 + (r >> 3) % 128) | (r >> 5 & 3) << 11 | s.window_priority);
    }
    for (int line = 0; line < 224; line++) {
        const int strip = (s.r11 & 3) >= 2 ? line / 8 : 0;
        hscroll(line, u16(s.hs_a + 8 * strip), u16(s.hs_b - 8 * strip));
    }
    Kesu.vsram[0] = u16(s.vs_a);
    Kesu.vsram[1] = u16(s.vs_b);
    // Ten sprites of up to 4x4 cells, mixed priorities and flips, wholly on
    // screen: at most 40 cells on any line.
    const int screen_w = (s.r12 & 1) ? 320 : 256;
    for (int n = 0; n < 10; n++) {
        const int w = 1 + n % 4, h = 1 + (n * 3) % 4;
        const int x = int(next() % u32(screen_w - 8 * w)), y = int(next() % u32(224 - 8 * h));
        const u16 word = u16((1 + next() % 100) | (next() & 0x7800) | (n % 3 == 0 ? PRI : 0));
        sprite(SAT, n, x + 128, y + 128, w, h, n < 9 ? n + 1 : 0, word);
    }
}

TEST_P(FastEqual, SamePixels)
{
    const Scene &s = GetParam();
    build(s);
    fast_draw_frame();
    const int width = (s.r12 & 1) ? 320 : 256;
    draw_frame_start();
    for (int line = 0; line < 224; line++) {
        draw_line(line);
        const u8 *fast = KesuFastFrameBuf + (line + 8) * 512 + 8;
        for (int x = 0; x < width; x++)
            ASSERT_EQ(draw_linebuf[8 + x], fast[x]) << "line " << line << " x " << x;
    }
}

const Scene scenes[] = {
    {"planes_fine_scroll", 0x00, 0x81, 0x01, 0x00, 0x00, 0, 13, -37, 3, 250},
    {"left_and_bottom_window_strips", 0x02, 0x81, 0x01, 0x06, 0x94, 0, 21, 6, 16, 40},
    {"high_window_right_h32", 0x03, 0x00, 0x03, 0x8a, 0x00, PRI, 40, 3, 8, 24},
    {"top_window_tall_plane", 0x00, 0x81, 0x11, 0x00, 0x05, PRI, 3, 9, 300, 77},
    {"display_off", 0x00, 0x80, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Scenes, FastEqual, ::testing::ValuesIn(scenes),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
