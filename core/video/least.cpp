// Least form of the VDP and renderers, standing in until they land.

#include "core/video/vdp.h"

static u8 least_linebuf[336];

u32 render_status;
u8 *KesuDrawLineBuf = least_linebuf;
void *KesuDrawLineDest;
int (*KesuDrawScanEnd)(int line, void *dest);

u32 vdp_read(u32) { return 0; }
void vdp_write(u32, u32) {}
void draw_frame_start(void) {}
int draw_line(int line)
{
    if (KesuDrawScanEnd) KesuDrawScanEnd(line, KesuDrawLineDest);
    return 0;
}
void fast_draw_frame(void) {}
