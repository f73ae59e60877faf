// The YM2612's sample generator: static tables, the per-call refresh of
// phase steps and envelope rates, and the per-channel render loop (LFO,
// envelopes, four operators joined by one of eight algorithms, operator 1
// feedback, panning), all in integer fixed point at the output rate.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/sound/sound.h"
#include "core/sound/ym2612.h"

u32 freq_table[4096];

namespace {

// A quarter of a 1024-step sine wave as attenuation, 256 units to a factor
// of two.
u16 sine_table[256];
// Linear amplitude of an attenuation: 13 rows of 256, each row half the one
// before.
u16 attenuation_table[13 * 256];
// Operator output by envelope output / 2 and wave position (10 bits): the
// sine and the envelope combined, so an operator is one table read. The
// quarter wave is mirrored and negated into a whole wave, and a last row of
// zeros serves every silent envelope output (ENV_SILENT or more).
constexpr int OP_ROWS = ENV_SILENT / 2;
s16 op_out_table[(OP_ROWS + 1) * 1024];
// Phase-modulation offsets by frequency bits 4-10, PM depth and PM step.
s32 pm_offset_table[128 * 8 * 32];

// PM offsets of frequency bit 10 by depth and step; bit 4 + b gets these
// >> (6 - b).
constexpr u8 pm_top_bit_steps[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},     {0, 0, 0, 0, 4, 4, 4, 4},
    {0, 0, 0, 4, 4, 4, 8, 8},     {0, 0, 4, 4, 8, 8, 12, 12},
    {0, 0, 4, 8, 8, 8, 12, 16},   {0, 0, 8, 12, 16, 16, 20, 24},
    {0, 0, 16, 24, 32, 32, 40, 48}, {0, 0, 32, 48, 64, 64, 80, 96},
};

constexpr int ATTENUATION_ENTRIES = 13 * 256;
constexpr u32 EG_TICK = 0x30000; // one envelope step every 3 chip samples

void build_static_tables(void)
{
    static bool built;
    if (built) return;
    built = true;

    for (int k = 0; k < 256; k++) {
        double s = std::sin((2 * k + 1) * M_PI / 1024);
        int t = int(8 * std::log(1 / s) / std::log(2.0) * 64);
        sine_table[k] = u16((t >> 1) + (t & 1));
    }
    for (int x = 0; x < 256; x++) {
        int t = int(std::floor(std::pow(2.0, -(x + 1) / 256.0) * 65536));
        int n = (t >> 5) + ((t >> 4) & 1);
        for (int r = 0; r < 13; r++) attenuation_table[r * 256 + x] = u16((n << 2) >> r);
    }
    for (int k = 0; k < OP_ROWS; k++)
        for (int p = 0; p < 1024; p++) {
            int q = (p & 0x100) ? (p & 0xff) ^ 0xff : p & 0xff;
            int i = sine_table[q] + 8 * k;
            int v = i < ATTENUATION_ENTRIES ? attenuation_table[i] : 0;
            op_out_table[k * 1024 + p] = s16((p & 0x200) ? -v : v);
        }
    for (int f7 = 0; f7 < 128; f7++)
        for (int depth = 0; depth < 8; depth++)
            for (int s = 0; s < 8; s++) {
                int v = 0;
                for (int b = 0; b < 7; b++)
                    if (f7 & (1 << b)) v += pm_top_bit_steps[depth][s] >> (6 - b);
                v &= 0xff;
                s32 *row = &pm_offset_table[f7 * 256 + depth * 32];
                row[s] = v;
                row[8 + (s ^ 7)] = v;
                row[16 + s] = -v;
                row[24 + (s ^ 7)] = -v;
            }
}

// The row of op_out_table for an envelope output (attenuation units).
inline u32 op_row(u32 env) { return (env < ENV_SILENT ? env >> 1 : OP_ROWS) << 10; }

