// The main 68000's memory map in Sega CD mode: the BIOS, the PRG RAM window,
// Word RAM (with the 1M cell image), the RAM cartridge, the console's Z80
// area, I/O and VDP, and the gate array through which the main CPU drives the
// sub CPU. Reads dispatch by 128 KB block through one table per size.

#include <array>

#include "core/cd/mcd.h"
#include "core/io.h"
#include "core/kesu.h"
#include "core/memory.h"
#include "core/video/vdp.h"

namespace {

// Main-CPU reads pick a handler by address bits 17-23, while writes walk a chain of address tests
// and fall through to the I/O path. Both sides share the record behind mcd_record(): register 3
// selects the PRG bank and the Word RAM layout, and m.busreq decides whether the PRG window is
// open. Gate-array writes change that state, so they alter where later accesses land.
// mcd_mem_setup installs the callbacks for both CPUs and then builds the instruction-fetch banks,
// which must agree with the layout that register 3 holds.
bool mode_1m(void) { return mcd_word_ram_1m(mcd_record()); }
// True only for the value 1. With 0, 2 or 3 the sub CPU is held and the main CPU may use the PRG
// window.
bool sub_runs(void) { return (mcd_record().m.busreq & 3) == 1; }
u32 ret_bank(void) { return mcd_record().s68k_regs[3] & 1; }

// The host byte of a host-order word buffer at 68000 offset a.
inline u32 byte_at(const u8 *p, u32 a) { return p[a ^ 1]; }

// The top two bits of register 3 pick one of four 128 KB banks: 0x80 gives bank 2, offset 0x40000.
const u8 *prg_window(void) { return mcd_record().prg_ram + (mcd_record().s68k_regs[3] >> 6) * 0x20000u; }

// The host offset (in the 1M bank) of 68000 address a in the cell image.
u32 cell_offset(u32 a) { return u32(mcd_cell_addr(a >> 2)) * 4 + (a & 3); }

// Word RAM at a (0x200000-0x23ffff) as a host buffer offset into the area,
// for the mode in force.
u32 word_ram_offset(u32 a)
{
    if (!mode_1m()) return a & 0x3ffff;
    // Bank 0 starts at 0x20000, on top of the upper half of the 2M area, and bank 1 at 0x40000, so
    // the two layouts cannot hold data at once.
    const u32 bank = 0x20000 + ret_bank() * 0x20000;
    if (!(a & 0x20000)) return bank + (a & 0x1ffff);
    // The upper 128 KB shows the same bank in cell order: 0x220004 is long 1, which mcd_cell_addr
    // turns into 0x40, so the byte offset is 0x100.
    return bank + cell_offset(a);
}

// ---------------------------------------------------------------------------
// Readers by 128 KB block

u32 zero_read(u32) { return 0; }

u32 bios_read8(u32 a) { return byte_at(mcd_record().bios, a & 0x1ffff); }
u32 bios_read16(u32 a) { return mem_load16(mcd_record().bios + (a & 0x1fffe)); }

u32 prg_read8(u32 a) { return sub_runs() ? 0 : byte_at(prg_window(), a & 0x1ffff); }
u32 prg_read16(u32 a) { return sub_runs() ? 0 : mem_load16(prg_window() + (a & 0x1fffe)); }

u32 word_read8(u32 a) { return byte_at(mcd_record().word_ram2M, word_ram_offset(a & ~1u) + (a & 1)); }
u32 word_read16(u32 a) { return mem_load16(mcd_record().word_ram2M + word_ram_offset(a & ~1u)); }

u32 io_read8(u32 a)
{
    // Size 8 or 9 tells mcd_io_read16 that this is a byte access and which half is wanted.
    const u32 w = mcd_io_read16(a, 8 | int(a & 1));
    return (a & 1) ? w & 0xff : (w >> 8) & 0xff;
}
u32 io_read16(u32 a) { return mcd_io_read16(a & ~1u, 16); }

u32 ram_read8(u32 a) { return Kesu.ram[(a ^ 1) & 0xffff]; }
u32 ram_read16(u32 a) { return mem_load16(Kesu.ram + (a & 0xfffe)); }

using read_table = std::array<mem_read_handler, 128>;

// Block b of the main CPU's space: 0 BIOS, 1 PRG window, 0x10-0x11 Word
// RAM, 0x20 (RAM cartridge size), 0x30 (its cells), 0x3f (its write enable),
// 0x50 (Z80 area, I/O, gate array), 0x60-0x6f VDP, 0x70-0x7f work RAM.
constexpr read_table make_table(mem_read_handler bios, mem_read_handler prg, mem_read_handler word,
                                mem_read_handler io, mem_read_handler vdp, mem_read_handler ram)
{
    read_table t{};
    for (auto &h : t) h = zero_read;
    t[0] = bios;
    t[1] = prg;
    t[0x10] = t[0x11] = word;
    t[0x20] = t[0x30] = t[0x3f] = t[0x50] = io;
    for (int b = 0x60; b < 0x70; b++) t[b] = vdp;
    for (int b = 0x70; b < 0x80; b++) t[b] = ram;
    return t;
}

constexpr read_table read8_table = make_table(bios_read8, prg_read8, word_read8, io_read8, mem_read8, ram_read8);
constexpr read_table read16_table = make_table(bios_read16, prg_read16, word_read16, io_read16, mem_read16, ram_read16);

// ---------------------------------------------------------------------------
// Gate array, main side

u32 reg_read16(u32 r)
{
    mcd_state &s = mcd_record();
    const u8 *regs = s.s68k_regs;
    switch (r) {
    // Bit 2 of register 0x33, the sub CPU's level 2 enable, shows up as bit 15: enabled with
    // busreq 1 reads 0x8001.
    case 0x00: return u32(regs[0x33] & 4) << 13 | s.m.busreq;
    case 0x02: {
        u32 mode = regs[3] & 0xc7;
        // A pending swap already reads as RET 0, DMNA 1, although the stored register still has
        // DMNA clear.
        if (s.m.state_flags & MCD_FLAG_SWAP_REQUEST) mode = (mode & ~1u) | 2;
        return u32(regs[2]) << 8 | mode;
    }
    case 0x04: return u32(regs[4]) << 8;
    case 0x06: return mem_load16(s.bios + 0x72);
    case 0x08: return cdc_host_data_read(0) & 0xffff;
    case 0x0c: return s.m.stopwatch >> 16;
    default:
        if (r >= 0x0e && r < 0x30) return u32(regs[r]) << 8 | regs[r + 1];
        return 0;
    }
}

void sub_reset_write(u32 d)
{
    mcd_misc &m = mcd_record().m;
    const u32 s = d & 3;
    // Writing bit 0 as 0 only notes the reset. It is carried out once the sub CPU is let go with
    // the bus released, so 0, 3, 1 resets on the last write.
    if (!(d & 1)) m.state_flags |= MCD_FLAG_RESET_PENDING;
    if ((m.state_flags & MCD_FLAG_RESET_PENDING) && s == 1) {
        s68k_reset();
        m.state_flags &= ~MCD_FLAG_RESET_PENDING;
    }
    m.busreq = u8(s);
}

void memory_mode_write(u32 d)
{
    mcd_state &s = mcd_record();
    const u32 old = s.s68k_regs[3];
    u32 mode;
    if (old & 4) {
        // The bank bits from d; DMNA set by writing 0, kept by writing 1.
        mode = ((d & 0xc2) ^ 2) | (old & 0x1f);
    } else if ((d & 2) && !(old & 2)) {
        // With old 0x01 and d 0x42, 0x41 is stored and the flag makes reg_read16 return 0x42.
        s.m.state_flags |= MCD_FLAG_SWAP_REQUEST;
        mode = (d & 0xc0) | (old & 0x1f);
    } else {
        // DMNA is ORed with its old value, so writing 0 here does not clear it.
        mode = (d & 0xc2) | (old & 0x1f);
    }
    s.s68k_regs[3] = u8(mode);
}

} // namespace

