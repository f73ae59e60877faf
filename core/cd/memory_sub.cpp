// The sub 68000's memory map: PRG RAM with its write protection, Word RAM in
// its 2M and 1M layouts (the 1M dot image of 4-bit pixels and the linear
// bank), backup RAM, the PCM chip's window and the gate array as the sub CPU
// sees it; the layout conversions, the Word RAM fetch mapping of both CPUs
// and the VDP's DMA out of the 1M cell image.

#include <array>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/memory.h"
#include "core/video/vdp.h"

namespace {

bool mode_1m(void) { return mcd_word_ram_1m(mcd_record()); }
inline u8 *bank_1m(u32 bank) { return mcd_word_ram1M(&mcd_record(), int(bank & 1)); }
// The 1M bank the sub CPU sees (the main CPU has bank RET).
u8 *sub_bank(void) { return bank_1m(~mcd_record().s68k_regs[3] & 1); }

// ---------------------------------------------------------------------------
// The dot image: one 4-bit pixel per sub-CPU byte address.

// Host index in the bank of the byte holding pixel address a.
u32 dot_byte(u32 a) { return (((a - 0x80000) >> 1) & 0x1ffff) ^ 1; }

u32 dot_read8(u32 a)
{
    const u32 b = sub_bank()[dot_byte(a)];
    return (a & 1) ? b & 15 : b >> 4;
}

u32 dot_read16(u32 a)
{
    const u32 b = sub_bank()[dot_byte(a)];
    return (b >> 4) << 8 | (b & 15);
}

// Writes pixel p (0-15) into the high or low nibble of *cell by priority
// mode pm: 0 always, 1 only over a zero pixel, 2 and 3 only a non-zero one.
void dot_put(u8 *cell, bool high, u32 p, u32 pm)
{
    const int shift = high ? 4 : 0;
    const u32 now = (*cell >> shift) & 15;
    if (pm == 1 && now != 0) return;
    if (pm >= 2 && p == 0) return;
    *cell = u8((*cell & ~(15 << shift)) | p << shift);
}

u32 priority_mode(u32 mode) { return (mode >> 3) & 3; }

// ---------------------------------------------------------------------------
// Backup RAM: one byte per cell, cell (a >> 1) & 0x1fff; the cells a word or
// long reaches past the last one wrap to the first.

u8 &bram_cell(u32 i) { return mcd_record().bram[i & 0x1fff]; }
u32 bram_index(u32 a) { return (a >> 1) & 0x1fff; }

// ---------------------------------------------------------------------------
// The PCM window

u8 &pcm_window(u32 r)
{
    // The chip's bank register has 4 bits; a larger value (a hostile
    // savestate) stays inside the 64 KB of sample RAM.
    const u32 bank = mcd_record().pcm.bank & 0xf;
    return mcd_record().pcm_ram[bank * 0x1000 + ((r >> 1) & 0xfff)];
}

constexpr u32 PCM_REGS = 9;

// The play position of the channel that a addresses: integer part (a & 2
// clear) or its high byte.
u32 pcm_position(u32 a)
{
    const u32 addr = mcd_record().pcm.ch[(a >> 2) & 7].addr;
    return (a & 2) ? addr >> 19 : addr >> 11;
}

u32 pcm_read16(u32 a)
{
    const u32 r = a & 0x7fff;
    if (r >= 0x2000) return pcm_window(r);
    if (r < 0x20) return 0;
    return pcm_position(a) & 0xffff;
}

u32 pcm_read32(u32 a)
{
    const u32 r = a & 0x7fff;
    if (r >= 0x2000) return u32(pcm_window(r)) << 16 | pcm_window(r + 2);
    if (r < 0x20) return 0;
    const u32 c = (a >> 2) & 7;
    const u32 addr = mcd_record().pcm.ch[c].addr;
    if (!(a & 2)) return ((addr >> 11) & 0xff) << 16 | ((addr >> 19) & 0xff);
    return ((addr >> 19) & 0xff) << 16 | ((mcd_record().pcm.ch[(c + 1) & 7].addr >> 11) & 0xff);
}

void pcm_write(u32 a, u32 byte)
{
    const u32 r = a & 0x7fff;
    if (r >= 0x2000) pcm_window(r) = u8(byte);
    else if ((r >> 1) < PCM_REGS) pcm_write_reg(int(r >> 1), int(byte & 0xff));
}

// ---------------------------------------------------------------------------
// Gate array, sub side

u32 font_pixels(u32 k)
{
    const u8 *regs = mcd_record().s68k_regs;
    const u32 fg = regs[0x4d] >> 4, bg = regs[0x4d] & 15;
    const u32 bits = u32(regs[0x4e]) << 8 | regs[0x4f];
    u32 w = 0;
    for (u32 j = 0; j < 4; j++) w |= ((bits >> (12 - 4 * k + j)) & 1 ? fg : bg) << (4 * j);
    return w;
}

void mask_write(u32 d)
{
    u8 *regs = mcd_record().s68k_regs;
    if ((d & 0x10) && (regs[0x37] & 4) && !(regs[0x33] & 0x10)) cdd_status_export();
    regs[0x33] = u8(d);
}

void drive_control_write(u32 d)
{
    u8 *regs = mcd_record().s68k_regs;
    const u32 old = regs[0x37];
    regs[0x37] = u8(d & 7);
    if ((d & 4) && !(old & 4)) cdd_status_export();
}

void memory_mode_write(u32 d)
{
    u8 *area = mcd_record().word_ram2M;
    const u32 old = mcd_record().s68k_regs[3];
    u32 mode = (d & 0x1d) | (old & 0xc2);
    if (mode & 4) {
        if ((old ^ mode) & 5) {
            mode &= ~2u;
            mcd_wordram_remap(mode);
        }
        if (!(old & 4)) mcd_wordram_to_1m(area);
    } else if (old & 4) {
        if (!(mode & 1)) mode = (mode & ~3u) | ((old & 1) ? 2 : 1); // RET 0 written: DMNA or RET follows the old RET
        mcd_wordram_to_2m(area);
        mcd_wordram_remap(mode);
        if (mode & 1) mode &= ~2u;
    } else {
        mode |= old & 1; // the sub CPU cannot take RET back
        if (mode & 1) mode &= ~2u;
    }
    mcd_record().s68k_regs[3] = u8(mode);
}

// ---------------------------------------------------------------------------
// Readers and writers by 64 KB bank

u32 zero_read(u32) { return 0; }
void ignore_write(u32, u32) {}

u32 prg_read8(u32 a) { return mcd_record().prg_ram[(a & 0x7ffff) ^ 1]; }
u32 prg_read16(u32 a) { return mem_load16(mcd_record().prg_ram + (a & 0x7fffe)); }
bool prg_writable(u32 a) { return (a & 0x7ffff) >= u32(mcd_record().s68k_regs[2]) * 256; }
void prg_write8(u32 a, u32 d)
{
    if (prg_writable(a)) mcd_record().prg_ram[(a & 0x7ffff) ^ 1] = u8(d);
}
void prg_write16(u32 a, u32 d)
{
    if (prg_writable(a)) mem_store16(mcd_record().prg_ram + (a & 0x7fffe), d);
}

u32 word_read8(u32 a) { return mode_1m() ? dot_read8(a) : mcd_record().word_ram2M[(a & 0x3ffff) ^ 1]; }
u32 word_read16(u32 a) { return mode_1m() ? dot_read16(a) : mem_load16(mcd_record().word_ram2M + (a & 0x3fffe)); }
void word_write8(u32 a, u32 d)
{
    const u32 mode = mcd_record().s68k_regs[3];
    if (mode & 4) dot_put(&sub_bank()[dot_byte(a)], !(a & 1), d & 15, priority_mode(mode));
    else mcd_record().word_ram2M[(a & 0x3ffff) ^ 1] = u8(d);
}
void word_write16(u32 a, u32 d)
{
    const u32 mode = mcd_record().s68k_regs[3];
    if (mode & 4) mcd_dot_write16(a, d, mode);
    else mem_store16(mcd_record().word_ram2M + (a & 0x3fffe), d);
}

u32 bank_read8(u32 a) { return mode_1m() ? sub_bank()[(a & 0x1ffff) ^ 1] : 0; }
u32 bank_read16(u32 a) { return mode_1m() ? mem_load16(sub_bank() + (a & 0x1fffe)) : 0; }
void bank_write8(u32 a, u32 d)
{
    if (mode_1m()) sub_bank()[(a & 0x1ffff) ^ 1] = u8(d);
}
void bank_write16(u32 a, u32 d)
{
    if (mode_1m()) mem_store16(sub_bank() + (a & 0x1fffe), d);
}

u32 bram_read8(u32 a) { return bram_cell(bram_index(a)); }
u32 bram_read16(u32 a)
{
    const u32 i = bram_index(a);
    return bram_cell(i) | u32(bram_cell(i + 1)) << 8;
}
void bram_write8(u32 a, u32 d)
{
    bram_cell(bram_index(a)) = u8(d);
    KesuSram.changed = 1;
}
void bram_write16(u32 a, u32 d)
{
    const u32 i = bram_index(a);
    bram_cell(i) = u8(d);
    bram_cell(i + 1) = u8(d >> 8);
    KesuSram.changed = 1;
}

bool gate_array(u32 a) { return (a & 0xfe00) == 0x8000; }
bool gfx_reg(u32 r) { return r >= 0x58 && r < 0x68; }
// A long access of the PCM chip's area whose second word lies there too (at
// 0xff7ffe it is the gate array's first register).
bool pcm_long(u32 a) { return (a >> 16) == 0xff && (a & 0xfffe) < 0x7ffe; }

// Bank 0xff: the PCM chip below 0xff8000, the gate array at 0xff8000-0xff81ff.
u32 high_read8(u32 a)
{
    if (!(a & 0x8000)) {
        const u32 w = pcm_read16(a);
        return (a & 0x7fff) >= 0x2000 ? w : w & 0xff;
    }
    if (!gate_array(a)) return 0;
    const u32 r = a & 0x1ff;
    if (r >= 0x0e && r < 0x30) return s68k_poll_detect(r, mcd_record().s68k_regs[r]);
    const u32 w = gfx_reg(r) ? u32(gfx_read_reg(int(r & ~1u))) : s68k_reg_read16(r & ~1u);
    return (r & 1) ? w & 0xff : (w >> 8) & 0xff;
}
u32 high_read16(u32 a)
{
    if (!(a & 0x8000)) return pcm_read16(a);
    if (!gate_array(a)) return 0;
    const u32 r = a & 0x1fe;
    return gfx_reg(r) ? u32(gfx_read_reg(int(r))) & 0xffff : s68k_reg_read16(r);
}
void high_write8(u32 a, u32 d)
{
    if (!(a & 0x8000)) {
        pcm_write(a, d);
        return;
    }
    if (!gate_array(a)) return;
    const u32 r = a & 0x1ff;
    if (gfx_reg(r)) gfx_write_reg(int(r & ~1u), int(d | d << 8));
    else s68k_reg_write8(r, d);
}
void high_write16(u32 a, u32 d)
{
    if (!(a & 0x8000)) {
        pcm_write(a, d & 0xff);
        return;
    }
    if (!gate_array(a)) return;
    const u32 r = a & 0x1fe;
    if (gfx_reg(r)) {
        gfx_write_reg(int(r), int(d));
    } else if (r == 0x0e) { // the high byte (the main CPU's flags) is not the sub CPU's
        mcd_record().s68k_regs[0x0f] = u8(d);
    } else {
        s68k_reg_write8(r, d >> 8);
        s68k_reg_write8(r + 1, d & 0xff);
    }
}

// The 64 KB banks of the sub CPU's space: 0-7 PRG RAM, 8-0x0b Word RAM
// (2M or the dot image), 0x0c-0x0d the 1M bank, 0xfe backup RAM, 0xff the
// PCM chip and the gate array; the rest reads 0 and ignores writes.
template <class F> constexpr std::array<F, 256> make_table(F none, F prg, F word, F bank, F bram, F high)
{
    std::array<F, 256> t{};
    for (auto &h : t) h = none;
    for (int b = 0; b < 8; b++) t[b] = prg;
    for (int b = 8; b < 0x0c; b++) t[b] = word;
    t[0x0c] = t[0x0d] = bank;
    t[0xfe] = bram;
    t[0xff] = high;
    return t;
}

using read_table = std::array<m68k_read_fn, 256>;
using write_table = std::array<m68k_write_fn, 256>;

constexpr read_table make_reads(m68k_read_fn prg, m68k_read_fn word, m68k_read_fn bank, m68k_read_fn bram,
                                m68k_read_fn high)
{
    return make_table<m68k_read_fn>(zero_read, prg, word, bank, bram, high);
}

constexpr write_table make_writes(m68k_write_fn prg, m68k_write_fn word, m68k_write_fn bank, m68k_write_fn bram,
                                  m68k_write_fn high)
{
    return make_table<m68k_write_fn>(ignore_write, prg, word, bank, bram, high);
}

constexpr read_table read8_table = make_reads(prg_read8, word_read8, bank_read8, bram_read8, high_read8);
constexpr read_table read16_table = make_reads(prg_read16, word_read16, bank_read16, bram_read16, high_read16);
constexpr write_table write8_table = make_writes(prg_write8, word_write8, bank_write8, bram_write8, high_write8);
constexpr write_table write16_table =
    make_writes(prg_write16, word_write16, bank_write16, bram_write16, high_write16);

} // namespace

