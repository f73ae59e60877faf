#pragma once
// The video display processor as the rest of the machine sees it: its ports,
// the renderers' entry points and the line buffer hand-over to the frontend.
// The VDP's record is kesu_video in core/kesu.h.

#include <array>

#include "core/kesu.h"

// Data-port targets (kesu_video::access_type): CD3-CD2 of the command's
// second word in bits 2-3, CD1-CD0 of its first word in bits 0-1. Any other
// value reads 0 and stores nothing.
constexpr u8 VDP_READ_VRAM = 0;
constexpr u8 VDP_WRITE_VRAM = 1;
constexpr u8 VDP_WRITE_CRAM = 3;
constexpr u8 VDP_READ_VSRAM = 4;
constexpr u8 VDP_WRITE_VSRAM = 5;
constexpr u8 VDP_READ_CRAM = 8;

// Port accesses of the VDP area; a & 0x1c selects the port.
u32 vdp_read(u32 a);
void vdp_write(u32 a, u32 v);
// Decodes the latched command into access_type and addr and starts the DMA
// it requests (a fill is only armed; the next data-port write runs it).
void vdp_command_dma(void);
// DMA length from registers 19-20; 0 stands for 0xffff.
int vdp_dma_length(void);

// Counter tables: the H counter by cycle position in the line (0-511) in
// 40- and 32-cell mode. Inside a block of the block frame the V counter is
// the frame scheduler's line of the frame time (cycles_line, core/frame.h).
extern const std::array<u8, 512> vdp_hcount_h40;
extern const std::array<u8, 512> vdp_hcount_h32;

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

// The line being drawn: 336 bytes of 8-bit pixels (see core/video/draw.h),
// byte 0 the left guard, screen x = position - 8, 4-byte aligned; where the
// converter puts the finished line; and the hook called after every drawn
// line with the line number and KesuDrawLineDest (returns how many
// following lines to skip).
extern u8 *KesuDrawLineBuf;
extern void *KesuDrawLineDest;
extern int (*KesuDrawScanEnd)(int line, void *dest);

// Output converter of finished lines into KesuDrawLineDest: 0 raw CRAM
// colours (u16), 1 host 5-6-5 colours (u16), 2 the 8-bit pixels, any other
// value none (the frontend converts the lines itself).
void KesuDrawSetOutput(int mode);
// dst[i] = palette[src[i]] for i below n (n a multiple of 4, at least 4).
void convert_line_8to16(u16 *dst, const u8 *src, const u16 *palette, unsigned n);

// The fast renderer's 8-bit frame buffer: rows 512 bytes apart, buffer row =
// screen y + 8, buffer column = screen x + 8. A frame fills rows 0-231 and
// writes up to row 238, so at least 239 rows must lie behind the pointer.
// It starts at a buffer of the core's own; a frontend that draws from its
// own picture memory points it there once.
extern u8 *KesuFastFrameBuf;
// Called at the start of every fast_draw_frame when set.
extern void (*KesuFastFrameHook)(void);
