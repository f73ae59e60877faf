// The I/O area: version register, pads with the 3- and 6-button protocols,
// the Z80 side seen from the 68000, and the Z80 bus-request and reset lines.

#include "core/io.h"

#include "core/sound/sound.h"
#include "core/sram.h"
#include "core/z80_glue.h"

// ---------------------------------------------------------------------------
// Pads

int io_pad_read(int port)
{
    const u32 held = KesuPads[port];
    auto released = [held](u32 button, int bit) { return (held & button) ? 0u : 1u << bit; };
    const u8 data = Kesu.io_regs[1 + port];
    // Output bits and bit 7 read back what was written; TH reads 0 as input.
    u32 value = data & (Kesu.io_regs[4 + port] | 0x80);
    const bool th = data & 0x40;
    const u8 phase = Kesu.m.pad6_phase[port];
    const bool six = (KesuOptions & KOPT_6BUTTON) && (phase == 2 || phase == 3);

    if (th) {
        if (six && phase == 3)
            value |= released(KPAD_Z, 0) | released(KPAD_Y, 1) | released(KPAD_X, 2) |
                     released(KPAD_MODE, 3);
        else
            value |= released(KPAD_UP, 0) | released(KPAD_DOWN, 1) | released(KPAD_LEFT, 2) |
                     released(KPAD_RIGHT, 3);
        value |= released(KPAD_B, 4) | released(KPAD_C, 5);
    } else {
        if (!six)
            value |= released(KPAD_UP, 0) | released(KPAD_DOWN, 1);
        else if (phase == 3)
            value |= 0x0f;
        // phase 2: bits 0-3 all 0, the 6-button pad's signature
        value |= released(KPAD_A, 4) | released(KPAD_START, 5);
    }
    return int(value);
}

void io_port_write(u32 a, u32 v)
{
    const int r = (a >> 1) & 15;
    if ((KesuOptions & KOPT_6BUTTON) && (r == 1 || r == 2)) {
        const int p = r - 1;
        Kesu.m.pad6_timeout[p] = 0;
        if (!(Kesu.io_regs[r] & 0x40) && (v & 0x40)) Kesu.m.pad6_phase[p]++;
    }
    Kesu.io_regs[r] = u8(v);
}

// The byte at 0xa10000-0xa1001f: version, pad or stored register.
static u32 io_port_read(u32 a)
{
    const int r = (a >> 1) & 15;
    if (r == 0) return Kesu.m.hw_version;
    if (r == 1 || r == 2) return u32(io_pad_read(r - 1));
    return Kesu.io_regs[r];
}

// ---------------------------------------------------------------------------
// Z80 side

u32 z80_ram_read_68k(u32 a)
{
    if (Kesu.m.z80Run & 1) return 0;
    const u16 offset = a & 0x1fff;
    if (KesuOptions & KOPT_EMU_Z80) {
        Kesu.m.z80_last_addr = offset;
        return Kesu.zram[offset];
    }
    // No Z80 runs: repeated reads of one address answer a counter so that a
    // game waiting for its sound program to answer goes on.
    if (offset != Kesu.m.z80_last_addr) {
        Kesu.m.z80_fake_count = 0;
        Kesu.m.z80_last_addr = offset;
        return Kesu.zram[offset];
    }
    const u8 c = Kesu.m.z80_fake_count;
    if ((c & 15) == 15 && !z80_fake_toggle) {
        z80_fake_toggle = 1;
        return 0;
    }
    Kesu.m.z80_fake_count = u8(c + 1);
    z80_fake_toggle = 0;
    return c;
}

u32 z80_bus_read(void)
{
    if (Kesu.m.z80Run & 1) return 0x81;
    if (Kesu.m.scanline == -1) return 0x80;
    // The bus is reported not yet granted for 19 cycles after the request.
    const s32 since = cpu_cycles_now() - z80_busreq_cycle;
    return (since >= 1 && since <= 19) ? 0x81 : 0x80;
}