// ---------------------------------------------------------------------------
// Gate-array registers

u32 s68k_reg_read16(u32 r)
{
    mcd_state &s = mcd_record();
    const u8 *regs = s.s68k_regs;
    r &= 0x1fe;
    const u32 stored = u32(regs[r]) << 8 | regs[r + 1];
    switch (r) {
    case 0x00: return u32(regs[0] & 3) << 8 | 1;
    case 0x02: return s68k_poll_detect(2, u32(regs[2]) << 8 | (regs[3] & 0x1f));
    case 0x06: return u32(cdc_reg_read()) & 0xffff;
    case 0x08: return u32(cdc_host_data_read(1)) & 0xffff;
    case 0x0c: return s.m.stopwatch >> 16;
    case 0x30: return regs[0x31];
    case 0x34: return 0;
    case 0x50:
    case 0x52:
    case 0x54:
    case 0x56: return font_pixels((r - 0x50) >> 1);
    default:
        if (r >= 0x0e && r < 0x30) return s68k_poll_detect(r, stored);
        return stored;
    }
}

void s68k_reg_write8(u32 r, u32 d)
{
    mcd_state &s = mcd_record();
    u8 *regs = s.s68k_regs;
    r &= 0x1ff;
    d &= 0xff;
    switch (r) {
    case 0x02:
    case 0x36: return;
    case 0x03: memory_mode_write(d); return;
    case 0x04: regs[4] = u8((regs[4] & 0xc0) | (d & 7)); return;
    case 0x07: cdc_reg_write(d); return;
    case 0x0c:
    case 0x0d: s.m.stopwatch = 0; return;
    case 0x0e: regs[0x0f] = u8(d >> 1 | d << 7); return;
    case 0x31:
        s.m.timer = s32(d << 16);
        regs[0x31] = u8(d);
        return;
    case 0x33: mask_write(d); return;
    case 0x34: regs[0x34] = u8(d & 0x7f); return;
    case 0x37: drive_control_write(d); return;
    case 0x4b:
        regs[0x4b] = u8(d);
        cdd_command();
        return;
    default:
        if ((r >= 0x10 && r < 0x20) || (r >= 0x38 && r < 0x42)) return; // read-only
        regs[r] = u8(d);
    }
}

