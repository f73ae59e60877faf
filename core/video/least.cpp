// Least form of the line renderer, standing in until it lands.

#include "core/video/vdp.h"

void draw_frame_start(void) {}
int draw_line(int line)
{
    if (KesuDrawScanEnd) KesuDrawScanEnd(line, KesuDrawLineDest);
    return 0;
}
