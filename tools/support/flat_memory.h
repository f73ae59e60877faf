#pragma once
// A flat 16 MB memory for a 68000 context, masked to 24 bits, for programs
// that run the interpreter without the machine's memory map (tests,
// benchmarks, the vector runner).
//
// Words are kept in host byte order, as the fetch map reads them: the byte
// at 68000 address a lives at host offset (a & 0xffffff) ^ 1, so one fetch
// base serves every bank.

#include "core/m68k/m68k.h"

namespace flat_memory {

constexpr u32 MEM_SIZE = 1u << 24;
alignas(2) inline u8 mem[MEM_SIZE];

inline u8 &byte(u32 a) { return mem[(a & 0xffffff) ^ 1]; }
inline u32 peek16(u32 a) { return (u32)(byte(a) << 8) | byte(a + 1); }
inline u32 peek32(u32 a) { return (peek16(a) << 16) | peek16(a + 2); }
inline void poke16(u32 a, u32 v) {
    byte(a) = (u8)(v >> 8);
    byte(a + 1) = (u8)v;
}
inline void poke32(u32 a, u32 v) {
    poke16(a, v >> 16);
    poke16(a + 2, v);
}

// The data callbacks a context is given.
struct bus {
    m68k_read_fn read_byte, read_word, read_long;
    m68k_write_fn write_byte, write_word, write_long;
};

// Callbacks that only read and write the memory.
inline u32 read_byte(u32 a) { return byte(a); }
inline void write_byte(u32 a, u32 v) { byte(a) = (u8)v; }
constexpr bus plain_bus = {read_byte, peek16, peek32, write_byte, poke16, poke32};

// Zeroes the context and connects it to the memory: the callbacks of b for
// data, every fetch bank on the memory itself.
inline void attach(m68k_context &c, const bus &b = plain_bus) {
    c = m68k_context{};
    c.read_byte = b.read_byte;
    c.read_word = b.read_word;
    c.read_long = b.read_long;
    c.write_byte = b.write_byte;
    c.write_word = b.write_word;
    c.write_long = b.write_long;
    for (uintptr_t &bank : c.fetch_bank) bank = (uintptr_t)mem;
}

} // namespace flat_memory
