#pragma once
// A reset machine Z80 with helpers to place code and data in Z80 RAM, and a
// memory path that records what goes past Z80 RAM.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/kesu.h"
#include "tools/support/z80_flat.h"
#include "core/z80_glue.h"

// Z80 RAM below 0x4000 as on the machine; above it a plain array whose
// writes are logged in order.
struct z80_recording_memory {
    static inline u8 high[65536];
    static inline std::vector<std::pair<u16, u8>> writes;
    static u8 read(u16 a) { return a < 0x4000 ? Kesu.zram[a & 0x1FFF] : high[a]; }
    static void write(u16 a, u8 v)
    {
        if (a < 0x4000) {
            Kesu.zram[a & 0x1FFF] = v;
        } else {
            writes.emplace_back(a, v);
            high[a] = v;
        }
    }
};
using z80_recording = z80cpu_engine<z80_recording_memory>;
// Compiled once, in z80_recording.cpp.
extern template struct z80cpu_engine<z80_recording_memory>;

class Z80Test : public ::testing::Test {
protected:
    z80cpu_context &c = z80_cpu;

    void SetUp() override
    {
        std::memset(Kesu.zram, 0, sizeof Kesu.zram);
        std::memset(z80_recording_memory::high, 0, sizeof z80_recording_memory::high);
        z80_recording_memory::writes.clear();
        z80_init();
        z80_reset();
    }

    // Writes bytes into Z80 RAM from addr.
    void poke(u16 addr, std::initializer_list<u8> bytes)
    {
        for (u8 b : bytes) Kesu.zram[addr++ & 0x1FFF] = b;
    }
    // Places code at addr and points the PC at it.
    void code(u16 addr, std::initializer_list<u8> bytes)
    {
        poke(addr, bytes);
        z80cpu_set_reg(&c, Z80_REG_PC, addr);
    }
    u16 pc() const { return u16(z80cpu_get_reg(&c, Z80_REG_PC)); }
    u8 a() const { return u8(c.af >> 8); }
    u8 f() const { return u8(c.af); }
    void set_af(u8 a, u8 f) { c.af = u16(a << 8 | f); }
    u16 word_at(u16 addr) const
    {
        return u16(Kesu.zram[addr & 0x1FFF] | Kesu.zram[(addr + 1) & 0x1FFF] << 8);
    }
};
