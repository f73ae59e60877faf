// LEA, PEA, LINK, UNLK, NOP, MOVE from SR and MOVE to CCR: addresses kept
// whole, the stack pointer a push or pop leaves, the split push of LINK A7,
// and which status bits the two status moves read and write.

#include "tests/core/m68k/program_rows.h"

using namespace flat;

using AddressAndStatusMoves = ProgramRows;

// Registers a row does not list keep what SetUp gave them; the expected pushes show A7 starting at
// 0x8000 and SR at 0x2700. Only the registers in a row's last list are compared, so the MOVE
// (A0),CCR row checks the word read, cost and PC but not the flags.
TEST_F(AddressAndStatusMoves, Forms) {
    // LINK A6,#-8 traced: the push takes A7 from 0x8000 to 0x7ffc, A6 receives 0x7ffc, and adding
    // -8 leaves A7 at 0x7ff4. PEA (4,PC,D0.W) starts from its extension word at 0x1002; adding 4
    // and D0's sign-extended low word, -2, gives 0x1004.
    run_rows({
        {"LINK A6,#-8", {0x4e56, 0xfff8}, {{A6, 0x12345678}}, {}, "w4 7ffc=12345678", 16,
         {{A6, 0x7ffc}, {A7, 0x7ff4}}},
        {"LINK A7,#-8 pushes the lowered A7 as two words", {0x4e57, 0xfff8}, {}, {}, "w2 7ffe=7ffc, w2 7ffc=0", 16,
         {{A7, 0x7ff4}}},
        {"UNLK A6", {0x4e5e}, {{A6, 0x7ffc}}, {{0x7ffc, 0x00ab}, {0x7ffe, 0xcdef}}, "r4 7ffc=abcdef", 12,
         {{A6, 0xabcdef}, {A7, 0x8000}}},
        {"UNLK A7 adds nothing after the load", {0x4e5f}, {{A7, 0x7ffc}}, {{0x7ffc, 0x0001}, {0x7ffe, 0x2000}},
         "r4 7ffc=12000", 12, {{A7, 0x12000}}},
        {"PEA (A7) pushes A7 from before the push", {0x4857}, {}, {}, "w4 7ffc=8000", 12, {{A7, 0x7ffc}}},
        {"PEA (8,A7)", {0x486f, 0x0008}, {}, {}, "w4 7ffc=8008", 16, {{A7, 0x7ffc}}},
        {"PEA (4,PC,D0.W)", {0x487b, 0x0004}, {{D0, 0x1234fffe}}, {}, "w4 7ffc=1004", 20, {}},
        {"LEA ($8000).W,A0 sign-extends", {0x41f8, 0x8000}, {}, {}, "", 8, {{A0, 0xffff8000}}},
        {"LEA (xxx).L,A0 keeps bits 24-31", {0x41f9, 0xab12, 0x3456}, {}, {}, "", 12, {{A0, 0xab123456}}},
        {"LEA (6,PC),A0: the base is the displacement word", {0x41fa, 0x0006}, {}, {}, "", 8, {{A0, 0x1008}}},
        {"LEA (2,A0,D0.L),A1", {0x43f0, 0x0802}, {{A0, 0x2000}, {D0, 0x10000}}, {}, "", 12, {{A1, 0x12002}}},
        {"NOP", {0x4e71}, {}, {}, "", 4, {}},
        {"MOVE SR,-(A7)", {0x40e7}, {}, {}, "w2 7ffe=2700", 14, {{A7, 0x7ffe}}},
        {"MOVE SR,(A0) writes without reading", {0x40d0}, {{A0, 0x2001}}, {}, "w2 2001=2700", 12, {}},
        {"MOVE (A0),CCR", {0x44d0}, {{A0, 0x2000}}, {{0x2000, 0xff15}}, "r2 2000=ff15", 16, {}},
    });
}

TEST_F(AddressAndStatusMoves, StatusMovesTouchOnlyTheirBits) {
    struct row {
        const char *what;
        std::initializer_list<u16> program;
        u16 sr_before;
        u16 sr_after;
        u32 d0_after;
        int cycles;
    };
    const row rows[] = {
        {"MOVE #$FFFF,CCR sets X N Z V C, keeps T, S and the mask", {0x44fc, 0xffff}, 0x8300, 0x831f, 0xaaaaaaaa, 16},
        {"MOVE #0,CCR", {0x44fc, 0x0000}, 0x271f, 0x2700, 0xaaaaaaaa, 16},
        {"MOVE SR,D0 in user mode: no privilege check", {0x40c0}, 0x0015, 0x0015, 0xaaaa0015, 6},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, r.program);
        cpu.sr = r.sr_before;
        // The pattern shows how much of D0 is written: MOVE SR,D0 must keep 0xaaaa in the high
        // word, and the CCR moves must change nothing.
        cpu.dreg[0] = 0xaaaaaaaa;
        // With the interrupt level at 7 and the deferred count zeroed, the check after the step
        // fails if a status move alters that count.
        cpu.irq_level = 7;
        m68k_cycles_deferred = 0;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.sr, r.sr_after);
        EXPECT_EQ(cpu.dreg[0], r.d0_after);
        EXPECT_EQ(m68k_cycles_deferred, 0);
        EXPECT_EQ(cpu.pc, 0x1000u + 2 * (u32)r.program.size());
    }
}