// The output of an operator at wave position pos (bits 0-9 used) from its
// row.
inline s32 op_out(u32 row, u32 pos) { return op_out_table[row + (pos & 0x3ff)]; }

u32 slot_phase_step(const ym2612_slot &s, u32 freq_step, int key_code)
{
    return ((freq_step + u32(s.detune[key_code])) * s.multiple) >> 1;
}

// Phase steps, and on a change of key-scale offset the envelope step words,
// of a channel whose frequency or key scaling changed.
void refresh_channel(int c)
{
    ym2612_channel &ch = ym2612_channels[c];
    const ym2612_state &chip = ym2612_chip;
    u32 freq_step[4];
    u8 key_code[4];
    for (int k = 0; k < 4; k++) freq_step[k] = ch.freq_step, key_code[k] = ch.key_code;
    if (c == 2 && (chip.mode & 0xc0)) {
        // Channel 3 mode: operators 1, 2, 3 take the frequencies of
        // 0xa9, 0xaa, 0xa8; operator 4 keeps the channel's own.
        freq_step[OP1] = chip.ch3_freq_step[1], key_code[OP1] = chip.ch3_key_code[1];
        freq_step[OP2] = chip.ch3_freq_step[2], key_code[OP2] = chip.ch3_key_code[2];
        freq_step[OP3] = chip.ch3_freq_step[0], key_code[OP3] = chip.ch3_key_code[0];
    }
    for (int k = 0; k < 4; k++) {
        ym2612_slot &s = ch.slot[k];
        s.phase_step = s32(slot_phase_step(s, freq_step[k], key_code[k]));
        u8 ko = u8(key_code[k] >> s.ks_shift);
        if (ko != s.ks_offset) {
            s.ks_offset = ko;
            s.ar_steps = eg_step_word(s.attack_rate + ko, true);
            s.dr_steps = eg_step_word(s.decay_rate + ko, false);
            s.sr_steps = eg_step_word(s.sustain_rate + ko, false);
            s.rr_steps = eg_step_word(s.release_rate + ko, false);
        }
    }
}

// What one render call of a channel works on. The loops work on a local
// copy, so that its fields stay in registers while samples are stored.
struct render_context {
    ym2612_slot *slot;   // the channel's four slots
    u32 phase[4], step[4];
    u32 env[4];          // total level + attenuation of each slot
    u32 row[4];          // op_out_table row of env plus the LFO's AM where taken
    u32 eg_word[4];      // step word of each slot's envelope phase
    u32 eg_mask[4];      // steps when (eg_counter & mask) is 0
    u32 eg_counter, eg_timer, eg_timer_step;
    u32 lfo_counter, lfo_step; // lfo_step 0 while the LFO is off
    u32 am, pm_step;     // LFO outputs
    u32 am_shift;
    u32 am_mask[4];      // all ones for slots that take AM
    u32 op1_history;
    s32 delay_sample;
    u32 feedback_shift;
};

inline void update_levels(render_context &rc)
{
    const u32 am = rc.am >> rc.am_shift;
    for (int k = 0; k < 4; k++) rc.row[k] = op_row(rc.env[k] + (am & rc.am_mask[k]));
}

// The step word of a slot's current envelope phase and the counter mask at
// which it steps (every 2^shift envelope clocks). A slot that cannot change,
// off or sustaining at a rate without increments, is not stepped.
inline void load_eg_phase(render_context &rc, int k)
{
    const ym2612_slot &s = rc.slot[k];
    u32 w;
    switch (s.eg_state) {
    case EG_ATTACK: w = s.ar_steps; break;
    case EG_DECAY: w = s.dr_steps; break;
    case EG_SUSTAIN: w = s.sr_steps; break;
    case EG_RELEASE: w = s.rr_steps; break;
    default: w = 0; break;
    }
    const bool still = s.eg_state == EG_OFF || (s.eg_state == EG_SUSTAIN && !(w & 0xffffff));
    rc.eg_word[k] = w;
    rc.eg_mask[k] = still ? ~0u : (1u << (w >> 24)) - 1;
}

