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

// The renderers' flag word (DRAW_ST_*).
extern u32 render_status;

// The line being drawn (byte 0 is the left guard; screen x = position - 8),
// where the frontend wants it, and the hook called after every drawn line
// (returns how many following lines to skip).
extern u8 *KesuDrawLineBuf;
extern void *KesuDrawLineDest;
extern int (*KesuDrawScanEnd)(int line, void *dest);
