// The Sega CD's PCM chip in its least form: it stays silent.

#include "core/cd/pcm.h"

void pcm_write_reg(int, int) {}
void pcm_set_rate(int) {}
void pcm_update(s32 *, int, int) {}
int mcd_pcm_sounding(void) { return 0; }
