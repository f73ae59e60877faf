#pragma once
// Text read back from a framebuffer of 512-pixel rows, as the menus draw
// it with the built-in fonts.

#include <gtest/gtest.h>

#include "core/types.h"

// The 8x10 cells of the menu font (built from the 8x8 font) from (x, y):
// glyph pixels in the colour, the others in any other colour.
::testing::AssertionResult shows_menu_text(const u16 *fb, int x, int y, const char *text, u16 color = 0xffff);
// The 6x8 cells of the narrow font, likewise.
::testing::AssertionResult shows_small_text(const u16 *fb, int x, int y, const char *text, u16 color = 0xffff);
