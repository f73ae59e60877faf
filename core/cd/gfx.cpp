// The Sega CD's graphics chip in its least form: it never draws.

#include "core/cd/gfx.h"

int gfx_read_reg(int) { return 0; }
void gfx_write_reg(int, int) {}
void gfx_run(void) {}
void gfx_reset(void) {}
