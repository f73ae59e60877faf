#pragma once
// Cartridge loading and insertion (KesuCartLoad and KesuCartInsert are
// declared in core/kesu.h): reading an image whole into a buffer in host word
// order, interleaved images with their 512-byte header, the Sega CD BIOS,
// and the save memory settled from the header and a table of titles.

#include "core/kesu.h"
#include "core/memory.h"

// The largest cartridge image: what the 68000's cartridge regions can show
// (through the bank registers, all of them), well under 16 MB.
constexpr u32 CART_MAX_SIZE = MEM_ROM_REGIONS * MEM_REGION_SIZE;
// Reads go in pieces of this size when a progress hook is set.
constexpr u32 CART_READ_PIECE = 0x40000;
// Interleaved images: a 512-byte header, then blocks of 16 KB that hold the
// bytes of the odd 68000 addresses first and those of the even ones second.
constexpr u32 CART_SMD_HEADER = 0x200;
constexpr u32 CART_SMD_BLOCK = 0x4000;
// The Sega CD BIOS image.
constexpr u32 CART_BIOS_SIZE = 0x20000;

// Whether a loaded image (host word order, the size KesuCartLoad gave) can
// be a cartridge or BIOS rather than a stray file: more than the 512-byte
// header area, no savestate magic ("Kesu"), an initial program counter (its
// low 24 bits) inside the image. 1, or 0 with the reason in the log.
int cart_image_plausible(const u8 *rom, u32 size);
// Swaps the two bytes of each 16-bit word in the first count bytes.
void cart_byteswap_words(u8 *buf, u32 count);
// buf reallocated to the Sega CD record's size, every byte from 128 KB on
// zero; NULL on failure (buf is then untouched). A NULL buf allocates afresh.
u8 *cart_grow_for_mcd(u8 *buf);
// Settles the inserted cartridge's save memory from its header and the
// title table (needs the memory map).
void cart_sram_detect(void);
// 0 when the image's bytes from the even 68000 address onwards begin with
// text (case-sensitive, without the terminator), else 1.
int cart_header_differs(u32 address, const char *text);
int cart_title_differs(const char *text);