// ---------------------------------------------------------------------------

int mcd_cell_addr(u32 x)
{
    const u32 k = x & 0x7fff;
    if (k < 0x4000) return int(((k & 0xff) << 6) | ((k >> 8) & 0x3f));
    if (k < 0x6000) return int(0x4000 | ((k & 0x7f) << 6) | ((k >> 7) & 0x3f));
    if (k < 0x7000) return int(0x6000 | ((k & 0x3f) << 6) | ((k >> 6) & 0x3f));
    // Two 32-line images share this zone; bit 0x800 picks one and has to be carried over
    // separately because the column mask drops it.
    return int(0x7000 | (k & 0x800) | ((k & 0x1f) << 6) | ((k >> 5) & 0x3f));
}

void mcd_reg_write8(u32 a, u32 d)
{
    mcd_state &s = mcd_record();
    u8 *regs = s.s68k_regs;
    const u32 r = a & 0x3f;
    d &= 0xff;
    switch (r) {
    case 0x00:
        if ((d & 1) && (regs[0x33] & 4)) s68k_irq_raise(2);
        return;
    case 0x01: sub_reset_write(d); return;
    // The sub CPU's PRG RAM writes below this value times 256 are dropped: 0x10 protects the first
    // 0x1000 bytes. The main CPU's own window writes don't test it.
    case 0x02: regs[2] = u8(d); return;
    case 0x03:
        memory_mode_write(d);
        // The sub CPU's reads of register 2 go through poll detection, so the wake follows the
        // store.
        s68k_poll_wake(2);
        return;
    // The register lives in the BIOS image itself, as the low word of the level 4 interrupt vector
    // at 0x70, so a vector read sees the new value.
    case 0x06: s.bios[0x72 ^ 1] = u8(d); return;
    case 0x07: s.bios[0x73 ^ 1] = u8(d); return;
    case 0x0e: regs[0x0e] = u8(d); break;
    // A byte write to the odd address lands in the main CPU's flags rotated left by one: 0x81
    // stores 0x03.
    case 0x0f: regs[0x0e] = u8(d << 1 | d >> 7); break;
    default:
        // Only 0x10-0x1f are the main CPU's to write; 0x20-0x2f are filled by the sub CPU.
        if (r < 0x10 || r >= 0x20) return;
        regs[r] = u8(d);
    }
    s68k_poll_wake(r);
}

