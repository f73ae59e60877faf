#pragma once
// The 68000's region 0xa00000-0xa7ffff: the window onto the Z80 side (Z80
// RAM, YM2612, bank register, PSG), the version register and the I/O ports
// with their pads, and the Z80 bus-request and reset registers.

#include "core/kesu.h"
#include "core/m68k/m68k.h"

// The current 68000 cycle within the frame while the main 68000 runs (in
// Sega CD mode with KOPT_MCD_SYNC the done counter, which the interleave
// keeps current); between runs, the cycle the last run ended at.
inline s32 cpu_cycles_now(void)
{
    if ((KesuHwFlags & KHW_MCD) && (KesuOptions & KOPT_MCD_SYNC)) return cpu_cycles_done;
    return cpu_cycles_aim - m68k_main.cycles_left;
}

// Z80 T-states for c 68000 cycles, the 15/32 clock ratio as
// (c >> 1) - (c >> 5) with arithmetic (flooring) shifts, also for c < 0.
inline s32 z80_cycles_for(s32 c)
{
    auto floor_shift = [](s32 x, int k) { return x >= 0 ? x >> k : -((-(x + 1) >> k) + 1); };
    return floor_shift(c, 1) - floor_shift(c, 5);
}

u32 mem_io_read8(u32 a);
u32 mem_io_read16(u32 a);
u32 mem_io_read32(u32 a);
u32 io_area_read16(u32 a);
void io_area_write16(u32 a, u32 v);
// The word writes that the cartridge and Sega CD maps share (Z80 bus request
// and reset, I/O ports, Z80 RAM, PSG, YM2612, Z80 bank register); false when
// a lies in none of them.
bool io_bus_write16(u32 a, u32 v);
void io_port_write(u32 a, u32 v);

u32 z80_ram_read_68k(u32 a);
u32 z80_bus_read(void);
void z80_busreq_write(u32 v);
// Shifts bit 0 of v into bit 8 of the Z80 bank register (from either CPU).
void z80_bank_write(u32 v);