// ---------------------------------------------------------------------------
// The six callbacks

u32 s68k_read8(u32 a)
{
    a &= 0xffffff;
    return read8_table[a >> 16](a);
}

u32 s68k_read16(u32 a)
{
    a &= 0xfffffe;
    return read16_table[a >> 16](a);
}

u32 s68k_read32(u32 a)
{
    a &= 0xfffffe;
    const u32 bank = a >> 16;
    if (bank == 0xfe) {
        const u32 i = bram_index(a);
        return u32(bram_cell(i)) << 16 | u32(bram_cell(i + 1)) << 24 | bram_cell(i + 2) | u32(bram_cell(i + 3)) << 8;
    }
    if (pcm_long(a)) return pcm_read32(a);
    const u32 b = (a + 2) & 0xffffff;
    return read16_table[bank](a) << 16 | read16_table[b >> 16](b);
}

void s68k_write8(u32 a, u32 d)
{
    a &= 0xffffff;
    write8_table[a >> 16](a, d & 0xff);
}

void s68k_write16(u32 a, u32 d)
{
    a &= 0xfffffe;
    write16_table[a >> 16](a, d & 0xffff);
}

void s68k_write32(u32 a, u32 d)
{
    a &= 0xfffffe;
    const u32 bank = a >> 16;
    if (bank < 8) { // one protection test, made on a
        if (!prg_writable(a)) return;
        mem_store16(mcd_record().prg_ram + (a & 0x7fffe), d >> 16);
        if (a + 2 < 0x80000) mem_store16(mcd_record().prg_ram + a + 2, d & 0xffff);
        else s68k_write16(a + 2, d & 0xffff);
        return;
    }
    if (bank == 0xfe) {
        const u32 i = bram_index(a);
        bram_cell(i) = u8(d >> 16);
        bram_cell(i + 1) = u8(d >> 24);
        bram_cell(i + 2) = u8(d);
        bram_cell(i + 3) = u8(d >> 8);
        KesuSram.changed = 1;
        return;
    }
    if (pcm_long(a)) {
        const u32 r = a & 0x7fff;
        if (r >= 0x2000) {
            pcm_window(r) = u8(d >> 16);
            pcm_window(r + 2) = u8(d);
        } else { // registers only: the second byte goes to the next one
            const u32 reg = r >> 1;
            if (reg < PCM_REGS) pcm_write_reg(int(reg), int((d >> 16) & 0xff));
            if (reg + 1 < PCM_REGS) pcm_write_reg(int(reg + 1), int(d & 0xff));
        }
        return;
    }
    if (bank == 0xff && gate_array(a) && !gfx_reg(a & 0x1ff)) {
        // Four byte writes, highest first; those past the last register
        // (from 0xff81fe) are unmapped.
        const u32 r = a & 0x1ff;
        for (u32 i = 0; i < 4 && r + i < 0x200; i++) s68k_reg_write8(r + i, (d >> (24 - 8 * i)) & 0xff);
        return;
    }
    s68k_write16(a, d >> 16);
    s68k_write16((a + 2) & 0xffffff, d & 0xffff);
}

