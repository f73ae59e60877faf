#pragma once
// The SN76496 programmable sound generator: three square-wave tone channels
// and one noise channel, rendered as time-weighted averages against the
// output rate. Time is counted in 1/65536 of an output sample.

#include <cstddef>

#include "core/types.h"

// The state that savestates store raw (112 bytes, 28 little-endian words).
struct sn76496_state {
    s32 regs[8];     // tone 0 period, attenuation, tone 1 ..., noise control, attenuation
    s32 last_reg;    // register chosen by the last latch byte (0-7)
    s32 level[4];    // current output level of each channel (noise last)
    u32 noise_sr;    // noise shift register
    u32 noise_fb;    // feedback mask: NOISE_FB_WHITE or NOISE_FB_PERIODIC
    s32 period[4];   // half-wave (noise: shift) length
    s32 count[4];    // time left until the next flip (noise: shift)
    s32 output[4];   // current output bit of each channel
    s32 unused;
};
static_assert(sizeof(sn76496_state) == 112);
static_assert(offsetof(sn76496_state, last_reg) == 32);
static_assert(offsetof(sn76496_state, level) == 36);
static_assert(offsetof(sn76496_state, noise_sr) == 52);
static_assert(offsetof(sn76496_state, noise_fb) == 56);
static_assert(offsetof(sn76496_state, period) == 60);
static_assert(offsetof(sn76496_state, count) == 76);
static_assert(offsetof(sn76496_state, output) == 92);

constexpr u32 NOISE_FB_WHITE = 0x14002;
constexpr u32 NOISE_FB_PERIODIC = 0x8000;
constexpr u32 NOISE_SR_START = 0xf35;

struct sn76496_record {
    int rate;            // output rate in Hz
    u32 step;            // one PSG tick (clock / 16) in 1/65536 of an output sample
    int level_table[16]; // output level by attenuation, 2 dB apart; 15 is silence
    sn76496_state state;
};

extern sn76496_record sn76496_chip;

int sn76496_init(int clock, int rate);
void sn76496_update(s16 *out, int count, int stereo);
