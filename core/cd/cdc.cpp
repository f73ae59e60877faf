// The Sega CD's data controller: its sixteen internal registers behind the
// index and data ports, the header registers, host reads of the sector buffer
// and the DMA into PCM RAM, PRG RAM and Word RAM.

#include "core/cd/cdc.h"

#include <algorithm>
#include <cstring>

#include "core/kesu.h"

namespace {

constexpr u32 IFSTAT_BUSY = 0x08;   // active low: a transfer is busy
constexpr u32 IFSTAT_DECI = 0x20;   // active low: a decoder interrupt is pending
constexpr u32 IFSTAT_DTEI = 0x40;   // active low: an end-of-transfer interrupt is pending
constexpr u32 IFCTRL_DOUTEN = 0x02; // data output (transfers) enabled
constexpr u32 IFCTRL_DECIEN = 0x20; // decoder interrupt enabled
constexpr u32 IFCTRL_DTEIEN = 0x40; // end-of-transfer interrupt enabled
constexpr u8 MODE_EDT = 0x80;       // s68k_regs[4]: end of data transfer
constexpr u8 MODE_DSR = 0x40;       // s68k_regs[4]: data set ready
constexpr u32 DMA_LINE_BYTES = 512; // the most one scanline moves

u8 byte_of(u32 field, int n) { return u8(field >> (8 * n)); }

template <typename T> void set_byte(T &field, int n, u32 d)
{
    u32 v = u32(field);
    v = (v & ~(0xffu << (8 * n))) | (d & 0xff) << (8 * n);
    field = T(v);
}

u8 bcd(u32 x) { return x < 100 ? u8((x / 10) << 4 | x % 10) : 0x99; }

void end_transfer(mcd_state *st)
{
    st->s68k_regs[4] = u8((st->s68k_regs[4] | MODE_EDT) & ~MODE_DSR);
    st->scd.flags &= ~SCD_TRANSFER;
    st->cdc.ifstat |= IFSTAT_BUSY;
    if (st->cdc.ifctrl & IFCTRL_DTEIEN) {
        st->cdc.ifstat &= ~IFSTAT_DTEI;
        if (st->s68k_regs[0x33] & 0x20) s68k_irq_raise(5);
    }
}

// Copies bytes from src into a destination of `size` bytes (a power of
// two) from byte offset `at` on, wrapping at its end as its address counter
// does; words = the bytes go in pairs into host-order 16-bit words.
void copy_wrapping(u8 *dst, u32 size, u32 at, const u8 *src, u32 bytes, bool words)
{
    at &= size - 1;
    while (bytes) {
        const u32 n = std::min(bytes, size - at);
        if (words) copy_be_words(reinterpret_cast<u16 *>(dst + at), src, int(n / 2));
        else std::memcpy(dst + at, src, n);
        src += n;
        bytes -= n;
        at = 0;
    }
}

}  // namespace

u32 cdc_reg_read(void)
{
    mcd_state *st = mcd();
    if (!st) return 0;
    mcd_cdc &c = st->cdc;
    const int index = st->s68k_regs[5] & 15;
    int next = index + 1;
    u32 v = 0;
    switch (index) {
    case 0: v = c.comin & 0xff; break;
    case 1:
        v = c.ifstat & 0xff;
        c.read_flags |= 0x2;
        break;
    case 2:
    case 3: v = byte_of(u32(c.dbc), index - 2); break;
    case 4:
    case 5:
    case 6:
    case 7:
        v = byte_of(c.head, index - 4);
        c.read_flags |= 0x10u << (index - 4);
        break;
    case 8:
    case 9:
        v = byte_of(c.pt, index - 8);
        c.read_flags |= 0x100u << (index - 8);
        break;
    case 10:
    case 11: v = byte_of(c.wa, index - 10); break;
    case 12:
    case 13:
    case 14:
        v = byte_of(c.stat, index - 12);
        c.read_flags |= 0x1000u << (index - 12);
        break;
    default: // 15: STAT3, whose read clears the decoder interrupt
        v = byte_of(c.stat, 3);
        c.ifstat |= IFSTAT_DECI;
        if ((c.ctrl & 0x80) && (c.ifctrl & IFCTRL_DECIEN) && (c.read_flags & 0x73f2) == 0x73f2) set_byte(c.stat, 3, 0x80);
        next = 15;
        break;
    }
    st->s68k_regs[5] = u8(next);
    return v;
}

