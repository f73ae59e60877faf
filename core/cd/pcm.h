#pragma once
// The Sega CD's PCM sound chip.

#include "core/cd/mcd.h"

void pcm_write_reg(int reg, int value);
void pcm_set_rate(int rate);
void pcm_update(s32 *mix, int count, int stereo); // adds the PCM chip into mix
int mcd_pcm_sounding(void);       // the PCM chip is on and has a channel enabled
// A record restored from a savestate: the channel index, the bank and the
// positions held in the ranges the chip keeps them in.
void pcm_check_restored(void);
