// ADDQ, SUBQ and MOVEQ: the quick value 8, carries and overflows at each
// size, whole-register address arithmetic without flags, the steps of
// (An)+ and -(An), and one read and one write per memory operand.

#include "tests/core/m68k/program_rows.h"

using namespace flat;

using Quick = ProgramRows;

// The quick value sits in opword bits 11-9, where 0 stands for 8: 0x5000 adds 8 to 0xf8, the byte
// wraps to 0 and X, Z and C are set, 0x15 in the low byte of SR. The upper 24 bits of D0 stay.
TEST_F(Quick, RegisterResultsAndFlags) {
    struct row {
        const char *what;
        u16 opword;
        u32 before;
        u16 sr_before;
        u32 after;
        u16 sr_after;
        int cycles;
    };
    // The register is D0 (A0 for the address-register rows).
    const row rows[] = {
        {"ADDQ.B #8 on $f8: carry, extend, zero", 0x5000, 0x123456f8, 0x2700, 0x12345600, 0x2715, 4},
        {"ADDQ.B #1 on $7f: overflow, negative", 0x5200, 0x7f, 0x2700, 0x80, 0x270a, 4},
        {"SUBQ.B #1 on $80: overflow", 0x5300, 0x80, 0x2700, 0x7f, 0x2702, 4},
        {"SUBQ.B #1 on 0: borrow", 0x5300, 0xab00, 0x2704, 0xabff, 0x2719, 4},
        {"ADDQ.W #1 on $ffff keeps the high word", 0x5240, 0x1234ffff, 0x2700, 0x12340000, 0x2715, 4},
        {"ADDQ.L #1 on all ones", 0x5280, 0xffffffff, 0x2700, 0, 0x2715, 8},
        {"ADDQ.L #1 on the largest positive long", 0x5280, 0x7fffffff, 0x2700, 0x80000000, 0x270a, 8},
        {"SUBQ.L #8 on 7", 0x5180, 7, 0x2700, 0xffffffff, 0x2719, 8},
        {"ADDQ.W #1,A0 on $ffff: all 32 bits, no flags", 0x5248, 0xffff, 0x2715, 0x10000, 0x2715, 8},
        {"SUBQ.W #1,A0 on 0", 0x5348, 0, 0x270a, 0xffffffff, 0x270a, 8},
        {"SUBQ.L #2,A0", 0x5588, 0x10001, 0x2700, 0xffff, 0x2700, 8},
        {"MOVEQ #-1,D0 keeps X", 0x70ff, 0, 0x2713, 0xffffffff, 0x2718, 4},
        {"MOVEQ #0,D0", 0x7000, 0x12345678, 0x270b, 0, 0x2704, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, {r.opword});
        // Bits 5-3 are the mode, and 1 selects an address register. In MOVEQ those bits belong to
        // the data: #-1 gives 7 and #0 gives 0, so both pick D0, but a new MOVEQ row must avoid
        // data with 001 there, such as #8.
        const int reg = ((r.opword >> 3) & 7) == 1 ? A0 : D0;
        m68k_reg(cpu, reg) = r.before;
        cpu.sr = r.sr_before;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(m68k_reg(cpu, reg), r.after);
        EXPECT_EQ(cpu.sr, r.sr_after);
    }
}

// Rows without memory words count on SetUp leaving zeros there. Longs are read and written whole
// even through -(An), unlike the split store of MOVE.L. Flags are not compared in these rows.
TEST_F(Quick, MemoryOperands) {
    run_rows({
        {"ADDQ.B #1,(A7)+ steps A7 by 2", {0x521f}, {}, {{0x8000, 0x4100}}, "r1 8000=41, w1 8000=42", 12,
         {{A7, 0x8002}}},
        {"ADDQ.B #1,(A0)+ steps A0 by 1", {0x5218}, {{A0, 0x2000}}, {}, "r1 2000=0, w1 2000=1", 12, {{A0, 0x2001}}},
        {"ADDQ.W #1,(A0)+ at an odd address", {0x5258}, {{A0, 0x2001}}, {}, "r2 2001=0, w2 2001=1", 12,
         {{A0, 0x2003}}},
        {"ADDQ.L #1,-(A7)", {0x52a7}, {}, {}, "r4 7ffc=0, w4 7ffc=1", 22, {{A7, 0x7ffc}}},
        {"SUBQ.L #1,-(A0)", {0x53a0}, {{A0, 0x2004}}, {}, "r4 2000=0, w4 2000=ffffffff", 22, {{A0, 0x2000}}},
        {"ADDQ.L #3,(xxx).L", {0x56b9, 0x0012, 0x3456}, {}, {{0x123458, 0x0001}}, "r4 123456=1, w4 123456=4", 28,
         {}},
    });
}

TEST_F(Quick, ByteReadsIgnoreTheBitsAboveTheByte) {
    words(0x1000, {0x5210}); // ADDQ.B #1,(A0)
    cpu.areg[0] = 0x2000;
    cpu.read_byte = [](u32) -> u32 { return 0xffffff7f; };
    step();
    // Only the read callback is replaced, so the write is still logged. Its value must be exactly
    // 0x80: adding 1 to the unmasked read would give 0xffffff80.
    EXPECT_EQ(accesses.back(), (bus_access{'w', 1, 0x2000, 0x80, &cpu}));
    EXPECT_EQ(cpu.sr & 0x1f, 0x0a); // N and V of $7f + 1, no carry
}