void cdc_reg_write(u32 d)
{
    mcd_state *st = mcd();
    if (!st) return;
    mcd_cdc &c = st->cdc;
    d &= 0xff;
    const int index = st->s68k_regs[5] & 15;
    int next = index + 1;
    switch (index) {
    case 0: c.sbout = d; break;
    case 1:
        c.ifctrl = d;
        if (!(d & IFCTRL_DOUTEN)) {
            c.dbc = 0;
            st->scd.flags &= ~SCD_TRANSFER;
            c.ifstat |= IFSTAT_BUSY;
        }
        break;
    case 2:
    case 3: set_byte(c.dbc, index - 2, d); break;
    case 4:
    case 5: set_byte(c.dac, index - 4, d); break;
    case 6: // DTRG
        if (c.ifctrl & IFCTRL_DOUTEN) {
            c.ifstat &= ~IFSTAT_BUSY;
            st->scd.flags |= SCD_TRANSFER;
            st->s68k_regs[4] &= u8(~MODE_EDT);
        }
        next = index;
        break;
    case 7: // DTACK
        c.ifstat |= IFSTAT_DTEI;
        next = index;
        break;
    case 8:
    case 9: set_byte(c.wa, index - 8, d); break;
    case 10:
    case 11: set_byte(c.ctrl, index - 10, d); break;
    case 12:
    case 13: set_byte(c.pt, index - 12, d); break;
    case 14:
        set_byte(c.ctrl, 2, d);
        next = index;
        break;
    default: // 15: RESET
        cdc_reset();
        next = index;
        break;
    }
    st->s68k_regs[5] = u8(next);
}

u32 cdc_host_data_read(int sub)
{
    mcd_state *st = mcd();
    if (!st) return 0;
    mcd_cdc &c = st->cdc;
    if (!(st->scd.flags & SCD_TRANSFER) || (st->s68k_regs[4] & 7) != (sub ? 3 : 2)) return 0;
    c.dbc -= 2;
    if (c.dbc <= 0) {
        c.dbc = 0;
        end_transfer(st);
    }
    // The counter wraps at 16 bits as the DMA's does, so a long transfer
    // stays inside the buffer.
    const u32 at = c.dac & 0xffff;
    const u32 w = u32(c.buffer[at]) << 8 | c.buffer[at + 1];
    c.dac = (at + 2) & 0xffff;
    return w;
}

void cdc_dma_step(int dd)
{
    mcd_state *st = mcd();
    if (!st || (dd != 4 && dd != 5 && dd != 7)) return;
    mcd_cdc &c = st->cdc;
    const s32 len = c.dbc;
    u32 bytes;
    if (len > s32(DMA_LINE_BYTES)) {
        bytes = DMA_LINE_BYTES;
    } else {
        // The rest of the transfer, in whole words, ends it.
        bytes = std::min<u32>(u32(std::max(len, 0) + 2) & ~1u, DMA_LINE_BYTES);
        end_transfer(st);
    }
    const u32 dac = c.dac & 0xffff;
    const u8 *src = c.buffer + dac;
    u32 a = u32(st->s68k_regs[0x0a]) << 8 | st->s68k_regs[0x0b];
    // Each destination's address counter wraps inside it; none is written
    // past its end.
    switch (dd) {
    case 4: // PCM RAM: the 4 KB window of the chip's bank, plain bytes
        copy_wrapping(st->pcm_ram + (st->pcm.bank & 15) * 0x1000, 0x1000, (a & 0x3ff) * 4, src, bytes, false);
        break;
    case 5: // PRG RAM
        copy_wrapping(st->prg_ram, MCD_PRG_RAM_SIZE, a * 8, src, bytes, true);
        break;
    default: // 7: Word RAM, the 2M layout or the sub CPU's 1M bank
        if (mcd_word_ram_1m(*st)) {
            const int bank = (st->s68k_regs[3] & 1) ^ 1;
            copy_wrapping(mcd_word_ram1M(st, bank), 0x20000, (a & 0x3fff) * 8, src, bytes, true);
        } else {
            copy_wrapping(st->word_ram2M, MCD_WORD_RAM_SIZE, (a & 0x7fff) * 8, src, bytes, true);
        }
        break;
    }
    c.dac = (dac + bytes) & 0xffff;
    if (st->scd.flags & SCD_TRANSFER) c.dbc -= s32(bytes);
    else c.dbc = 0;
    a += dd == 4 ? bytes / 4 : bytes / 8;
    st->s68k_regs[0x0a] = u8(a >> 8);
    st->s68k_regs[0x0b] = u8(a);
}

void cdc_reset(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    mcd_cdc &c = st->cdc;
    std::memset(c.buffer, 0, sizeof c.buffer);
    c.comin = 0;
    c.dbc = 0;
    c.dac = 0;
    c.pt = 0;
    c.head = 0x01000000; // HEAD3 = 1
    c.ifstat = 0xff;
    c.wa = 2 * 2352;
    c.stat = 0x80;
    c.sbout = 0;
    c.ifctrl = 0;
    c.ctrl = 0;
    c.read_flags = 0;
    st->scd.flags &= ~SCD_TRANSFER;
}

void cdc_header_update(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    if (st->cdc.ctrl & 0x100) {
        st->cdc.head = 0;
        return;
    }
    u8 msf[3];
    cdd_lba_to_msf(st->scd.lba, msf);
    st->cdc.head = u32(bcd(msf[0])) | u32(bcd(msf[1])) << 8 | u32(bcd(msf[2])) << 16 | 1u << 24;
}
