// The YM2612 as the CPUs see it: ports, mode registers, the slot and channel
// registers decoded at write time, timers, reset and the register replay.

#include "core/sound/ym2612.h"

#include <cstring>

#include "core/sound/sound.h"

// Turns CPU port writes into state that the synthesis reads directly. ym2612_write latches an
// address, stores each accepted data byte in the raw register block, then decodes it into chip,
// channel and slot fields. Changes of pitch or key scaling set slot 0's phase_step to -1, and
// ym2612_update recomputes the whole channel before it renders. ym2612_reset needs the clock and
// rate already set, since its tables are scaled by them. A restore replays the raw block through
// the same ports to rebuild the decoded fields.
ym2612_register_block ym2612_regs;
ym2612_state ym2612_chip;
ym2612_channel ym2612_channels[6];
u32 lfo_state;
u32 ym2612_dac_enable;
s32 ym2612_dac_value;

namespace {

constexpr u8 am_shift_table[4] = {8, 3, 1, 0};

constexpr u8 detune_bytes[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
     2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,
     5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7,
     8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Chip samples per LFO step, by LFO frequency.
constexpr u32 lfo_period_table[8] = {108, 77, 71, 67, 62, 44, 8, 5};

constexpr u32 sustain_level_of(int value) { return value == 15 ? 992 : 32 * value; }

// Envelope increments per step, eight steps to a row.
constexpr u8 eg_increments[19][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
    {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 4, 2, 2, 2, 4},
    {2, 4, 2, 4, 2, 4, 2, 4}, {2, 4, 4, 4, 2, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4}, {4, 4, 4, 8, 4, 4, 4, 8},
    {4, 8, 4, 8, 4, 8, 4, 8}, {4, 8, 8, 8, 4, 8, 8, 8},
    {8, 8, 8, 8, 8, 8, 8, 8}, {16, 16, 16, 16, 16, 16, 16, 16},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// An increment as its 3-bit code: code k adds (1 << k) >> 1.
constexpr u32 increment_code(int inc)
{
    // Needs 0 or a power of two: 8 has three trailing zeros, so its code is 4, and (1 << 4) >> 1
    // gives 8 back. The largest increment, 16, is code 5 and still fits three bits.
    return inc == 0 ? 0 : u32(std::countr_zero(unsigned(inc))) + 1;
}

constexpr u32 packed_row(int row)
{
    u32 w = 0;
    for (int s = 0; s < 8; s++) w |= increment_code(eg_increments[row][s]) << (3 * s);
    return w;
}

// Indexed by rate plus key-scale offset: at most 94 + 31 = 125, so 128 entries cover every sum.
struct eg_rate_tables {
    u8 shift[128];
    u8 row[128];
};

constexpr eg_rate_tables make_eg_rate_tables()
{
    eg_rate_tables t{};
    for (int r = 0; r < 128; r++) {
        if (r < 32) {
            // A rate register of 0 stays here even with the largest offset, 31, and row 18 never
            // moves the envelope.
            t.shift[r] = 0, t.row[r] = 18;
        } else if (r < 80) {
            // Every four rates halve the wait between steps: 45 gives shift 11 - 13 / 4 = 8 and
            // row 1, 79 gives shift 0.
            t.shift[r] = u8(11 - (r - 32) / 4), t.row[r] = u8(r & 3);
        } else if (r < 92) {
            t.shift[r] = 0, t.row[r] = u8(4 + (r - 80));
        } else {
            t.shift[r] = 0, t.row[r] = 16;
        }
    }
    return t;
}

constexpr eg_rate_tables eg_rates = make_eg_rate_tables();
constexpr int INSTANT_ATTACK_RATE = 94;
constexpr int INSTANT_ATTACK_ROW = 17;

int write_mode_reg(int reg, int value);

} // namespace

u32 eg_step_word(int rate, bool attack)
{
    // Increments of 16 make the attack step add ~attenuation in full, reaching -1, which clamps to
    // 0: the attack ends in one step.
    if (attack && rate >= INSTANT_ATTACK_RATE) return packed_row(INSTANT_ATTACK_ROW);
    return packed_row(eg_rates.row[rate]) | u32(eg_rates.shift[rate]) << 24;
}

int ym2612_write(int port, int value)
{
    ym2612_state &chip = ym2612_chip;
    value &= 0xff;
    switch (port & 3) {
    case 0:
    case 2:
        chip.address = u8(value);
        // One address byte serves both parts, so the latch records which part it was meant for,
        // and data arriving at the other part's port is dropped.
        ym2612_regs.latch = (port & 3) >> 1;
        return 0;
    case 1:
        if (ym2612_regs.latch != 0) return 0;
        ym2612_regs.regs[chip.address] = u8(value);
        if ((chip.address & 0xf0) == 0x20) return write_mode_reg(chip.address, value);
        return ym2612_write_slot_reg(chip.address, value);
    default:
        if (ym2612_regs.latch != 1) return 0;
        ym2612_regs.regs[0x100 | chip.address] = u8(value);
        return ym2612_write_slot_reg(0x100 | chip.address, value);
    }
}

u8 ym2612_read_status(void) { return ym2612_chip.status; }

u8 *ym2612_get_regs(void) { return reinterpret_cast<u8 *>(&ym2612_regs); }

namespace {

void set_timer_a(u32 a)
{
    ym2612_state &chip = ym2612_chip;
    // Rewriting the same value must not restart a running count.
    if (a == chip.timer_a) return;
    chip.timer_a = a;
    chip.timer_a_period = timer_a_period_of(a);
    chip.timer_a_count = 0;
}

void key_on_off(int value)
{
    int c = value & 3;
    // Low bits of 3 name no channel. A value of 0xf5 has low bits 1 and bit 2 set, so it keys all
    // four operators of channel index 4.
    if (c == 3) return;
    if (value & 4) c += 3;
    ym2612_channel &ch = ym2612_channels[c];
    // Bits 4-7 address operators 1-4.
    constexpr int slot_of_bit[4] = {OP1, OP2, OP3, OP4};
    for (int b = 0; b < 4; b++) {
        ym2612_slot &s = ch.slot[slot_of_bit[b]];
        if (value & (0x10 << b)) {
            // Only the change from off to on restarts the phase and the attack; a repeated key-on
            // leaves a playing slot alone.
            if (!s.keyed) {
                s.keyed = 1;
                s.eg_state = EG_ATTACK; // from the current attenuation
                s.phase = 0;
                // ym2612_update skips channels without a bit here. Key-off leaves the bit set so
                // that the release is rendered; the renderer clears it once all four envelopes are
                // off.
                ym2612_chip.keyed_slots |= 1u << (4 * c + slot_of_bit[b]);
            }
        } else if (s.keyed) {
            s.keyed = 0;
            // The phases are numbered so that attack, decay and sustain lie above release; a slot
            // already off stays off.
            if (s.eg_state > EG_RELEASE) s.eg_state = EG_RELEASE;
        }
    }
}

int write_mode_reg(int reg, int value)
{
    ym2612_state &chip = ym2612_chip;
    switch (reg) {
    case 0x22:
        chip.lfo_step = (value & 8) ? chip.lfo_step_table[value & 7] : 0;
        return 1;
    case 0x24:
        set_timer_a((chip.timer_a & 3) | u32(value) << 2);
        return 0;
    case 0x25:
        set_timer_a((chip.timer_a & 0x3fc) | u32(value & 3));
        return 0;
    case 0x26:
        if (u32(value) != chip.timer_b) {
            chip.timer_b = u32(value);
            chip.timer_b_period = timer_b_period_of(chip.timer_b);
            chip.timer_b_count = 0;
        }
        return 0;
    case 0x27:
        chip.mode = u8(value);
        if (value & 0x20) chip.status &= ~2;
        if (value & 0x10) chip.status &= ~1;
        return 0;
    case 0x28:
        key_on_off(value);
        return (value & 3) == 3 ? 0 : 1;
    case 0x2a:
        ym2612_dac_value = (value - 128) * 64;
        return 0;
    case 0x2b:
        ym2612_dac_enable = u32(value) & 0x80;
        return 0;
    default:
        return 1;
    }
}

// Decodes a rate register value: 0 stays 0, else 32 + 2 x value.
u8 rate_of(int value) { return (value & 0x1f) ? u8(32 + 2 * (value & 0x1f)) : 0; }

void set_channel_frequency(u32 &freq_step, u8 &key_code, u32 *block_freq, u8 hi_latch, int low)
{
    // With latch 0x22 and low byte 0x69, f is 617 and b is 4; the key code is 4 << 2 | 0 = 16 and
    // the step is freq_table[1234] >> 3. The table is for block 7 and has two entries per
    // frequency unit, hence 2 * f.
    u32 f = u32(hi_latch & 7) << 8 | u32(low);
    u32 b = hi_latch >> 3;
    key_code = u8(b << 2 | key_code_table[f >> 7]);
    freq_step = freq_table[2 * f] >> (7 - b);
    if (block_freq) *block_freq = b << 11 | f;
}

} // namespace

int ym2612_write_slot_reg(int reg, int value)
{
    ym2612_state &chip = ym2612_chip;
    int c = reg & 3;
    if (c == 3) return 0;
    bool part2 = reg & 0x100;
    if (part2) c += 3;
    ym2612_channel &ch = ym2612_channels[c];
    // For 0x30-0x8f, bits 2-3 are the slot index in register order, so 0x38 is index 2, operator
    // 2. In the 0xa0 and 0xb0 groups the same bits choose the function instead.
    ym2612_slot &s = ch.slot[(reg >> 2) & 3];

    switch (reg & 0xf0) {
    case 0x30:
        // Doubled so that 0 can mean one half: slot_phase_step halves the product, so 3 is stored
        // as 6 and multiplies by 3.
        s.multiple = (value & 15) ? 2 * u32(value & 15) : 1;
        s.detune = chip.detune_table[(value >> 4) & 7];
        // ym2612_update looks at slot 0 alone, so the mark goes there whichever slot changed.
        ch.slot[0].phase_step = -1;
        return 1;
    case 0x40:
        s.total_level = u16((value & 0x7f) << 3);
        return 1;
    case 0x50: {
        s.attack_rate = rate_of(value);
        u8 k = u8(3 - (value >> 6));
        if (k != s.ks_shift) {
            s.ks_shift = k;
            ch.slot[0].phase_step = -1; // the refresh settles the new offset
        }
        s.ar_steps = eg_step_word(s.attack_rate + s.ks_offset, true);
        return 1;
    }
    case 0x60:
        s.decay_rate = rate_of(value);
        s.dr_steps = eg_step_word(s.decay_rate + s.ks_offset, false);
        if (value & 0x80) ch.am_enable |= u8(1 << ((reg >> 2) & 3));
        else ch.am_enable &= u8(~(1 << ((reg >> 2) & 3)));
        return 1;
    case 0x70:
        s.sustain_rate = rate_of(value);
        s.sr_steps = eg_step_word(s.sustain_rate + s.ks_offset, false);
        return 1;
    case 0x80:
        // Never below 34, so even a register value of 0 lets the attenuation rise until the slot
        // is off.
        s.release_rate = u8(34 + 4 * (value & 15));
        s.rr_steps = eg_step_word(s.release_rate + s.ks_offset, false);
        s.sustain_level = sustain_level_of(value >> 4);
        return 1;
    case 0x90:
        return 0; // SSG-EG is not emulated
    case 0xa0:
        switch (reg & 0x0c) {
        case 0x0:
            set_channel_frequency(ch.freq_step, ch.key_code, &ch.block_freq,
                                  chip.freq_hi_latch, value);
            ch.slot[0].phase_step = -1;
            return 1;
        case 0x4:
            chip.freq_hi_latch = u8(value & 0x3f);
            return 0;
        case 0x8:
            if (part2) return 1;
            set_channel_frequency(chip.ch3_freq_step[c], chip.ch3_key_code[c], nullptr,
                                  chip.ch3_freq_hi_latch, value);
            // All three extra frequencies belong to channel index 2, whatever c is.
            ym2612_channels[2].slot[0].phase_step = -1;
            return 1;
        default:
            if (!part2) chip.ch3_freq_hi_latch = u8(value & 0x3f);
            return 0;
        }
    case 0xb0:
        switch (reg & 0x0c) {
        case 0x0: {
            ch.algorithm = u8(value & 7);
            int f = (value >> 3) & 7;
            ch.feedback_shift = f ? u8(f + 6) : 0;
            return 1;
        }
        case 0x4:
            ch.pm_depth = u32(value & 7) << 5;
            ch.am_shift = am_shift_table[(value >> 4) & 3];
            chip.pan_bits = (chip.pan_bits & ~(3u << (2 * c))) | u32(value >> 6) << (2 * c);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

void ym2612_reset_channels(ym2612_channel *channels)
{
    ym2612_state &chip = ym2612_chip;
    chip.mode = 0;
    chip.timer_a = 0;
    chip.timer_b = 0;
    // The periods always follow A and B, so that a timer never runs with a
    // period of 0 (the counters keep their values).
    chip.timer_a_period = timer_a_period_of(0);
    chip.timer_b_period = timer_b_period_of(0);
    for (int c = 0; c < 6; c++) {
        for (ym2612_slot &s : channels[c].slot) {
            s.eg_state = EG_OFF;
            s.attenuation = 1023;
        }
        channels[c].freq_step = 0;
    }
    chip.keyed_slots = 0;
}

void ym2612_reset(void)
{
    ym2612_state &chip = ym2612_chip;
    std::memset(ym2612_regs.regs, 0, sizeof ym2612_regs.regs);

    // At 7670442 Hz and 22050 Hz this is about 2.416 chip samples per output sample; a rate of 0
    // gives 0 instead of a division by zero.
    chip.freq_base = chip.rate ? chip.clock / (chip.rate * 144.0) : 0.0;
    chip.eg_timer_step = u32(chip.freq_base * 65536);
    for (int d = 0; d < 4; d++)
        for (int k = 0; k < 32; k++) {
            chip.detune_table[d][k] = int(detune_bytes[d][k] * 64.0 * chip.freq_base);
            chip.detune_table[d + 4][k] = -chip.detune_table[d][k];
        }
    for (int i = 0; i < 4096; i++) freq_table[i] = u32(i * 2048.0 * chip.freq_base);
    for (int i = 0; i < 8; i++)
        chip.lfo_step_table[i] = u32(33554432.0 / lfo_period_table[i] * chip.freq_base);

    ym2612_regs.regs[0x27] = 0x30;
    chip.mode = 0x30;
    chip.eg_timer = chip.eg_counter = 0;
    chip.status = 0;
    ym2612_reset_channels(ym2612_channels);

    for (int part = 0; part < 0x200; part += 0x100) {
        for (int r = 0xb6; r >= 0xb4; r--) {
            ym2612_write_slot_reg(part | r, 0xc0); // both outputs on
            ym2612_regs.regs[part | r] = 0xc0;
        }
        // Going down, the latches at 0xa4-0xa6 are cleared before the low bytes that use them. The
        // 0x30 writes also give each slot its detune row, which the refresh dereferences.
        for (int r = 0xb2; r >= 0x30; r--) ym2612_write_slot_reg(part | r, 0);
    }
    ym2612_regs.latch = 0;
    ym2612_dac_enable = 0;
}

void ym2612_restore_regs(void)
{
    // The replay's address writes change the latch, so it is saved here and put back at the end.
    u32 latch = ym2612_regs.latch;
    ym2612_reset_channels(ym2612_channels);
    for (int part = 0; part < 2; part++) {
        const int address_port = 2 * part, data_port = 2 * part + 1;
        auto replay = [&](int a) {
            ym2612_write(address_port, a);
            ym2612_write(data_port, ym2612_regs.regs[part << 8 | a]);
        };
        for (int a = 0; a < 0x100; a++) {
            // A frequency's high byte and block go through a latch that its
            // low byte uses: write the latch first.
            bool freq_low = (a >= 0xa0 && a <= 0xa2) || (a >= 0xa8 && a <= 0xaa);
            bool freq_high = (a >= 0xa4 && a <= 0xa6) || (a >= 0xac && a <= 0xae);
            // Skipped in its own turn, since it is sent with its low byte: at 0xa1 the pair goes
            // 0xa5, then 0xa1.
            if (freq_high) continue;
            if (freq_low) replay(a + 4);
            replay(a);
        }
    }
    ym2612_regs.latch = latch;
}
