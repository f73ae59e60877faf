// The Sega CD's PCM chip: eight channels playing 8-bit sign-magnitude
// samples from the 64 KB sample RAM, each at its own step, with an envelope
// level and a left/right pan, looping to their loop address at the byte 0xff.
// The sound driver has it add each render call's samples into the 32-bit
// mix buffer.
//
// A record restored from a savestate may hold any values: the addressed
// channel and the positions are masked where they are used, as the chip's
// own register writes and position step keep them.

#include "core/cd/pcm.h"

#include "core/frontend.h"
#include "core/kesu.h"

namespace {

u32 g_rate; // the step multiplier for the output rate

constexpr u32 ADDR_MASK = 0x7ffffff; // 16.11 fixed point over the 64 KB
constexpr u8 LOOP_BYTE = 0xff;

inline s32 sample_value(u32 b) { return (b & 0x80) ? -s32(b & 0x7f) : s32(b); }

// One channel's count samples added into mix; returns the position after.
template <bool Stereo>
u32 play_channel(const mcd_pcm_channel &ch, const u8 *ram, s32 *mix, int count, u32 step)
{
    const s32 gl = (ch.env * (ch.pan & 15)) >> 6;
    const s32 gr = (ch.env * (ch.pan >> 4)) >> 6;
    const s32 g = gl > gr ? gl : gr;
    const u32 loop = u32(ch.loop_addr) << 11;
    u32 addr = ch.addr & ADDR_MASK;
    for (int i = 0; i < count; i++) {
        u32 b = ram[addr >> 11];
        if (b == LOOP_BYTE) {
            addr = loop;
            b = ram[ch.loop_addr];
            if (b == LOOP_BYTE) break; // the loop holds nothing to play
        }
        const s32 v = sample_value(b);
        if (Stereo) {
            mix[2 * i] += gl * v;
            mix[2 * i + 1] += gr * v;
        } else {
            mix[i] += g * v;
        }
        const u32 old = addr >> 11;
        addr = (addr + step) & ADDR_MASK;
        // A large step does not pass over a loop byte, also where it wraps
        // from the end of sample RAM to its start.
        const u32 crossed = ((addr >> 11) - old) & 0xffff;
        for (u32 k = 1; k < crossed; k++) {
            if (ram[(old + k) & 0xffff] == LOOP_BYTE) {
                addr = loop;
                break;
            }
        }
    }
    if (ram[addr >> 11] == LOOP_BYTE) addr = loop;
    return addr;
}

} // namespace

void pcm_write_reg(int reg, int value)
{
    mcd_state *st = mcd();
    if (!st) return;
    mcd_pcm &pcm = st->pcm;
    const u8 v = u8(value);
    if (reg >= 0 && reg <= 6) {
        mcd_pcm_channel &ch = pcm.ch[pcm.cur_ch & 7];
        switch (reg) {
        case 0: ch.env = v; break;
        case 1: ch.pan = v; break;
        case 2: ch.freq = u16((ch.freq & 0xff00) | v); break;
        case 3: ch.freq = u16((ch.freq & 0x00ff) | v << 8); break;
        case 4: ch.loop_addr = u16((ch.loop_addr & 0xff00) | v); break;
        case 5: ch.loop_addr = u16((ch.loop_addr & 0x00ff) | v << 8); break;
        default: ch.start = v; break;
        }
    } else if (reg == 7) {
        if (v & 0x40) pcm.cur_ch = v & 7;
        else pcm.bank = v & 15;
        pcm.control = v;
    } else if (reg == 8) {
        // Channels switched on now start over; those already on keep going.
        for (int c = 0; c < 8; c++)
            if (!(pcm.enabled & (1 << c))) pcm.ch[c].addr = u32(pcm.ch[c].start) << 19;
        pcm.enabled = u8(~v);
    }
}

void pcm_set_rate(int rate)
{
    const float q = float(32563.2 / rate);
    const float e = q * 16384.0f;
    g_rate = u32(e);
    if (e - float(g_rate) >= 0.5f) g_rate++;
    log_printf("%05i:%03i: g_rate: %f %08x\n\n", int(Kesu.m.frame_counter), int(Kesu.m.scanline), double(e), g_rate);
}

void pcm_update(s32 *mix, int count, int stereo)
{
    mcd_state *st = mcd();
    if (!st) return;
    mcd_pcm &pcm = st->pcm;
    for (int c = 0; c < 8; c++) {
        if (!(pcm.enabled & (1 << c))) continue;
        mcd_pcm_channel &ch = pcm.ch[c];
        const u32 step = (g_rate * ch.freq) >> 14;
        ch.addr = stereo ? play_channel<true>(ch, st->pcm_ram, mix, count, step)
                         : play_channel<false>(ch, st->pcm_ram, mix, count, step);
    }
}

int mcd_pcm_sounding(void)
{
    const mcd_state *st = mcd();
    return st && (st->pcm.control & 0x80) && st->pcm.enabled;
}

void pcm_check_restored(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    st->pcm.cur_ch &= 7;
    st->pcm.bank &= 15;
    for (mcd_pcm_channel &ch : st->pcm.ch) ch.addr &= ADDR_MASK;
}
