// Least form of the VDP and renderers, standing in until they land.

#include "core/video/vdp.h"

u32 vdp_read(u32) { return 0; }
void vdp_write(u32, u32) {}
void draw_frame_start(void) {}
int draw_line(int line)
{
    if (KesuDrawScanEnd) KesuDrawScanEnd(line, KesuDrawLineDest);
    return 0;
}
void fast_draw_frame(void) {}
