#pragma once
// Menu text drawing and start-up.

#include "core/types.h"

// 128 glyphs (codes 0-127) of 8 rows, one byte a row, bit 7 the leftmost
// pixel; codes 128-255 are blank.
extern const u8 builtin_font8x8[128][8];

// Draws text into back_fb at (x, y), 8 pixels a character: white (0xffff)
// where a glyph bit is set, other pixels untouched.
void text_out16(int x, int y, const char *text);

// Menu font, selector and skin; once at start-up, after emu_Init.
void menu_init(void);
