#pragma once
// Table-driven checks for the data instructions of lines 8 to E: one
// instruction on D0 and D1 with the condition codes before and after.

#include <string>

#include "tests/core/m68k/flat_cpu.h"

namespace data_cases {

// Condition-code bits of the status register.
constexpr u8 X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

struct reg_case {
    const char *what;
    std::initializer_list<u16> program; // at 0x1000
    u32 d0, d1;
    u8 ccr;
    u32 d0_after, d1_after;
    u8 ccr_after;
    int cycles;
};

// Each case on a fresh CPU: registers, CCR, cycles, and the PC past the
// program (so past exactly the extension words it holds).
class DataCpu : public flat::Cpu {
  protected:
    void check(std::initializer_list<reg_case> cases) {
        for (const reg_case &c : cases) {
            SCOPED_TRACE(c.what);
            SetUp();
            flat::words(0x1000, c.program);
            cpu.dreg[0] = c.d0;
            cpu.dreg[1] = c.d1;
            cpu.sr = (u16)(0x2700 | c.ccr);
            EXPECT_EQ(step(), c.cycles);
            EXPECT_EQ(cpu.dreg[0], c.d0_after);
            EXPECT_EQ(cpu.dreg[1], c.d1_after);
            EXPECT_EQ(cpu.sr & 0x1f, c.ccr_after);
            EXPECT_EQ(cpu.pc, 0x1000 + 2 * (u32)c.program.size());
        }
    }
    // The data accesses of the last step, as 'r'/'w', size and address.
    static std::string bus() {
        std::string s;
        char buf[32];
        for (const flat::bus_access &a : flat::accesses) {
            std::snprintf(buf, sizeof buf, "%s%c%d@%x", s.empty() ? "" : " ", a.kind, a.size, a.address);
            s += buf;
        }
        return s;
    }
};

} // namespace data_cases
