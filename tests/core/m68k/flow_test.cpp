// Branches, jumps and subroutines where the vectors cannot show them: short
// conditional branches with odd displacements, targets in other fetch banks
// whose host memory lies elsewhere, and odd targets with the instruction's
// own stack and register effects under the address-error frame.

#include <functional>

#include "tests/core/m68k/flat_cpu.h"

using namespace flat;

using Flow = Cpu;

namespace {
constexpr u16 BEQ_S = 0x6700, BCC_S = 0x6400, BRA_S = 0x6000, BSR_S = 0x6100, BSR_W = 0x6100;
constexpr u16 BEQ_W = 0x6700, DBF_D3 = 0x51cb, JSR_A0 = 0x4e90, JMP_AW = 0x4ef8, RTS = 0x4e75, RTR = 0x4e77;
constexpr u16 ORI_B_D0 = 0x0000; // ORI.B #imm,D0: 8 cycles, shows which memory it was fetched from
} // namespace

TEST_F(Flow, ShortConditionalBranchDropsBitZero) {
    struct row {
        const char *what;
        u16 opword;
        u16 sr;
        u32 pc;
        int cycles;
    };
    const row rows[] = {
        {"taken", BEQ_S | 0x10, 0x2704, 0x1012, 10},
        {"not taken", BEQ_S | 0x10, 0x2700, 0x1002, 8},
        {"odd displacement", BEQ_S | 0x11, 0x2704, 0x1012, 10},
        {"displacement -1: the branch itself", BEQ_S | 0xff, 0x2704, 0x1000, 10},
        {"backwards", BCC_S | 0xf0, 0x2700, 0x0ff2, 10},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, {r.opword});
        cpu.sr = r.sr;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.pc, r.pc);
        EXPECT_FALSE(cpu.exec_flags & M68K_FLAG_ADDRESS_ERROR);
    }
}

TEST_F(Flow, BranchesIntoAnotherBankFetchThroughTheFetchMap) {
    // Bank 1 lives in a buffer of its own. A run that branches into it must
    // fetch the next instruction there: ORI.B #1,D0 marks the right one, the
    // zero words of flat memory are ORI.B #0,D0.
    alignas(2) static u8 bank1[0x10000];
    auto put = [&](u32 a, std::initializer_list<u16> w) {
        for (u16 x : w) {
            bank1[(a & 0xffff) ^ 1] = (u8)(x >> 8), bank1[((a + 1) & 0xffff) ^ 1] = (u8)x;
            a += 2;
        }
    };
    struct row {
        const char *what;
        u32 from;
        u16 opword;
        u32 target;
        bool into_bank1;
    };
    const row rows[] = {
        {"BCC.S forward over the bank's end", 0xfff0, BCC_S | 0x10, 0x10002, true},
        {"BCC.S backward into bank 0", 0x10010, BCC_S | 0xe0, 0x0fff2, false},
        {"BCC.S over the top of the 24-bit space", 0xfffff0, BCC_S | 0x10, 0x1000002, false},
        {"BRA.S", 0xfff0, BRA_S | 0x10, 0x10002, true},
        {"JMP (xxx).W", 0xfff0, JMP_AW, 0xffff8000, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        cpu.fetch_bank[1] = (uintptr_t)bank1 - 0x10000;
        std::memset(bank1, 0, sizeof bank1);
        if ((r.from >> 16) == 1)
            put(r.from, {r.opword});
        else
            words(r.from, {r.opword, 0x8000});
        if (r.into_bank1)
            put(r.target, {ORI_B_D0, 0x0001});
        else
            words(r.target & 0xfffffe, {ORI_B_D0, 0x0001});
        cpu.pc = r.from;
        // The branch (10 cycles, JMP 10) leaves 2, so ORI follows in the run.
        EXPECT_EQ(m68k_run(12, M68K_RUN_SINGLE), 18);
        EXPECT_EQ(cpu.dreg[0], 1u);
        EXPECT_EQ(cpu.pc, r.target + 4);
    }
}

TEST_F(Flow, OddTargetsRaiseTheAddressErrorAfterTheInstructionsEffects) {
    // The frame (14 bytes, first word the target's low word) lies below what
    // the instruction pushed; pops and the DBcc decrement stay done.
    struct row {
        const char *what;
        std::initializer_list<u16> program;
        std::function<void()> setup;
        u32 target;
        u32 a7;                    // A7 before the frame is written
        std::function<void()> check;
    };
    const row rows[] = {
        {"BRA.S", {BRA_S | 0x11}, [] {}, 0x1013, 0x8000, [] {}},
        {"BEQ.W", {BEQ_W, 0x0011}, [] { m68k_main.sr = 0x2704; }, 0x1013, 0x8000, [] {}},
        {"BSR.S pushes first", {BSR_S | 0x11}, [] {}, 0x1013, 0x7ffc,
         [] { EXPECT_EQ(peek32(0x7ffc), 0x1002u); }},
        {"BSR.W pushes first", {BSR_W, 0x0101}, [] {}, 0x1103, 0x7ffc,
         [] { EXPECT_EQ(peek32(0x7ffc), 0x1004u); }},
        {"JSR (A0) pushes first", {JSR_A0}, [] { m68k_main.areg[0] = 0x3001; }, 0x3001, 0x7ffc,
         [] { EXPECT_EQ(peek32(0x7ffc), 0x1002u); }},
        {"JMP (xxx).W", {JMP_AW, 0x8001}, [] {}, 0xffff8001, 0x8000, [] {}},
        {"RTS pops first", {RTS}, [] { poke32(0x8000, 0x3001); }, 0x3001, 0x8004, [] {}},
        {"RTR pops and keeps the new CCR", {RTR},
         [] {
             poke16(0x8000, 0xff1f);
             poke32(0x8002, 0x3001);
         },
         0x3001, 0x8006, [] { EXPECT_EQ(m68k_main.sr, 0x271f); }},
        {"DBF counts down first", {DBF_D3, 0x0101}, [] { m68k_main.dreg[3] = 0x12340005; }, 0x1103, 0x8000,
         [] { EXPECT_EQ(m68k_main.dreg[3], 0x12340004u); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        vector(3, 0x4000);
        words(0x1000, r.program);
        r.setup();
        EXPECT_EQ(step(), 0); // the slice is used up
        EXPECT_TRUE(cpu.exec_flags & M68K_FLAG_ADDRESS_ERROR);
        EXPECT_EQ(cpu.pc, 0x4000u);
        EXPECT_EQ(cpu.areg[7], r.a7 - 14);
        EXPECT_EQ(peek16(r.a7 - 14), r.target & 0xffff);
        EXPECT_EQ(peek16(r.a7 - 6), 0x0012u);
        r.check();
    }
}
