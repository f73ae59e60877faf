// The main 68000's memory map in cartridge mode.
//
// Reads: one live table per access size holds a reader for each 512 KB
// region. Each ROM region has its own reader that knows its place in the
// image, so a bank register switches a window by copying one reader into a
// table slot, and a read costs one look-up and one jump.
// Writes: one decoding chain per access size.

#include "core/memory.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/io.h"
#include "core/m68k/m68k.h"
#include "core/sound/sound.h"
#include "core/sram.h"
#include "core/video/vdp.h"
#include "core/z80_glue.h"

mem_read_handler mem_read8_table[MEM_REGIONS];
mem_read_handler mem_read16_table[MEM_REGIONS];
mem_read_handler mem_read32_table[MEM_REGIONS];

namespace {

constexpr u32 SRAM_REGION_BASE = 0x200000; // region 4, where cartridges map save memory

bool sram_window_holds(u32 a)
{
    return KesuSram.start <= a && a <= KesuSram.end && (Kesu.m.sram_ctrl & (SRAM_MAPPED | SRAM_EEPROM));
}

u32 sram_read32(u32 a)
{
    return sram_read16(a) << 16 | sram_read16(a + 2);
}

// A long whose second word lies in the next region takes that word through
// the map, so a read never leaves the region's part of the image.
inline u32 rom_long(u32 offset, u32 a)
{
    const u8 *p = Kesu.rom + offset;
    if ((offset & (MEM_REGION_SIZE - 1)) == MEM_REGION_SIZE - 2)
        return mem_load16(p) << 16 | (mem_read16(a + 2) & 0xffff);
    return mem_load16(p) << 16 | mem_load16(p + 2);
}

// ROM reader of region R: the image at (R << 19) + (a & 0x7ffff), whatever
// slot it sits in.
template <size_t R> u32 rom_read8(u32 a) { return Kesu.rom[((R << 19) | (a & 0x7ffff)) ^ 1]; }
template <size_t R> u32 rom_read16(u32 a) { return mem_load16(Kesu.rom + ((R << 19) | (a & 0x7fffe))); }
template <size_t R> u32 rom_read32(u32 a) { return rom_long((R << 19) | (a & 0x7fffe), a); }

// Region 4 carries the save-memory window, and reads 0 past the image.
template <> u32 rom_read8<4>(u32 a)
{
    const u32 r = SRAM_REGION_BASE | (a & 0x7ffff);
    if (sram_window_holds(r)) return sram_read8(r);
    return r < Kesu.rom_size ? Kesu.rom[r ^ 1] : 0;
}
template <> u32 rom_read16<4>(u32 a)
{
    const u32 r = SRAM_REGION_BASE | (a & 0x7ffff);
    if (sram_window_holds(r)) return sram_read16(r);
    return r < Kesu.rom_size ? mem_load16(Kesu.rom + (r & ~1u)) : 0;
}
template <> u32 rom_read32<4>(u32 a)
{
    const u32 r = SRAM_REGION_BASE | (a & 0x7ffff);
    if (sram_window_holds(r)) return sram_read32(r);
    return r < Kesu.rom_size ? rom_long(r & ~1u, a) : 0;
}

// Cartridge regions past the image: the save memory when its window holds
// the address, else 0.
u32 unmapped_read8(u32 a) { return sram_window_holds(a) ? sram_read8(a) : 0; }
u32 unmapped_read16(u32 a) { return sram_window_holds(a) ? sram_read16(a) : 0; }
u32 unmapped_read32(u32 a) { return sram_window_holds(a) ? sram_read32(a) : 0; }

u32 read_zero(u32) { return 0; }

bool vdp_port_missing(u32 a) { return ((a >> 16) & 7) || (a & 0xe0); }
u32 vdp_read8(u32 a)
{
    if (vdp_port_missing(a)) return 0;
    return (a & 1) ? vdp_read(a) & 0xff : (vdp_read(a ^ 1) >> 8) & 0xff;
}
u32 vdp_read16(u32 a) { return vdp_port_missing(a) ? 0 : vdp_read(a & ~1u) & 0xffff; }
u32 vdp_read32(u32 a)
{
    if (vdp_port_missing(a)) return 0;
    const u32 high = vdp_read(a & ~1u) & 0xffff;
    return high << 16 | (vdp_read((a & ~1u) + 2) & 0xffff);
}

// Work RAM, mirrored every 64 KB; a long at the last word wraps within RAM.
u32 ram_read8(u32 a) { return Kesu.ram[(a & 0xffff) ^ 1]; }
u32 ram_read16(u32 a) { return mem_load16(Kesu.ram + (a & 0xfffe)); }
u32 ram_read32(u32 a)
{
    return mem_load16(Kesu.ram + (a & 0xfffe)) << 16 | mem_load16(Kesu.ram + ((a + 2) & 0xfffe));
}

using table = std::array<mem_read_handler, MEM_REGIONS>;
using rom_readers = std::array<mem_read_handler, MEM_ROM_REGIONS>;

template <size_t... R> constexpr rom_readers rom8_readers(std::index_sequence<R...>) { return {rom_read8<R>...}; }
template <size_t... R> constexpr rom_readers rom16_readers(std::index_sequence<R...>) { return {rom_read16<R>...}; }
template <size_t... R> constexpr rom_readers rom32_readers(std::index_sequence<R...>) { return {rom_read32<R>...}; }

constexpr table make_defaults(const rom_readers &rom, mem_read_handler io, mem_read_handler vdp,
                              mem_read_handler ram)
{
    table t{};
    for (int r = 0; r < MEM_ROM_REGIONS; r++) t[r] = rom[r];
    t[20] = io;
    for (int r = 21; r < 24; r++) t[r] = read_zero;
    for (int r = 24; r < 28; r++) t[r] = vdp;
    for (int r = 28; r < 32; r++) t[r] = ram;
    return t;
}

constexpr auto rom_regions = std::make_index_sequence<MEM_ROM_REGIONS>{};
constexpr table mem_read8_defaults = make_defaults(rom8_readers(rom_regions), mem_io_read8, vdp_read8, ram_read8);
constexpr table mem_read16_defaults = make_defaults(rom16_readers(rom_regions), mem_io_read16, vdp_read16, ram_read16);
constexpr table mem_read32_defaults = make_defaults(rom32_readers(rom_regions), mem_io_read32, vdp_read32, ram_read32);

// A ROM region that the image does not reach reads as unmapped, whichever
// slot it is put in. Region 4 keeps its reader: it checks the image's end
// itself and carries the save-memory window.
bool region_past_image(int r)
{
    const u64 touched = (u64(Kesu.rom_size) + MEM_REGION_SIZE - 1) >> 19;
    return r < MEM_ROM_REGIONS && r != 4 && u64(r) >= touched;
}

void install_region(int slot, int r)
{
    if (region_past_image(r)) {
        mem_read8_table[slot] = unmapped_read8;
        mem_read16_table[slot] = unmapped_read16;
        mem_read32_table[slot] = unmapped_read32;
    } else {
        mem_read8_table[slot] = mem_read8_defaults[r];
        mem_read16_table[slot] = mem_read16_defaults[r];
        mem_read32_table[slot] = mem_read32_defaults[r];
    }
}

// Multi-game cartridges: a write to 0xa13004-0xa1303f moves the game at
// (a & 0x3f) << 16 to the start of the image.
void multigame_copy(u32 a)
{
    const u32 off = (a & 0x3f) << 16;
    if (off >= Kesu.rom_size) return;
    const u32 n = std::min(Kesu.rom_size - off, u32(0x200000));
    // The source lies above the destination, so this is a forward copy.
    std::memmove(Kesu.rom, Kesu.rom + off, n);
}

void fill_guard(u16 *words, int count)
{
    for (int i = 0; i < count; i += 2) {
        words[i] = 0x4efa;     // JMP (d16,PC) to its own address
        words[i + 1] = 0xfffe; // also a line-F opword when entered here
    }
}

void fill_guard_bytes(u8 *p)
{
    for (u32 i = 0; i < MEM_ROM_GUARD; i += 4) {
        mem_store16(p + i, 0x4efa);
        mem_store16(p + i + 2, 0xfffe);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up

u32 mem_rom_buffer_size(u32 image_size)
{
    const u64 guard_end = ((u64(image_size) + 3) & ~u64(3)) + MEM_ROM_GUARD;
    const u64 regions_end = (u64(image_size) + MEM_REGION_SIZE - 1) & ~u64(MEM_REGION_SIZE - 1);
    return u32(std::max(guard_end, regions_end));
}

void mem_fill_ram_guard(void) { fill_guard(Kesu.ram_guard, KESU_RAM_GUARD_WORDS); }

void mem_setup(void)
{
    m68k_context &cpu = m68k_main;
    cpu.read_byte = mem_read8;
    cpu.read_word = mem_read16;
    cpu.read_long = mem_read32;
    cpu.write_byte = mem_write8;
    cpu.write_word = mem_write16;
    cpu.write_long = mem_write32;

    mem_fill_ram_guard();
    if (!Kesu.rom) return;

    const uintptr_t rom = reinterpret_cast<uintptr_t>(Kesu.rom);
    const uintptr_t ram = reinterpret_cast<uintptr_t>(Kesu.ram);
    for (uintptr_t i = 0; i < 256; i++) {
        if ((i << 16) < Kesu.rom_size) cpu.fetch_bank[i] = rom;          // linear image
        else cpu.fetch_bank[i] = rom - (i << 16);                          // first 64 KB
    }
    for (uintptr_t i = 0xe0; i < 0x100; i++) cpu.fetch_bank[i] = ram - (i << 16);

    // Code running past the image meets guard words right after it and at
    // the end of the buffer.
    const u32 guard = (Kesu.rom_size + 3) & ~3u;
    fill_guard_bytes(Kesu.rom + guard);
    fill_guard_bytes(Kesu.rom + mem_rom_buffer_size(Kesu.rom_size) - MEM_ROM_GUARD);
}

void mem_setup_read_tables(void)
{
    for (int r = 0; r < MEM_REGIONS; r++) install_region(r, r);
}

// ---------------------------------------------------------------------------
// Reads

u32 mem_read8(u32 a) { return mem_read8_table[(a >> 19) & 31](a & 0xffffff); }
u32 mem_read16(u32 a) { return mem_read16_table[(a >> 19) & 31](a & 0xffffff); }
u32 mem_read32(u32 a) { return mem_read32_table[(a >> 19) & 31](a & 0xffffff); }

// ---------------------------------------------------------------------------
// Writes

void mem_bank_write(u32 a, u32 v)
{
    const int i = (a >> 1) & 7;
    if (i == 0) {
        Kesu.m.sram_ctrl = u8((Kesu.m.sram_ctrl & ~3u) | (v & 3));
        return;
    }
    install_region(i, int(v & 31));
}

bool mem_bus_write8(u32 a, u32 v)
{
    if ((a & 0xe700f9) == 0xc00011 || (a & 0xff7ff9) == 0xa07f11) {
        if (KesuOptions & KOPT_EMU_PSG) sn76496_write(int(v));
    } else if ((a & 0xff4000) == 0xa00000) {
        if (!(Kesu.m.z80Run & 1)) Kesu.zram[a & 0x1fff] = u8(v);
    } else if ((a & 0xff6000) == 0xa04000) {
        if (KesuOptions & KOPT_EMU_FM) sound_split_flags |= u32(ym2612_write(a & 3, int(v))) & 1;
    } else if ((a & 0xffffe0) == 0xa10000) {
        io_port_write(a, v);
    } else if (a == 0xa11100) {
        z80_busreq_write(v);
    } else if (a == 0xa11200) {
        if (!(v & 1)) z80_reset();
    } else if ((a & 0xff7f00) == 0xa06000) {
        z80_bank_write(v);
    } else if ((a & 0xe700e0) == 0xc00000) {
        vdp_write(a, v | v << 8);
    } else {
        return false;
    }
    return true;
}

void mem_write8(u32 a, u32 v)
{
    v &= 0xff;
    if ((a & 0xe00000) == 0xe00000) {
        Kesu.ram[(a ^ 1) & 0xffff] = u8(v);
        return;
    }
    a &= 0xffffff;
    if (mem_bus_write8(a, v)) return;
    if (KesuSram.start <= a && a <= KesuSram.end) {
        sram_write8(a, v);
    } else if ((a & 0xfffff1) == 0xa130f1) {
        mem_bank_write(a, v);
    } else if (a >= 0xa13004 && a <= 0xa1303f) {
        multigame_copy(a);
    }
}

void mem_write16(u32 a, u32 v)
{
    v &= 0xffff;
    if ((a & 0xe00000) == 0xe00000) {
        mem_store16(Kesu.ram + (a & 0xfffe), v);
        return;
    }
    a &= 0xfffffe;
    if ((a & 0xe700e0) == 0xc00000) vdp_write(a, v);
    else io_area_write16(a, v);
}

void mem_write32(u32 a, u32 v)
{
    if ((a & 0xe00000) == 0xe00000) {
        mem_store16(Kesu.ram + (a & 0xfffe), v >> 16);
        mem_store16(Kesu.ram + ((a + 2) & 0xfffe), v & 0xffff);
        return;
    }
    a &= 0xfffffe;
    if ((a & 0xe700e0) == 0xc00000) {
        vdp_write(a, v >> 16);
        vdp_write(a + 2, v & 0xffff);
    } else {
        io_area_write16(a, v >> 16);
        io_area_write16(a + 2, v & 0xffff);
    }
}
