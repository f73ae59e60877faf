/*
 * Checks text in a framebuffer pixel by pixel: both public functions hand shows() a cell size, a
 * font and the bit of its leftmost column, and the first wrong pixel ends the comparison with its
 * position and value.
 */
#include "tests/common/screen_text.h"

#include "common/menu.h"

namespace {

::testing::AssertionResult shows(const u16 *fb, int x, int y, const char *text, u16 color, int width, int height,
                                 const u8 (*font)[8], int left_bit)
{
    for (int i = 0; text[i]; i++)
        for (int r = 0; r < height; r++)
            for (int c = 0; c < width; c++) {
                const u8 code = (u8)text[i];
                // A glyph has 8 rows, so rows 8 and 9 of a 10-high cell must be background, as
                // must the whole cell of a code from 128 up.
                const bool set = r < 8 && code < 128 && (font[code][r] & (1 << (left_bit - c)));
                const int px = x + width * i + c, py = y + r;
                const u16 got = fb[py * 512 + px];
                if (set ? got != color : got == color)
                    return ::testing::AssertionFailure() << "\"" << text << "\" at (" << x << ", " << y << "): pixel ("
                                                         << px << ", " << py << ") is " << std::hex << got;
            }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult shows_menu_text(const u16 *fb, int x, int y, const char *text, u16 color)
{
    return shows(fb, x, y, text, color, 8, 10, builtin_font8x8, 7);
}

::testing::AssertionResult shows_small_text(const u16 *fb, int x, int y, const char *text, u16 color)
{
    return shows(fb, x, y, text, color, 6, 8, builtin_font6x8, 5);
}
