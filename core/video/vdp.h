#pragma once
// The video display processor as the rest of the machine sees it: its ports,
// the renderers' entry points and the line buffer hand-over to the frontend.
// The VDP's record is kesu_video in core/kesu.h.

#include "core/kesu.h"

// Port accesses of the VDP area; a & 0x1c selects the port.
u32 vdp_read(u32 a);
void vdp_write(u32 a, u32 v);

// Line renderer.
void draw_frame_start(void);
int draw_line(int line);
// Fast whole-frame renderer.
void fast_draw_frame(void);

// The renderers' flag word: set by the VDP ports and the renderers, reset at
// each frame start.
extern u32 render_status;
constexpr u32 DRAW_ST_SAT_MOVED = 0x01;   // register 5 written: sprite cache refresh
constexpr u32 DRAW_ST_WND_MIXED = 0x02;   // window cells of both priorities seen
constexpr u32 DRAW_ST_ACC_SPRITES = 0x04; // accurate sprites this frame
constexpr u32 DRAW_ST_INTERLACE2 = 0x08;  // interlace mode 2 this frame
constexpr u32 DRAW_ST_VRAM_DIRTY = 0x10;  // VRAM changed: sprite cache rebuild
constexpr u32 DRAW_ST_PAL_LINE = 0x20;    // palette changed during the active lines
constexpr u32 DRAW_ST_SH_FULLHI = 0x40;   // a plane is all high priority on this line
constexpr u32 DRAW_ST_SH_DONE = 0x80;     // the whole line has been un-shadowed

// The line being drawn (byte 0 is the left guard; screen x = position - 8),
// where the frontend wants it, and the hook called after every drawn line
// (returns how many following lines to skip).
extern u8 *KesuDrawLineBuf;
extern void *KesuDrawLineDest;
extern int (*KesuDrawScanEnd)(int line, void *dest);

// Output converter of finished lines into KesuDrawLineDest: 0 raw CRAM
// colours (u16), 1 host 5-6-5 colours (u16), 2 the 8-bit pixels, any other
// value none (the frontend converts the lines itself).
void KesuDrawSetOutput(int mode);
// dst[i] = palette[src[i]] for i below n (n a multiple of 4, at least 4).
void convert_line_8to16(u16 *dst, const u8 *src, const u16 *palette, unsigned n);
