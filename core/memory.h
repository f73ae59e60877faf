#pragma once
// The main 68000's memory map in cartridge mode: reads dispatch through one
// live table per access size over 32 regions of 512 KB; writes decode through
// one chain per size. Bank registers only copy readers between table slots.

#include <cstring>

#include "core/kesu.h"

typedef u32 (*mem_read_handler)(u32 a);

constexpr int MEM_REGIONS = 32;
constexpr int MEM_ROM_REGIONS = 20;   // regions 0-19: cartridge space
constexpr u32 MEM_REGION_SIZE = 0x80000;

extern mem_read_handler mem_read8_table[MEM_REGIONS];
extern mem_read_handler mem_read16_table[MEM_REGIONS];
extern mem_read_handler mem_read32_table[MEM_REGIONS];

// Guard bytes that follow a cartridge image in its buffer (JMP-to-self and
// line-F words), so that instruction fetch running past the image re-bases
// through the fetch map instead of leaving the buffer.
constexpr u32 MEM_ROM_GUARD = 16;

// The size a cartridge buffer must have for an image of `image_size` bytes:
// every 512 KB region the image touches in full, and at least MEM_ROM_GUARD
// bytes past the (4-byte rounded) image. mem_setup writes guard words after
// the image and into the last MEM_ROM_GUARD bytes of that size.
u32 mem_rom_buffer_size(u32 image_size);

// Installs the cartridge-mode map into m68k_main (callbacks, fetch map and
// guard words). Needs Kesu.rom and Kesu.rom_size.
void mem_setup(void);
// Writes the guard words after work RAM (both CPUs' maps fetch from RAM).
void mem_fill_ram_guard(void);
// Rebuilds the live read tables from the defaults for the inserted image.
void mem_setup_read_tables(void);

u32 mem_read8(u32 a);
u32 mem_read16(u32 a);
u32 mem_read32(u32 a);
void mem_write8(u32 a, u32 v);
void mem_write16(u32 a, u32 v);
void mem_write32(u32 a, u32 v);
void mem_bank_write(u32 a, u32 v);
// The byte writes that the cartridge and Sega CD maps share: PSG, Z80 RAM,
// YM2612, I/O ports, Z80 bus request and reset, Z80 bank register and VDP
// (a 24-bit address, v a byte). False when a lies in none of them.
bool mem_bus_write8(u32 a, u32 v);

// Host-order 16-bit words in byte buffers (RAM, cartridge image).
inline u32 mem_load16(const u8 *p)
{
    u16 w;
    std::memcpy(&w, p, 2);
    return w;
}
inline void mem_store16(u8 *p, u32 v)
{
    u16 w = u16(v);
    std::memcpy(p, &w, 2);
}