// ---------------------------------------------------------------------------
// Word RAM

void mcd_dot_write16(u32 a, u32 d, u32 mode)
{
    u8 *cell = &bank_1m(~mode & 1)[dot_byte(a)];
    const u32 pm = priority_mode(mode);
    dot_put(cell, true, (d >> 8) & 15, pm);
    dot_put(cell, false, d & 15, pm);
}

void mcd_wordram_remap(u32 mode)
{
    mcd_state *s = mcd();
    if (!s) return;
    const uintptr_t word = reinterpret_cast<uintptr_t>(s->word_ram2M);
    if (mode & 4) {
        const uintptr_t main_bank = reinterpret_cast<uintptr_t>(bank_1m(mode & 1));
        const uintptr_t sub = reinterpret_cast<uintptr_t>(bank_1m(~mode & 1));
        m68k_main.fetch_bank[0x20] = m68k_main.fetch_bank[0x21] = main_bank - 0x200000;
        m68k_sub.fetch_bank[0x0c] = m68k_sub.fetch_bank[0x0d] = sub - 0xc0000;
    } else {
        for (int b = 0x20; b < 0x24; b++) m68k_main.fetch_bank[b] = word - 0x200000;
    }
}

// In 2M, 32-bit word k of the area holds bank 0's word k in its low half
// (68000 offset 4k) and bank 1's in its high half (4k + 2).
void mcd_wordram_to_1m(u8 *area)
{
    u16 *w = reinterpret_cast<u16 *>(area);
    for (int k = 0xffff; k >= 0; k--) {
        const u16 b0 = w[2 * k], b1 = w[2 * k + 1];
        w[0x10000 + k] = b0;
        w[0x20000 + k] = b1;
    }
}

