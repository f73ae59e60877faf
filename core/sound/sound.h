#pragma once
// The sound chips and the sound driver as the machine core and the frontend
// see them. One frame's sound is made per emulated frame: the frame
// scheduler steps the FM timers and the DAC once per scanline and renders
// the frame's samples in one or two parts into KesuSoundOut.

#include "core/types.h"

extern int KesuSoundRate;  // 11025, 22050 or 44100 Hz; any other is taken as 22050
extern int KesuSoundLen;   // samples per frame (a frame may carry one more)
extern s16 *KesuSoundOut;  // the current frame's output, NULL for none; stereo is L/R pairs

// The 32-bit mix buffer: one 44100 Hz PAL frame in stereo.
constexpr int SOUND_MIX_ENTRIES = 1764;
extern s32 sound_mix_buffer[SOUND_MIX_ENTRIES];

// Chip clocks in Hz.
constexpr int FM_CLOCK_NTSC = 7670442;
constexpr int FM_CLOCK_PAL = 7600489;
constexpr int PSG_CLOCK_NTSC = 3579540;
constexpr int PSG_CLOCK_PAL = 3546894;

void KesuSoundRerate(int keep_state);
void sound_reset(void);
void sound_timers_and_dac(int line);
int sound_render(int offset, int count);
void sound_clear_output(void);

// Saturating mixers of the 32-bit mix buffer into the 16-bit output; the
// output's (left) slots already hold the PSG and the DAC.
void mix_32_to_16_mono(s16 *out, const s32 *mix, int count);
void mix_32_to_16_stereo(s16 *out, const s32 *mix, int count);
extern void (*sound_mix_out)(s16 *out, const s32 *mix, int count);

// CD audio: adds `frames` output frames at the output rate from pcm, 44100
// Hz interleaved stereo (every source frame at 44100 Hz, every second at
// 22050 Hz, every fourth at 11025 Hz), at half amplitude: left and right
// into the mix's pairs in stereo, (left + right) / 4 into its one channel in
// mono, so that a channel is as loud in both. Returns the mix entries
// filled: frames, twice that in stereo.
int cdda_mix(s32 *mix, const s16 *pcm, int frames);
// The source frames one output frame takes at the output rate: 1, 2 or 4.
int cdda_source_step(void);

int ym2612_write(int port, int value);
u8 ym2612_read_status(void); // what reads of the FM status port return
u8 *ym2612_get_regs(void);   // 516 bytes: part 1, part 2, then the u32 part latch
void ym2612_restore_regs(void);

void sn76496_write(int byte);
extern void *sn76496_state_block; // the PSG's 112-byte state block