// One envelope step of slot k at envelope counter value counter.
inline void eg_step(render_context &rc, int k, u32 counter)
{
    ym2612_slot &s = rc.slot[k];
    if (s.eg_state == EG_OFF) return;
    const u32 w = rc.eg_word[k];
    const u32 code = (w >> (3 * ((counter >> (w >> 24)) & 7))) & 7;
    const s32 inc = (1 << code) >> 1;
    s32 att = s.attenuation;
    const u8 state = s.eg_state;
    switch (state) {
    case EG_ATTACK:
        att += (~att * inc) >> 4;
        if (att <= 0) att = 0, s.eg_state = EG_DECAY;
        break;
    case EG_DECAY:
        att += inc;
        if (u32(att) >= s.sustain_level) s.eg_state = EG_SUSTAIN;
        break;
    case EG_SUSTAIN:
        att += inc;
        if (att > 1023) att = 1023;
        break;
    default:
        att += inc;
        if (att >= 1023) att = 1023, s.eg_state = EG_OFF;
        break;
    }
    if (s.eg_state != state) load_eg_phase(rc, k);
    s.attenuation = s16(att);
    rc.env[k] = u32(s.total_level) + u32(att);
}

// LFO and envelope clock of one sample.
inline void advance_clocks(render_context &rc)
{
    bool changed = false;
    const u32 n = rc.lfo_counter + rc.lfo_step;
    const u32 step = n >> 25, old = rc.lfo_counter >> 25;
    if (step != old) [[unlikely]] {
        rc.am = step < 64 ? step * 2 : 126 - 2 * (step & 63); // triangle 0..126
        if ((step >> 2) != (old >> 2)) rc.pm_step = step >> 2;
        changed = true;
    }
    rc.lfo_counter = n;
    rc.eg_timer += rc.eg_timer_step;
    while (rc.eg_timer >= EG_TICK) [[unlikely]] {
        rc.eg_timer -= EG_TICK;
        rc.eg_counter++;
        for (int k : {OP1, OP2, OP3, OP4})
            if (!(rc.eg_counter & rc.eg_mask[k])) eg_step(rc, k, rc.eg_counter), changed = true;
    }
    if (changed) update_levels(rc);
}

// The channel's envelopes and LFO run, its phases stand still, it adds
// nothing (channel 6 while the DAC plays).
void render_silent(render_context &rc, int count)
{
    render_context c = rc;
    for (int i = 0; i < count; i++) advance_clocks(c);
    rc = c;
}

