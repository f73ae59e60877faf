#pragma once
// Table-driven instruction tests on the flat CPU: each row runs one
// instruction at 0x1000 and checks its data callbacks as one line
// ("r2 2000=1234, w4 ..." : kind, size in bytes, address, value in hex),
// its cost, the registers it leaves and the PC after its extension words.

#include <cstdio>
#include <string>
#include <utility>

#include "tests/core/m68k/flat_cpu.h"

namespace flat {

inline std::string trace() {
    std::string s;
    for (const bus_access &a : accesses) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%s%c%d %x=%x", s.empty() ? "" : ", ", a.kind, a.size, a.address, a.value);
        s += buf;
    }
    return s;
}

// Indexes of the sixteen-register file.
constexpr int D0 = 0, D1 = 1, D2 = 2, D7 = 7, A0 = 8, A1 = 9, A2 = 10, A3 = 11, A6 = 14, A7 = 15;

struct reg_value {
    int index; // 0-7 D0-D7, 8-15 A0-A7
    u32 value;
};

struct program_row {
    const char *what;
    std::initializer_list<u16> program;
    std::initializer_list<reg_value> before;
    std::initializer_list<std::pair<u32, u16>> memory; // words at addresses
    const char *accesses;
    int cycles;
    std::initializer_list<reg_value> after;
};

class ProgramRows : public Cpu {
  protected:
    void run_rows(std::initializer_list<program_row> rows) {
        for (const program_row &r : rows) {
            SCOPED_TRACE(r.what);
            SetUp();
            words(0x1000, r.program);
            for (auto [a, w] : r.memory) poke16(a, w);
            for (reg_value v : r.before) m68k_reg(cpu, v.index) = v.value;
            accesses.clear();
            EXPECT_EQ(step(), r.cycles);
            EXPECT_EQ(trace(), r.accesses);
            for (reg_value v : r.after) EXPECT_EQ(m68k_reg(cpu, v.index), v.value) << "register " << v.index;
            EXPECT_EQ(cpu.pc, 0x1000u + 2 * (u32)r.program.size());
        }
    }
};

} // namespace flat
