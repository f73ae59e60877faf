// The Z80's 64 KB address space: 8 KB of RAM mirrored once, the YM2612, the
// bank register, the PSG and a 32 KB window onto the 68000's bus.

#include "core/cd/mcd.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/sound/sound.h"

void z80_bank_write(u32 v)
{
    Kesu.m.z80_bank = u16(((Kesu.m.z80_bank >> 1) & 0xff) | (v & 1) << 8);
}

// 68000 address of Z80 address a inside the bank window.
static u32 z80_window_address(u32 a)
{
    return u32(Kesu.m.z80_bank & 0x1ff) << 15 | (a & 0x7fff);
}

u32 z80_mem_read(u32 a)
{
    a &= 0xffff;
    if (a >= 0x4000 && a < 0x6000) return (KesuOptions & KOPT_EMU_FM) ? ym2612_read_status() : 0;
    if (a >= 0x8000) {
        const u32 address = z80_window_address(a);
        return ((KesuHwFlags & KHW_MCD) ? mcd_read8(address) : mem_read8(address)) & 0xff;
    }
    if (a < 0x4000) return Kesu.zram[a & 0x1fff];
    return 0; // bank register and PSG read as 0
}

void z80_mem_write(u32 a, u8 v)
{
    a &= 0xffff;
    if (a >= 0x4000 && a < 0x6000) {
        if (KesuOptions & KOPT_EMU_FM) sound_split_flags |= u32(ym2612_write(a & 3, v)) & 1;
    } else if ((a & 0xfff9) == 0x7f11) {
        if (KesuOptions & KOPT_EMU_PSG) sn76496_write(v);
    } else if (a >= 0x6000 && a < 0x6100) {
        z80_bank_write(v);
    } else if (a >= 0x8000) {
        const u32 address = z80_window_address(a);
        if (KesuHwFlags & KHW_MCD) mcd_write8(address, v);
        else mem_write8(address, v);
    } else if (a < 0x4000) {
        Kesu.zram[a & 0x1fff] = v;
    }
}