void mcd_wordram_to_2m(u8 *area)
{
    u16 *w = reinterpret_cast<u16 *>(area);
    for (int k = 0; k <= 0xffff; k++) {
        const u16 b0 = w[0x10000 + k], b1 = w[0x20000 + k];
        w[2 * k] = b0;
        w[2 * k + 1] = b1;
    }
}

int mcd_cell_addr_dma(u32 x) { return mcd_cell_addr(x); }

void mcd_vdp_dma_cell(u32 source, u32 addr, u32 count, u32 inc)
{
    mcd_state *s = mcd();
    if (!s) return;
    const u8 *bank = bank_1m(s->s68k_regs[3] & 1);
    kesu_video &vdp = Kesu.video;
    auto next_word = [&]() {
        const u32 w = mem_load16(bank + u32(mcd_cell_addr_dma(source >> 2)) * 4 + (source & 2));
        source += 2;
        return u16(w);
    };
    switch (vdp.access_type) {
    case VDP_WRITE_VRAM:
        for (u32 i = 0; i < count; i++) {
            Kesu.vram[(addr & 0xfffe) >> 1] = next_word();
            addr = (addr + inc) & 0xffff;
        }
        render_status |= DRAW_ST_VRAM_DIRTY;
        vdp.addr = u16(addr);
        break;
    case VDP_WRITE_CRAM:
    case VDP_WRITE_VSRAM: {
        u16 *dst = vdp.access_type == VDP_WRITE_CRAM ? Kesu.cram : Kesu.vsram;
        if (vdp.access_type == VDP_WRITE_CRAM) Kesu.m.palette_dirty = 1;
        u32 x = addr & 0x7f;
        for (u32 i = 0; i < count && x < 0x80; i++) {
            dst[x >> 1] = next_word();
            x += inc;
        }
        vdp.addr = u16(x | (addr & 0xff00));
        break;
    }
    default: vdp.addr = u16(addr); break;
    }
}