void z80_busreq_write(u32 v)
{
    u8 &run = Kesu.m.z80Run;
    if (!(v & 1)) {
        if (run == 0) {
            z80_run_start_cycle = cpu_cycles_now();
            run = 1;
        } else {
            run |= 1;
        }
        return;
    }
    if (run == 0) return;
    const s32 now = cpu_cycles_now();
    z80_busreq_cycle = now;
    // Catch the Z80 up to this moment before it stops.
    s32 d;
    if (!(run & 2) || Kesu.m.scanline == -1) {
        d = now - z80_run_start_cycle;
    } else {
        const s32 left = ((KesuHwFlags & KHW_MCD) && (KesuOptions & KOPT_MCD_SYNC))
                             ? cpu_cycles_aim - cpu_cycles_done
                             : m68k_main.cycles_left;
        d = (488 - left) & 0x1ff;
    }
    if (d > 0) z80cpu_exec(&z80_cpu, z80_cycles_for(d));
    run = 0;
}

// ---------------------------------------------------------------------------
// Reads of the region

u32 io_area_read16(u32 a)
{
    if (a >= 0xa10000 && a <= 0xa1001f) {
        const u32 b = io_port_read(a);
        return b | b << 8;
    }
    if (a == 0xa11100) return z80_bus_read() << 8 | Kesu.m.rolling_counter++;
    if ((a & 0xff0000) == 0xa00000) {
        if (!(a & 0x4000)) {
            const u32 b = z80_ram_read_68k(a);
            return b | b << 8;
        }
        if ((a & 0x6000) == 0x4000) {
            if (KesuOptions & KOPT_EMU_FM) return ym2612_read_status();
            return Kesu.m.rolling_counter++ & 3;
        }
        return 0xffff;
    }
    return 0;
}

u32 mem_io_read8(u32 a)
{
    if (a >= 0xa10000 && a <= 0xa1001f) return io_port_read(a);
    if (a == 0xa11100) return z80_bus_read();
    if ((a & 0xff0000) == 0xa00000) {
        if (!(a & 0x4000)) return z80_ram_read_68k(a);
        if ((a & 0x6000) == 0x6000) return 0xff;
        if (KesuOptions & KOPT_EMU_FM) return ym2612_read_status();
        return Kesu.m.rolling_counter++;
    }
    if (a & 1) return io_area_read16(a) & 0xff;
    return (io_area_read16(a ^ 1) >> 8) & 0xff;
}

u32 mem_io_read16(u32 a)
{
    return io_area_read16(a & ~1u);
}

u32 mem_io_read32(u32 a)
{
    a &= ~1u;
    const u32 high = io_area_read16(a);
    return high << 16 | io_area_read16(a + 2);
}

// ---------------------------------------------------------------------------
// Word writes outside work RAM and the VDP

bool io_bus_write16(u32 a, u32 v)
{
    if (a == 0xa11100) {
        z80_busreq_write(v >> 8);
    } else if (a == 0xa11200) {
        if (!(v & 0x100)) z80_reset();
    } else if (a >= 0xa10000 && a <= 0xa1001f) {
        io_port_write(a, v);
    } else if ((a & 0xff4000) == 0xa00000) {
        if (!(Kesu.m.z80Run & 1)) Kesu.zram[a & 0x1fff] = u8(v >> 8);
    } else if ((a & 0xe700f8) == 0xc00010 || (a & 0xff7ff8) == 0xa07f10) {
        if (KesuOptions & KOPT_EMU_PSG) sn76496_write(int(v & 0xffff));
    } else if ((a & 0xff6000) == 0xa04000) {
        if (KesuOptions & KOPT_EMU_FM) sound_split_flags |= u32(ym2612_write(a & 3, int(v))) & 1;
    } else if ((a & 0xff7f00) == 0xa06000) {
        z80_bank_write(v);
    } else {
        return false;
    }
    return true;
}

void io_area_write16(u32 a, u32 v)
{
    if (!io_bus_write16(a, v) && KesuSram.start <= a && a <= KesuSram.end) sram_write16(a, v);
}
