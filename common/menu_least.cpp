// Least form of the menu framework's text drawing and start-up, standing in
// until the menus land: the 8x8 text writer the status row uses.

#include "common/menu.h"

#include "psp/psp.h"

void text_out16(int x, int y, const char *text)
{
    u16 *row = back_fb + y * FB_PITCH + x;
    for (; *text; text++, row += 8) {
        const u8 code = (u8)*text;
        if (code >= 128) continue;
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++)
                if (builtin_font8x8[code][r] & (0x80 >> c)) row[r * FB_PITCH + c] = 0xffff;
    }
}

void menu_init(void) {}
