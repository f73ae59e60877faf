// Single-operand operations: which callbacks each form makes (TAS on the
// main and the sub 68000, write-only CLR, read-only TST, NBCD of zero), and
// the NBCD and NEGX flag rules that the vectors leave open or mask.

#include "tests/core/m68k/program_rows.h"

using namespace flat;

using SingleOperand = ProgramRows;

// A byte at an even address is the high half of its word, so $0100 at $2000 makes NBCD read $01
// and store $99, which is 100 - 1 in BCD. The NOT.L row expects two whole long accesses, neither
// split nor turned into an address error.
TEST_F(SingleOperand, CallbacksOfTheMemoryForms) {
    run_rows({
        {"TAS (A0) on the main 68000 only reads", {0x4ad0}, {{A0, 0x2000}}, {}, "r1 2000=0", 18, {}},
        {"TAS -(A7) steps by 2", {0x4ae7}, {{A7, 0x8000}}, {}, "r1 7ffe=0", 20, {{A7, 0x7ffe}}},
        {"CLR.W (A0)+ writes without reading", {0x4258}, {{A0, 0x2000}}, {{0x2000, 0x1234}}, "w2 2000=0", 12,
         {{A0, 0x2002}}},
        {"CLR.B -(A7) steps A7 by 2", {0x4227}, {{A7, 0x8000}}, {}, "w1 7ffe=0", 14, {{A7, 0x7ffe}}},
        {"TST.L -(A1) reads and writes nothing", {0x4aa1}, {{A1, 0x2004}}, {{0x2000, 0x8000}}, "r4 2000=80000000",
         14, {{A1, 0x2000}}},
        {"NOT.L (A0) at an odd address: one read, one write", {0x4690}, {{A0, 0x2001}}, {}, "r4 2001=0, w4 2001=ffffffff",
         20, {}},
        {"NEG.W ($3000).W", {0x4478, 0x3000}, {}, {{0x3000, 0x0001}}, "r2 3000=1, w2 3000=ffff", 16, {}},
        {"NBCD (A0) of 0 with X clear writes nothing", {0x4810}, {{A0, 0x2000}}, {}, "r1 2000=0", 12, {}},
        {"NBCD (A0) of $01", {0x4810}, {{A0, 0x2000}}, {{0x2000, 0x0100}}, "r1 2000=1, w1 2000=99", 12, {}},
    });
}

TEST_F(SingleOperand, TasWritesBackOnlyOnTheSubCpu) {
    m68k_context &sub = m68k_sub;
    attach(sub);
    sub.sr = 0x2700;
    sub.pc = 0x1000;
    sub.areg[0] = 0x2000;
    words(0x1000, {0x4ad0});
    // m68k_execute_one runs the context that m68k_current points to, so this selects the sub for
    // the TAS.
    m68k_current = &sub;
    EXPECT_EQ(m68k_execute_one(), 18);
    EXPECT_EQ(trace(), "r1 2000=0, w1 2000=80");
    EXPECT_EQ(sub.sr, 0x2704); // flags from the byte as it was
    // A failed EXPECT does not return, so the main context is put back even then and later tests
    // do not start on the sub.
    m68k_current = &cpu;
}

TEST_F(SingleOperand, RegisterResultsAndFlags) {
    struct row {
        const char *what;
        u16 opword;
        u32 d0;
        u16 sr_before;
        u32 d0_after;
        u16 sr_after;
        int cycles;
    };
    // NBCD can be worked as $9a - D0 - X, with a low digit of $a becoming 0 and a carry: $bf with
    // X gives $da, then $e0. NBCD and NEGX may clear Z but do not set it, so a chain over several
    // operands ends with Z set only if every part was 0.
    const row rows[] = {
        {"NBCD D0 of 0, X clear: unchanged, N set, Z and V kept", 0x4800, 0x1200, 0x2706, 0x1200, 0x270e, 6},
        {"NBCD D0 of 0, X set", 0x4800, 0x1200, 0x2714, 0x1299, 0x2719, 6},
        {"NBCD D0 of $01 clears Z, keeps V", 0x4800, 0x01, 0x2706, 0x99, 0x271b, 6},
        {"NBCD D0 of $10", 0x4800, 0x10, 0x2700, 0x90, 0x2719, 6},
        {"NBCD D0 of $99 with X set", 0x4800, 0x99, 0x2714, 0x00, 0x2715, 6},
        {"NBCD D0 of $bf with X set corrects the digit $a", 0x4800, 0xbf, 0x2710, 0xe0, 0x2719, 6},
        {"NEGX.W of $ffff with X set: 0, Z kept set", 0x4040, 0xffff, 0x2714, 0, 0x2715, 4},
        {"NEGX.W of $ffff with X set: 0, Z kept clear", 0x4040, 0xffff, 0x2710, 0, 0x2711, 4},
        {"NEGX.L of all ones with X set: the 33-bit borrow", 0x4080, 0xffffffff, 0x2710, 0, 0x2711, 6},
        {"NEGX.B of $80 with X clear sets V", 0x4000, 0x80, 0x2704, 0x80, 0x271b, 4},
        {"NEGX.B of $80 with X set", 0x4000, 0x80, 0x2714, 0x7f, 0x2711, 4},
        {"TAS D0 writes on the main 68000 too", 0x4ac0, 0x7f, 0x270f, 0xff, 0x2700, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // step() moves the PC on, so each row needs SetUp to put it back at $1000 before its own
        // D0 and SR go in.
        SetUp();
        words(0x1000, {r.opword});
        cpu.dreg[0] = r.d0;
        cpu.sr = r.sr_before;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.dreg[0], r.d0_after);
        EXPECT_EQ(cpu.sr, r.sr_after);
    }
}
