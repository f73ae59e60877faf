#pragma once
// The fast whole-frame renderer's passes. It draws the frame tile by tile
// from the VDP state at the moment it is called into KesuFastFrameBuf:
// horizontal scroll per 8-line tile row, vertical scroll once per plane, the
// window's priority decided by one cell, sprites drawn whole, and neither
// shadow/highlight, column scroll, interlace nor the per-line sprite limits.
// Pixels carry the colour index only (palette * 16 + colour).

#include "core/video/vdp.h"

// A rectangle of whole screen cells: columns c0 to c1 - 1, tile rows r0 to
// r1 - 1 (the screen is 40 or 32 columns by 28 rows).
struct fast_rect {
    int c0, c1, r0, r1;
};

// High-priority tiles queued by a plane pass: word 0 is the buffer row of
// the top edge of screen tile row 0, then one entry per tile (bits 0-15 the
// tile word, 16-24 its buffer column, 27-31 its screen tile row), then 0.
// A full screen with a partial column and row is 41 x 29 entries.
constexpr int FAST_HI_LIST_WORDS = 1 + 41 * 29 + 1;
extern u32 fast_hi_list_a[FAST_HI_LIST_WORDS];
extern u32 fast_hi_list_b[FAST_HI_LIST_WORDS];

// Draw the 8x8 tile at VRAM word index `tile` (tile number * 16) with its
// top-left pixel at dst, rows 512 bytes apart, storing each non-zero pixel as
// colour | bits. Return 1 when all 64 pixels are 0.
int fast_tile(u8 *dst, int tile, u32 bits);
int fast_tile_hflip(u8 *dst, int tile, u32 bits);
int fast_tile_vflip(u8 *dst, int tile, u32 bits);
int fast_tile_hvflip(u8 *dst, int tile, u32 bits);

// The low-priority tiles of plane A or B over rect; the high-priority ones
// go to hi_list.
void fast_draw_plane(int plane_b, u32 *hi_list, fast_rect rect);
// The window cells of rect when its first cell has the given priority.
void fast_draw_window(fast_rect rect, int priority);
void fast_draw_high_list(const u32 *hi_list);
// The sprites of one priority; width is 328 in 40-cell mode, 264 in 32.
void fast_draw_sprites(int priority, int width);
