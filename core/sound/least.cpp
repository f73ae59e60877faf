// Least form of the sound chips and driver, standing in until they land.

#include "core/kesu.h"
#include "core/sound/sound.h"

// Keeps register storage and the frame length valid without making sound: chip writes are dropped
// and sound_render returns its count without touching the output.
int KesuSoundRate = 22050;
int KesuSoundLen;
s16 *KesuSoundOut;

static u8 least_fm_regs[516];
static u8 least_psg_block[112];
void *sn76496_state_block = least_psg_block;

void KesuSoundRerate(int)
{
    // The division drops the fraction: at 22050 Hz, 441 samples for PAL, 367 otherwise.
    KesuSoundLen = KesuSoundRate / (Kesu.m.pal ? 50 : 60);
}
void sound_reset(void)
{
    for (u8 &b : least_fm_regs) b = 0;
    z80_run_start_cycle = 0;
    z80_busreq_cycle = 0;
    KesuSoundRerate(0);
}
void sound_timers_and_dac(int) {}
int sound_render(int, int count) { return count; }
void sound_clear_output(void) {}
int ym2612_write(int, int) { return 0; }
u8 ym2612_read_status(void) { return 0; }
u8 *ym2612_get_regs(void) { return least_fm_regs; }
void ym2612_restore_regs(void) {}
void sn76496_write(int) {}
