#pragma once
// The YM2612 FM synthesis chip: the register interface, the timers and the
// decoded channel and slot records that the synthesis reads every sample.
// Envelopes are 10-bit attenuations (0 loudest, 1023 silent), phases 16.16
// positions in a 1024-step wave.

#include <bit>
#include <cstddef>

#include "core/types.h"

// The register block that savestates store raw: the last value written to
// every register of both parts, then the part-select latch.
struct ym2612_register_block {
    u8 regs[0x200]; // part 1 at 0x000-0x0ff, part 2 at 0x100-0x1ff
    u32 latch;      // 0 after an address write to port 0, 1 after one to port 2
};
static_assert(sizeof(ym2612_register_block) == 516);
static_assert(offsetof(ym2612_register_block, latch) == 0x200);
static_assert(std::endian::native == std::endian::little,
              "the stored latch is a little-endian word");

extern ym2612_register_block ym2612_regs;

// Envelope phases (ym2612_slot::eg_state).
constexpr u8 EG_OFF = 0;
constexpr u8 EG_RELEASE = 1;
constexpr u8 EG_SUSTAIN = 2;
constexpr u8 EG_DECAY = 3;
constexpr u8 EG_ATTACK = 4;

// An envelope output of this much attenuation or more is silent.
constexpr int ENV_SILENT = 832;

struct ym2612_slot {
    const s32 *detune;   // one row of ym2612_chip.detune_table
    u32 multiple;        // 1 for a multiple of 0, else 2 x value
    u32 phase;           // 16.16 position in the 1024-step wave
    s32 phase_step;      // -1: to be recomputed before the next render
    u32 ar_steps;        // packed envelope steps of attack, decay, sustain
    u32 dr_steps;        // and release: eight 3-bit increment codes in bits
    u32 sr_steps;        // 0-23, the rate's counter shift in bits 24-31
    u32 rr_steps;
    u32 sustain_level;
    u16 total_level;     // register value << 3
    s16 attenuation;     // the envelope, 0-1023
    u8 attack_rate;      // 0, or 32 + 2 x value
    u8 decay_rate;
    u8 sustain_rate;
    u8 release_rate;     // 34 + 4 x value
    u8 ks_shift;         // 3 - key scale
    u8 ks_offset;        // key_code >> ks_shift, the rate offset in force
    u8 keyed;
    u8 eg_state;
};

// Slot indexes in register order: operator 1, 3, 2, 4.
constexpr int OP1 = 0, OP3 = 1, OP2 = 2, OP4 = 3;

struct ym2612_channel {
    ym2612_slot slot[4];
    u32 op1_history;     // operator 1's last two outputs as s16, the older high
    s32 delay_sample;    // the algorithms' one-sample delayed modulation
    u32 pm_depth;        // PM sensitivity x 32
    u32 freq_step;       // base phase step
    u32 block_freq;      // block << 11 | 11-bit frequency
    u8 algorithm;
    u8 feedback_shift;   // 0, or feedback + 6
    u8 am_shift;         // 8 (no AM), 3, 1 or 0
    u8 key_code;         // block << 2 | key_code_table[frequency >> 7]
    u8 am_enable;        // bit k: slot index k takes AM
};

struct ym2612_state {
    int clock;           // Hz
    int rate;            // output rate, Hz
    double freq_base;    // chip samples per output sample
    u8 address;          // latched by the last write to port 0 or 2
    u8 status;           // bit 0 timer A overflowed, bit 1 timer B
    u8 mode;             // register 0x27
    u8 freq_hi_latch;    // last 0xa4-0xa6 value & 0x3f, shared by all channels
    u32 timer_a;         // 10 bits
    s32 timer_a_period;
    s32 timer_a_count;
    u32 timer_b;         // 8 bits
    s32 timer_b_period;
    s32 timer_b_count;
    s32 detune_table[8][32];
    u32 ch3_freq_step[3];    // channel 3 mode: frequencies of 0xa8-0xaa
    u8 ch3_key_code[3];
    u8 ch3_freq_hi_latch;
    u32 pan_bits;            // channel c: bit 2c+1 left, bit 2c right
    u32 eg_counter;
    u32 eg_timer;
    u32 eg_timer_step;
    u32 lfo_counter;
    u32 lfo_step;            // 0 while the LFO is off
    u32 lfo_step_table[8];
    u32 keyed_slots;         // channel c at bits 4c..4c+3, bit k for slot index k
};

extern ym2612_state ym2612_chip;
extern ym2612_channel ym2612_channels[6];
extern u32 lfo_state;        // AM value in bits 8-15, PM step in bits 0-7
extern u32 ym2612_dac_enable; // 0 or 0x80
extern s32 ym2612_dac_value;  // (register 0x2a - 128) << 6

// Phase steps by 12-bit frequency, for block 7 (rate dependent).
extern u32 freq_table[4096];

constexpr u8 key_code_table[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};

// Timer periods in scanline units of 64.
constexpr s32 timer_a_period_of(u32 a) { return s32(1024 - a) * 18; }
constexpr s32 timer_b_period_of(u32 b) { return s32(256 - b) * 288; }

int ym2612_write_slot_reg(int reg, int value);
void ym2612_reset(void);
void ym2612_reset_channels(ym2612_channel *channels);
u32 eg_step_word(int rate, bool attack);

void ym2612_init(int clock, int rate);
int ym2612_update(s32 *buffer, int count, int stereo, int clear);
// Flags of ym2612_render_channel.
constexpr u32 RF_STEREO = 0x01;
constexpr u32 RF_OUTPUT_OFF = 0x04; // envelopes and LFO run, nothing is added
constexpr u32 RF_RIGHT = 0x10;
constexpr u32 RF_LEFT = 0x20;
int ym2612_render_channel(s32 *buffer, int count, int channel, u32 flags);
