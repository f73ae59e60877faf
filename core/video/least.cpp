// Least forms of the line renderer and the fast renderer, standing in until
// they land.

#include "core/video/vdp.h"

void draw_frame_start(void) {}
int draw_line(int line)
{
    if (KesuDrawScanEnd) KesuDrawScanEnd(line, KesuDrawLineDest);
    return 0;
}