// Renders count samples of a channel into out (stored, not added).
template <int ALG>
void render_loop(render_context &context, s32 *out, int count)
{
    render_context rc = context;
    u32 phase1 = rc.phase[OP1], phase2 = rc.phase[OP2];
    u32 phase3 = rc.phase[OP3], phase4 = rc.phase[OP4];
    const u32 step1 = rc.step[OP1], step2 = rc.step[OP2];
    const u32 step3 = rc.step[OP3], step4 = rc.step[OP4];
    u32 history = rc.op1_history;
    s32 m = rc.delay_sample;
    const u32 fb_shift = rc.feedback_shift;

    for (int i = 0; i < count; i++) {
        advance_clocks(rc);
        const u32 row1 = rc.row[OP1], row2 = rc.row[OP2];
        const u32 row3 = rc.row[OP3], row4 = rc.row[OP4];

        // Operator 1 with its feedback, which enters at full phase
        // precision; a silent operator 1 outputs 0.
        u32 fb = 0;
        if (fb_shift) fb = u32(s32(s16(history >> 16)) + s16(history)) << fb_shift;
        history = history << 16 | u16(op_out(row1, (phase1 + fb) >> 16));
        const s32 c1 = s16(history >> 16); // the previous sample's output

        // Operator n at its phase, modulated by mod / 2.
        auto op = [](u32 row, u32 phase, s32 mod) { return op_out(row, (phase >> 16) + u32(mod >> 1)); };
        auto op2 = [&](s32 mod) { return op(row2, phase2, mod); };
        auto op3 = [&](s32 mod) { return op(row3, phase3, mod); };
        auto op4 = [&](s32 mod) { return op(row4, phase4, mod); };

        s32 sample;
        if constexpr (ALG == 0) {
            s32 c2 = op3(m);
            m = op2(c1);
            sample = op4(c2);
        } else if constexpr (ALG == 1) {
            s32 c2 = op3(m);
            m = c1 + op2(0);
            sample = op4(c2);
        } else if constexpr (ALG == 2) {
            s32 c2 = c1 + op3(m);
            m = op2(0);
            sample = op4(c2);
        } else if constexpr (ALG == 3) {
            s32 c2 = m + op3(0);
            m = op2(c1);
            sample = op4(c2);
        } else if constexpr (ALG == 4) {
            sample = op2(c1) + op4(op3(0));
        } else if constexpr (ALG == 5) {
            sample = op3(m) + op2(c1) + op4(c1);
            m = c1;
        } else if constexpr (ALG == 6) {
            sample = op3(0) + op2(c1) + op4(0);
        } else {
            sample = c1 + op3(0) + op2(0) + op4(0);
        }

        out[i] = sample;

        phase1 += step1, phase2 += step2, phase3 += step3, phase4 += step4;
    }

    rc.phase[OP1] = phase1, rc.phase[OP2] = phase2;
    rc.phase[OP3] = phase3, rc.phase[OP4] = phase4;
    rc.op1_history = history;
    rc.delay_sample = m;
    context = rc;
}

using render_loop_fn = void (*)(render_context &, s32 *, int);

constexpr render_loop_fn render_loops[8] = {
    render_loop<0>, render_loop<1>, render_loop<2>, render_loop<3>,
    render_loop<4>, render_loop<5>, render_loop<6>, render_loop<7>,
};

// Adds a channel's samples into the mix buffer, panned in stereo; returns
// whether any non-zero sample was added.
bool add_channel(s32 *buffer, const s32 *samples, int count, u32 flags)
{
    u32 any = 0;
    if (flags & RF_STEREO) {
        const s32 left = (flags & RF_LEFT) ? ~0 : 0, right = (flags & RF_RIGHT) ? ~0 : 0;
        for (int i = 0; i < count; i++) {
            buffer[2 * i] += samples[i] & left;
            buffer[2 * i + 1] += samples[i] & right;
            any |= u32(samples[i] & (left | right));
        }
    } else {
        for (int i = 0; i < count; i++) {
            buffer[i] += samples[i];
            any |= u32(samples[i]);
        }
    }
    return any != 0;
}

} // namespace

void ym2612_init(int clock, int rate)
{
    std::memset(&ym2612_regs, 0, sizeof ym2612_regs);
    std::memset(ym2612_channels, 0, sizeof ym2612_channels);
    std::memset(&ym2612_chip, 0, sizeof ym2612_chip);
    std::memset(freq_table, 0, sizeof freq_table);
    ym2612_dac_enable = 0;
    ym2612_dac_value = 0;
    lfo_state = 0;
    build_static_tables();
    ym2612_chip.clock = clock;
    ym2612_chip.rate = rate;
    ym2612_reset();
}