u32 mcd_io_read16(u32 a, int size)
{
    mcd_state &s = mcd_record();
    // Must come before the address is made even, since the odd bit selects the Z80 byte. Doubling
    // the byte lets io_read8 take either half.
    if ((size & ~1) == 8 && (a & 0xff4000) == 0xa00000) { // a Z80 RAM byte of its own address
        const u32 b = z80_ram_read_68k(a);
        return b | b << 8;
    }
    a &= ~1u;
    if ((a & 0xffffc0) == 0xa12000) return reg_read16(a & 0x3e);
    if (a == 0x400000) return KesuSram.data ? 3 : 0;
    if ((a & 0xfe0000) == 0x600000) {
        // One cell per word address, placed after the first 0x2000 bytes of the buffer: 0x600003
        // reads index 0x2001.
        const u32 cell = KesuSram.data ? KesuSram.data[0x2000 + ((a >> 1) & 0xffff)] : 0;
        return (size & ~1) == 8 ? cell | cell << 8 : cell;
    }
    if (a == 0x7ffffe) return s.m.ramcart_wen;
    return io_area_read16(a); // I/O ports, Z80 bus state and Z80 area
}

void mcd_io_write8(u32 a, u32 d, int)
{
    d &= 0xff;
    if ((a & 0xffffc0) == 0xa12000) {
        mcd_reg_write8(a, d);
    } else if ((a & 0xfe0000) == 0x600000) {
        // Cells accept writes only while bit 0 of the enable register is set and a buffer exists.
        if ((mcd_record().m.ramcart_wen & 1) && KesuSram.data) {
            KesuSram.data[0x2000 + ((a >> 1) & 0xffff)] = u8(d);
            KesuSram.changed = 1;
        }
    } else if (a == 0x7fffff) {
        mcd_record().m.ramcart_wen = u8(d);
    }
}

void mcd_io_write16(u32 a, u32 d)
{
    if (io_bus_write16(a, d)) return;
    mcd_io_write8(a, d >> 8, 8);
    // Both halves of a word address the same cartridge cell, so the low byte, written last, is the
    // one that stays.
    mcd_io_write8(a + 1, d & 0xff, 9);
}

// ---------------------------------------------------------------------------
// The six callbacks

u32 mcd_read8(u32 a)
{
    a &= 0xffffff;
    return read8_table[a >> 17](a);
}

u32 mcd_read16(u32 a)
{
    a &= 0xfffffe;
    return read16_table[a >> 17](a);
}

u32 mcd_read32(u32 a)
{
    a &= 0xfffffe;
    const u32 high = read16_table[a >> 17](a);
    // Each half is dispatched on its own because a long can straddle two blocks, as at 0x3fffe, or
    // wrap from 0xfffffe to 0.
    const u32 b = (a + 2) & 0xffffff;
    return high << 16 | read16_table[b >> 17](b);
}

void mcd_write8(u32 a, u32 d)
{
    a &= 0xffffff;
    d &= 0xff;
    if ((a & 0xe00000) == 0xe00000) {
        Kesu.ram[(a ^ 1) & 0xffff] = u8(d);
    } else if ((a & 0xfe0000) == 0x20000 && !sub_runs()) {
        const_cast<u8 *>(prg_window())[(a & 0x1ffff) ^ 1] = u8(d);
    } else if ((a & 0xfc0000) == 0x200000) {
        mcd_record().word_ram2M[word_ram_offset(a & ~1u) + ((a & 1) ^ 1)] = u8(d);
    } else if ((a & 0xffffc0) == 0xa12000) {
        mcd_reg_write8(a, d);
    } else if (!mem_bus_write8(a, d)) {
        mcd_io_write8(a, d, 8 | int(a & 1));
    }
}

