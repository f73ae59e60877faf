#pragma once
// Cartridge save memory: battery-backed SRAM in a 68000 address window, or a
// serial EEPROM driven over two lines (SDA, SCL) by writes into the window.

#include "core/kesu.h"

// Kesu.m.sram_ctrl bits.
constexpr u8 SRAM_MAPPED = 0x01;    // SRAM: reads of the window give save memory
constexpr u8 SRAM_PROTECT = 0x02;   // SRAM: writes are ignored
constexpr u8 SRAM_EEPROM = 0x04;    // the save memory is a serial EEPROM
constexpr u8 SRAM_TRANSFER = 0x08;  // EEPROM: between a start and a stop condition
constexpr u8 SRAM_SETTLED = 0x10;   // the kind of save memory is known
constexpr u8 SRAM_SDA_LATCH = 0x40; // EEPROM: SDA as last written
constexpr u8 SRAM_SCL_LATCH = 0x80; // EEPROM: SCL as last written
// EEPROM mode: bits 0 and 1 hold SDA and SCL as last clocked.

constexpr u32 EEPROM_SIZE = 0x2000;     // the largest EEPROM array addressed
constexpr u32 SRAM_MAX_SIZE = 0x1000000; // nothing larger than the 24-bit space

// Absolute 68000 cycle of the last write that changed an EEPROM latch.
extern u32 eeprom_last_cycle;

// Replaces the cartridge's save memory. Frees the old buffer, sets the
// window start-end (inclusive; 24-bit addresses) and sram_ctrl := ctrl & 0x14
// (EEPROM and settled bits), allocates a zeroed buffer of `size` bytes
// (at most SRAM_MAX_SIZE), grown to hold the whole window for SRAM and the
// whole EEPROM array for an EEPROM or a kind not yet settled, and sets the
// EEPROM wiring to its defaults (type 0, both lines on odd addresses, SCL
// bit 1, SDA bit 0). A window whose end lies below its start, or a failed
// allocation, leaves no save memory at all: result 1. Otherwise 0.
int sram_install(u32 start, u32 end, u32 size, u8 ctrl);
// No save memory: frees the buffer, no address lies in the window.
void sram_remove(void);

u32 sram_read8(u32 a);
u32 sram_read16(u32 a);
void sram_write8(u32 a, u32 v);
// The word write into the window (from the 16- and 32-bit write paths).
void sram_write16(u32 a, u32 v);

void eeprom_clock(int lines);
void eeprom_decode_lines(u32 a, u32 v);
u32 eeprom_read_bit(void);