int ym2612_render_channel(s32 *buffer, int count, int channel, u32 flags)
{
    ym2612_state &chip = ym2612_chip;
    ym2612_channel &ch = ym2612_channels[channel];

    render_context rc;
    rc.slot = ch.slot;
    const bool lfo_on = chip.lfo_step != 0;
    rc.lfo_counter = chip.lfo_counter;
    rc.lfo_step = chip.lfo_step;
    u32 lfo = lfo_on ? lfo_state : 0;
    rc.am = (lfo >> 8) & 0xff;
    rc.pm_step = lfo & 0xff;
    bool am_on = lfo_on && ch.am_shift != 8;
    rc.am_shift = am_on ? ch.am_shift : 0;
    for (int k = 0; k < 4; k++) rc.am_mask[k] = am_on && (ch.am_enable >> k & 1) ? ~0u : 0;
    rc.feedback_shift = ch.feedback_shift;
    rc.eg_counter = chip.eg_counter;
    rc.eg_timer = chip.eg_timer;
    rc.eg_timer_step = chip.eg_timer_step;
    for (int k = 0; k < 4; k++) {
        rc.phase[k] = ch.slot[k].phase;
        rc.step[k] = u32(ch.slot[k].phase_step);
        rc.env[k] = u32(ch.slot[k].total_level) + u32(ch.slot[k].attenuation);
        load_eg_phase(rc, k);
    }
    update_levels(rc);
    rc.op1_history = ch.op1_history;
    rc.delay_sample = ch.delay_sample;

    // Phase modulation is taken once per call from the LFO's PM step.
    if (ch.pm_depth) {
        s32 o = pm_offset_table[((ch.block_freq >> 4) & 0x7f) * 256 + ch.pm_depth + rc.pm_step];
        if (o) {
            s32 bf = s32(ch.block_freq * 2) + o;
            u32 f = u32(bf) & 0xfff;
            u32 b = u32(bf >> 12) & 7;
            int kc = int(b << 2 | key_code_table[f >> 8]);
            u32 fs = freq_table[f] >> (7 - b);
            for (int k = 0; k < 4; k++) rc.step[k] = slot_phase_step(ch.slot[k], fs, kc);
        }
    }

    bool had_output = false;
    if (flags & RF_OUTPUT_OFF) {
        render_silent(rc, count);
    } else {
        // In pieces through a small buffer, then panned into the mix.
        const render_loop_fn loop = render_loops[ch.algorithm & 7];
        const int stride = (flags & RF_STEREO) ? 2 : 1;
        s32 samples[256];
        for (int done = 0; done < count; done += 256) {
            const int n = std::min(count - done, 256);
            loop(rc, samples, n);
            had_output |= add_channel(buffer + done * stride, samples, n, flags);
        }
    }

    ch.op1_history = rc.op1_history;
    ch.delay_sample = rc.delay_sample;
    bool sounding = false;
    for (const ym2612_slot &s : ch.slot) sounding |= s.eg_state != EG_OFF;
    if (sounding) {
        for (int k = 0; k < 4; k++) ch.slot[k].phase = rc.phase[k];
    } else {
        chip.keyed_slots &= ~(0xfu << (4 * channel)); // not rendered again until a key-on
    }
    // The last channel rendered carries the shared clocks forward.
    if ((chip.keyed_slots >> (4 * (channel + 1))) == 0) {
        chip.eg_counter = rc.eg_counter;
        chip.eg_timer = rc.eg_timer;
        chip.lfo_counter = rc.lfo_counter;
        lfo_state = lfo_on ? (rc.am << 8 | rc.pm_step) : 0;
    }
    return had_output;
}

int ym2612_update(s32 *buffer, int count, int stereo, int clear)
{
    ym2612_state &chip = ym2612_chip;
    if (clear) std::memset(buffer, 0, sizeof(s32) * size_t(count << stereo));
    for (int c = 0; c < 6; c++)
        if (ym2612_channels[c].slot[0].phase_step == -1) refresh_channel(c);

    int produced = 0;
    for (int c = 0; c < 6; c++) {
        if (!((chip.keyed_slots >> (4 * c)) & 0xf)) continue;
        u32 flags = (stereo ? RF_STEREO : 0);
        u32 pan = (chip.pan_bits >> (2 * c)) & 3;
        if (pan & 2) flags |= RF_LEFT;
        if (pan & 1) flags |= RF_RIGHT;
        if (c == 5 && ym2612_dac_enable) flags |= RF_OUTPUT_OFF;
        if (ym2612_render_channel(buffer, count, c, flags)) produced |= 1 << c;
    }
    return produced;
}