void mcd_write16(u32 a, u32 d)
{
    a &= 0xfffffe;
    d &= 0xffff;
    if ((a & 0xe00000) == 0xe00000) {
        mem_store16(Kesu.ram + (a & 0xfffe), d);
    } else if ((a & 0xfe0000) == 0x20000 && !sub_runs()) {
        mem_store16(const_cast<u8 *>(prg_window()) + (a & 0x1fffe), d);
    } else if ((a & 0xfc0000) == 0x200000) {
        mem_store16(mcd_record().word_ram2M + word_ram_offset(a), d);
    } else if ((a & 0xffffc0) == 0xa12000) {
        if ((a & 0x3e) == 0x0e) { // the low byte (the sub CPU's flags) is not the main CPU's
            // Two byte writes would not do: the one to 0x0f would replace this value with the
            // rotated low byte.
            mcd_record().s68k_regs[0x0e] = u8(d >> 8);
            s68k_poll_wake(0x0e);
        } else {
            mcd_reg_write8(a, d >> 8);
            mcd_reg_write8(a + 1, d & 0xff);
        }
    } else if ((a & 0xe700e0) == 0xc00000) {
        vdp_write(a, d);
    } else {
        mcd_io_write16(a, d);
    }
}

void mcd_write32(u32 a, u32 d)
{
    a &= 0xfffffe;
    const bool memory = (a & 0xe00000) == 0xe00000 || ((a & 0xfe0000) == 0x20000 && !sub_runs()) ||
                        (a & 0xfc0000) == 0x200000 || (a & 0xe700e0) == 0xc00000;
    if (memory) {
        mcd_write16(a, d >> 16);
        mcd_write16(a + 2, d & 0xffff);
    } else {
        mcd_io_write16(a, d >> 16);
        // Masked here because mcd_io_write16 does not wrap addresses, whereas mcd_write16 does.
        mcd_io_write16((a + 2) & 0xffffff, d & 0xffff);
    }
}

// ---------------------------------------------------------------------------
// Set-up

void mcd_mem_setup(void)
{
    auto install = [](m68k_context &cpu, m68k_read_fn r8, m68k_read_fn r16, m68k_read_fn r32, m68k_write_fn w8,
                      m68k_write_fn w16, m68k_write_fn w32) {
        cpu.read_byte = r8, cpu.read_word = r16, cpu.read_long = r32;
        cpu.write_byte = w8, cpu.write_word = w16, cpu.write_long = w32;
    };
    install(m68k_main, mcd_read8, mcd_read16, mcd_read32, mcd_write8, mcd_write16, mcd_write32);
    install(m68k_sub, s68k_read8, s68k_read16, s68k_read32, s68k_write8, s68k_write16, s68k_write32);
    s68k_poll = {};
    mem_fill_ram_guard();
    // Without a ROM the callbacks are in place but the fetch banks stay as they were.
    if (!Kesu.rom) return;

    mcd_state &s = mcd_record();
    const uintptr_t bios = reinterpret_cast<uintptr_t>(s.bios);
    const uintptr_t ram = reinterpret_cast<uintptr_t>(Kesu.ram);
    const uintptr_t prg = reinterpret_cast<uintptr_t>(s.prg_ram);
    const uintptr_t word = reinterpret_cast<uintptr_t>(s.word_ram2M);
    for (uintptr_t i = 0; i < 256; i++) {
        // An entry is a host base to which the full address is added. Subtracting i << 16 makes a
        // bank beyond the ROM restart at the BIOS's first byte.
        m68k_main.fetch_bank[i] = (i << 16) < Kesu.rom_size ? bios : bios - (i << 16);
        m68k_sub.fetch_bank[i] = prg - (i << 16);
    }
    for (uintptr_t i = 0xe0; i < 0x100; i++) m68k_main.fetch_bank[i] = ram - (i << 16);
    // Replaces the repeated first 64 KB set above with a linear view of all 512 KB.
    for (uintptr_t i = 0; i < 8; i++) m68k_sub.fetch_bank[i] = prg;
    for (uintptr_t i = 8; i < 0x0c; i++) m68k_sub.fetch_bank[i] = word - 0x80000;
    // Has to come last: the loops above overwrite the Word RAM banks that this call maps for the
    // current mode.
    mcd_wordram_remap(s.s68k_regs[3]);
}
