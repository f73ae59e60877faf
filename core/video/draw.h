#pragma once
// The line renderer's internals: the 8-bit pixel byte, the tile-row writers
// that put eight pixels of a tile row into the line buffer, the output
// converters, and the passes of the line renderer (planes, window, queued
// high-priority tiles, sprites).
//
// The pixel byte, written by every renderer:
//   bits 0-5  colour index = palette * 16 + colour, an index into CRAM
//   bit 6     shadow (shadow/highlight mode)
//   bit 7     highlight (set by a highlight sprite operator)
//   bits 6-7  shadow set by a shadow sprite operator, shown like 0x40
// so a 256-entry output palette has four banks: 0x00-0x3f normal, 0x40-0x7f
// shadowed, 0x80-0xbf highlighted, 0xc0-0xff shadowed.
//
// The line buffer is 336 bytes: an 8-byte left guard, the 320 pixels at
// positions 8-327 (screen x = position - 8) and an 8-byte right guard, so
// tiles and sprites that start off-screen are written without clipping.

#include <cstring>

#include "core/video/tile_row.h"
#include "core/video/vdp.h"

constexpr int DRAW_LINE_BYTES = 336;
constexpr u8 PIXEL_SHADOW = 0x40;
constexpr u8 PIXEL_HIGHLIGHT = 0x80;

// ---------------------------------------------------------------------------
// Tile-row writers (the shared ones in core/video/tile_row.h).

// The writers as the passes name them: x a buffer position of the line at
// KesuDrawLineBuf, row the VRAM word index of the tile row.
inline int tile_row_write(int x, int row, u32 bits)
{
    return tile_row_put(KesuDrawLineBuf + x, tile_row_load(row), tile_row_bits(bits), false);
}
inline int tile_row_write_hflip(int x, int row, u32 bits)
{
    return tile_row_put(KesuDrawLineBuf + x, tile_row_load(row), tile_row_bits(bits), true);
}

// Makes eight pixels normal again: every byte whose bit 7 is clear loses
// bit 6 (highlighted pixels keep their operator bits).
inline void draw_unshadow8(u8 *p)
{
    u64 w;
    std::memcpy(&w, p, 8);
    w &= ~(~w >> 1 & 0x4040404040404040ull);
    std::memcpy(p, &w, 8);
}

// ---------------------------------------------------------------------------
// Output side.

extern u8 draw_linebuf[DRAW_LINE_BYTES];
extern void (*draw_line_out)(int sh);
extern u16 draw_out_palette[256];
extern int draw_pal_changes;

void draw_out8(int sh);
void draw_out_raw16(int sh);
void draw_out_host16(int sh);
// dst[i] = src[i] | value for i below n.
void draw_copy_or(u8 *dst, const u8 *src, int n, int value);

// ---------------------------------------------------------------------------
// Line renderer passes.

extern int draw_cur_line;
extern int draw_skip_lines;
extern u32 draw_hi_list_a[42];
extern u32 draw_hi_list_b[42];

// flags bit 0: plane B (else A); bit 1: shadow/highlight mode.
void draw_plane(int flags, u32 *hi_list, int start, int end);
void draw_window(int start, int end, int priority, int sh);
void draw_high_tiles(const u32 *list, int sh, int limit);

// ---------------------------------------------------------------------------
// Sprites.

// Word 0 of a cached sprite: top line (bits 0-15, signed), size nibble
// (16-19), off-screen flags, height and width in cells. Word 1: the tile
// word and the buffer position of the left edge (bits 16-31, signed).
constexpr u32 SPRITE_OFF_Y = 1u << 22;
constexpr u32 SPRITE_OFF_X = 1u << 23;

extern u32 sprite_cache[80 * 2 + 1];
extern u32 sprite_band_mask;
extern u32 sprite_hi_list[21];
extern s8 sprite_zbuf[DRAW_LINE_BYTES];

void sprite_cache_build(int full);
void draw_sprites(u32 *hi_list, int width, int priority, int sh);

// Sprite row writers: the operator writers turn colour 14 into highlight and
// colour 15 into shadow of the pixel below; the z writers keep the accurate
// mode's per-pixel sprite priority buffer and note collisions.
int tile_row_write_op(int x, int row, u32 bits);
int tile_row_write_op_hflip(int x, int row, u32 bits);
int sprite_row_write_z(int x, int row, u32 bits, int z);
int sprite_row_write_z_hflip(int x, int row, u32 bits, int z);
int sprite_row_write_z_op(int x, int row, u32 bits, int z);
int sprite_row_write_z_op_hflip(int x, int row, u32 bits, int z);
