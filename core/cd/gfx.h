#pragma once
// The Sega CD's stamp scale/rotate graphics chip.

#include "core/cd/mcd.h"

int gfx_read_reg(int reg);
void gfx_write_reg(int reg, int value);
void gfx_run(void);
void gfx_finish(void);
void gfx_reset(void);
// A record restored from a savestate: the register copies and the mode keep
// only the bits the registers have (the offsets are bounded where used).
void gfx_check_restored(void);
