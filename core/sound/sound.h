#pragma once
// The sound chips and the sound driver as the machine core sees them.

#include "core/types.h"

extern int KesuSoundRate;  // 11025, 22050 or 44100
extern int KesuSoundLen;   // samples per frame
extern s16 *KesuSoundOut;  // the current frame's output, NULL for none

void KesuSoundRerate(int keep_state);
void sound_reset(void);
void sound_timers_and_dac(int line);
int sound_render(int offset, int count);
void sound_clear_output(void);

int ym2612_write(int port, int value);
u8 ym2612_read_status(void);
u8 *ym2612_get_regs(void);   // 516 bytes: part 1, part 2, then the u32 part latch
void ym2612_restore_regs(void);

void sn76496_write(int byte);
extern void *sn76496_state_block; // the PSG's 112-byte state block
