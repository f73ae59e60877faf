#pragma once
// A 68000 context on flat 16 MB memory (masked to 24 bits), with a log of
// data accesses, for tests that run short hand-encoded programs.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/m68k/ops.h"
#include "tools/support/flat_memory.h"

namespace flat {

using flat_memory::byte;
using flat_memory::mem;
using flat_memory::peek16;
using flat_memory::peek32;
using flat_memory::poke16;
using flat_memory::poke32;

struct bus_access {
    char kind; // 'r' or 'w'
    int size;  // 1, 2, 4
    u32 address;
    u32 value;
    const m68k_context *cpu;
    bool operator==(const bus_access &) const = default;
};
inline std::vector<bus_access> accesses;

inline void words(u32 a, std::initializer_list<u16> w) {
    for (u16 x : w) poke16(a, x), a += 2;
}

inline u32 read_byte(u32 a) {
    accesses.push_back({'r', 1, a, byte(a), m68k_current});
    return byte(a);
}
inline u32 read_word(u32 a) {
    accesses.push_back({'r', 2, a, peek16(a), m68k_current});
    return peek16(a);
}
inline u32 read_long(u32 a) {
    accesses.push_back({'r', 4, a, peek32(a), m68k_current});
    return peek32(a);
}
inline void write_byte(u32 a, u32 v) {
    accesses.push_back({'w', 1, a, v, m68k_current});
    byte(a) = (u8)v;
}
inline void write_word(u32 a, u32 v) {
    accesses.push_back({'w', 2, a, v, m68k_current});
    poke16(a, v);
}
inline void write_long(u32 a, u32 v) {
    accesses.push_back({'w', 4, a, v, m68k_current});
    poke32(a, v);
}

// Zeroes the context and connects it to the flat memory through the
// logging callbacks.
inline void attach(m68k_context &c) {
    flat_memory::attach(c, {read_byte, read_word, read_long, write_byte, write_word, write_long});
}

// Fixture: clear memory, m68k_main on it, supervisor mode, mask 7.
class Cpu : public ::testing::Test {
  protected:
    m68k_context &cpu = m68k_main;

    void SetUp() override {
        m68k_init();
        std::memset(mem, 0, sizeof mem);
        accesses.clear();
        attach(cpu);
        cpu.sr = 0x2700;
        cpu.areg[7] = 0x8000;
        cpu.other_sp = 0x4000;
        cpu.pc = 0x1000;
        m68k_current = &cpu;
    }
    // Vector n points at handler.
    static void vector(int n, u32 handler) { poke32((u32)n * 4, handler); }
    // Runs the program at cpu.pc for one instruction outside the run loop.
    int step() { return m68k_execute_one(); }
};

// Opwords used to build programs.
constexpr u16 MOVE_A0_USP = 0x4e60; // 4 cycles, a register-only filler in supervisor mode
constexpr u16 MOVE_IMM_SR = 0x46fc; // followed by the new SR
constexpr u16 MOVE_AIND_SR = 0x46d0;
constexpr u16 ANDI_SR = 0x027c, EORI_SR = 0x0a7c, ORI_SR = 0x007c;
constexpr u16 RTE = 0x4e73, STOP = 0x4e72, RESET = 0x4e70, TRAPV = 0x4e76;
constexpr u16 TRAP0 = 0x4e40, ILLEGAL = 0x4afc;

// Fills count words of MOVE A0,USP from a.
inline void filler(u32 a, int count) {
    for (int i = 0; i < count; i++) poke16(a + 2 * (u32)i, MOVE_A0_USP);
}

} // namespace flat
