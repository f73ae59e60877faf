// The SN76496 PSG.

#include "core/sound/sn76496.h"

#include <algorithm>

#include "core/sound/sound.h"

sn76496_record sn76496_chip;
void *sn76496_state_block = &sn76496_chip.state;

constexpr s32 SAMPLE = 0x10000;      // one output sample in PSG time units
constexpr s32 OUTPUT_LIMIT = 0x47ff; // the sum of the four channels is capped here
constexpr s32 LONGEST_TIME = 1 << 27; // above any period or count the chip makes

// Half-wave length of tone channel c; a period value of 0 behaves like 1.
static s32 tone_period(int c)
{
    const sn76496_state &s = sn76496_chip.state;
    s32 p = s32(u32(s.regs[2 * c] & 0x3ff) * sn76496_chip.step);
    return p ? p : s32(sn76496_chip.step);
}

// Shift length of the noise channel: clock/512, /1024, /2048, or tone 2's
// full wave.
static s32 noise_period(void)
{
    int n = sn76496_chip.state.regs[6] & 3;
    return n == 3 ? 2 * tone_period(2) : s32(sn76496_chip.step << (5 + n));
}

int sn76496_init(int clock, int rate)
{
    sn76496_record &chip = sn76496_chip;
    sn76496_state &s = chip.state;
    sn76496_state_block = &s;
    chip.rate = rate;
    chip.step = u32(rate * 1048576.0 / clock);

    for (int r = 0; r < 8; r++) s.regs[r] = (r & 1) ? 15 : 0;
    s.last_reg = 0;
    for (int c = 0; c < 4; c++) {
        s.level[c] = 0;
        s.output[c] = 0;
        s.period[c] = s.count[c] = s32(chip.step);
    }
    s.output[3] = 1;
    s.noise_sr = NOISE_SR_START;
    // noise_fb keeps its value until the noise control is first written.

    double level = 6143;
    for (int i = 0; i < 15; i++) {
        chip.level_table[i] = int(level);
        level *= 0.7943282345944098; // -2 dB
    }
    chip.level_table[15] = 0;
    return 0;
}

void sn76496_write(int byte)
{
    sn76496_state &s = sn76496_chip.state;
    byte &= 0xff;
    int r;
    bool latch = byte & 0x80;
    if (latch) {
        r = (byte >> 4) & 7;
        s.last_reg = r;
        s.regs[r] = (s.regs[r] & 0x3f0) | (byte & 0x0f);
    } else {
        r = s.last_reg;
        if (r < 0 || r > 7) return; // only a restored state can hold such a value
    }
    int c = r / 2;
    switch (r) {
    case 1: case 3: case 5: case 7:
        if (!latch) s.regs[r] = (s.regs[r] & 0x3f0) | (byte & 0x0f);
        s.level[c] = sn76496_chip.level_table[byte & 0x0f];
        break;
    case 0: case 2: case 4:
        if (!latch) s.regs[r] = (s.regs[r] & 0x0f) | ((byte & 0x3f) << 4);
        s.period[c] = tone_period(c);
        if (r == 4 && (s.regs[6] & 3) == 3) s.period[3] = noise_period();
        break;
    case 6:
        if (!latch) s.regs[6] = (s.regs[6] & 0x3f0) | (byte & 0x0f);
        s.noise_fb = (s.regs[6] & 4) ? NOISE_FB_WHITE : NOISE_FB_PERIODIC;
        s.period[3] = noise_period();
        s.noise_sr = NOISE_SR_START; // every noise control write restarts the register
        s.output[3] = 1;
        break;
    }
}

// The periods follow from the registers and the current rate's step; counts,
// levels and outputs are held in the ranges the chip itself produces. This
// keeps a state block restored from a savestate (or made at another rate)
// playing at the right pitch, and every loop below bounded.
static void bring_into_range(void)
{
    sn76496_state &s = sn76496_chip.state;
    for (int c = 0; c < 3; c++) s.period[c] = tone_period(c);
    s.period[3] = noise_period();
    for (int c = 0; c < 4; c++) {
        if (s.count[c] <= 0 || s.count[c] > LONGEST_TIME) s.count[c] = s.period[c];
        s.level[c] = std::clamp(s.level[c], 0, sn76496_chip.level_table[0]);
        s.output[c] &= 1;
    }
}

// The time (0..SAMPLE) that a tone channel is high during one sample, with
// its counter and output bit stepped across the sample.
inline s32 tone_high_time(s32 &count, s32 &output, s32 period)
{
    if (count > SAMPLE) [[likely]] { // no flip in this sample
        count -= SAMPLE;
        return output ? SAMPLE : 0;
    }
    s32 acc = output ? count : 0;
    count -= SAMPLE;
    while (count <= 0) {
        count += period;
        if (count > 0) {
            output ^= 1;
            if (output) acc += period;
            break;
        }
        count += period; // a whole high half-wave passed
        acc += period;
    }
    if (output) acc -= count;
    return acc;
}

// The same for the noise channel, whose output is the shift register's bit 0
// after each shift.
inline s32 noise_high_time(s32 &count, s32 &output, s32 period, u32 &sr, u32 feedback)
{
    if (count > SAMPLE) [[likely]] { // no shift in this sample
        count -= SAMPLE;
        return output ? SAMPLE : 0;
    }
    s32 acc = 0;
    s32 left = SAMPLE;
    do {
        s32 next = std::min(left, count);
        if (output) acc += count;
        count -= next;
        if (count <= 0) {
            if (sr & 1) sr ^= feedback;
            sr >>= 1;
            output = sr & 1;
            count += period;
            if (output) acc += period;
        }
        if (output) acc -= count;
        left -= next;
    } while (left > 0);
    return acc;
}

void sn76496_update(s16 *out, int count, int stereo)
{
    sn76496_state &s = sn76496_chip.state;
    bring_into_range();

    // A silent channel is not stepped sample by sample: its counter is moved
    // past the whole block.
    const s32 block_time = count * SAMPLE;
    for (int c = 0; c < 4; c++)
        if (s.level[c] == 0 && s.count[c] <= block_time) s.count[c] += block_time;

    // Worked on in locals, so that they stay in registers.
    s32 count0 = s.count[0], count1 = s.count[1], count2 = s.count[2], count3 = s.count[3];
    s32 out0 = s.output[0], out1 = s.output[1], out2 = s.output[2], out3 = s.output[3];
    const s32 period0 = s.period[0], period1 = s.period[1], period2 = s.period[2];
    const s32 period3 = s.period[3];
    const u32 level0 = u32(s.level[0]), level1 = u32(s.level[1]), level2 = u32(s.level[2]);
    const u32 level3 = u32(s.level[3]);
    u32 sr = s.noise_sr;
    const u32 feedback = s.noise_fb;

    const int slot_step = stereo ? 2 : 1;
    for (int i = 0; i < count; i++, out += slot_step) {
        u32 sum = u32(tone_high_time(count0, out0, period0)) * level0;
        sum += u32(tone_high_time(count1, out1, period1)) * level1;
        sum += u32(tone_high_time(count2, out2, period2)) * level2;
        sum += u32(noise_high_time(count3, out3, period3, sr, feedback)) * level3;
        u32 v = std::min(sum >> 16, u32(OUTPUT_LIMIT));
        *out = s16(u16(*out) + v);
    }

    s.count[0] = count0, s.count[1] = count1, s.count[2] = count2, s.count[3] = count3;
    s.output[0] = out0, s.output[1] = out1, s.output[2] = out2, s.output[3] = out3;
    s.noise_sr = sr;
}
