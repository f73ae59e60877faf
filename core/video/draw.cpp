// The line renderer: frame start, the per-line driver and the passes over
// the scroll planes, the window and the queued high-priority tiles.

#include "core/video/draw.h"

u32 render_status;
int draw_cur_line;
int draw_skip_lines;
u32 draw_hi_list_a[42];
u32 draw_hi_list_b[42];
