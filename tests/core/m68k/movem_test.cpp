// MOVEM: register order and the reversed mask of -(An), the split long
// stores, the write-back rules when An is in the list, sign extension,
// PC-relative bases and the costs by register count.

#include "tests/core/m68k/program_rows.h"

using namespace flat;

using Movem = ProgramRows;

// The two masks name the same fifteen registers in opposite bit orders. For -(A7), bit 15 is D0
// and bit 1 is A6, giving 0xfffe; for (A7)+, bit 0 is D0 and bit 14 is A6, giving 0x7fff. A7 is in
// neither list.
TEST_F(Movem, SaveAndRestoreFifteenRegistersOnTheStack) {
    // MOVEM.L D0-D7/A0-A6,-(A7), then MOVEM.L (A7)+,D0-D7/A0-A6.
    words(0x1000, {0x48e7, 0xfffe, 0x4cdf, 0x7fff});
    // Each register gets its number in both halves, so a swapped register or word shows up. A6,
    // number 14, holds 0x0e00100e and is therefore stored as 0x100e, then 0x0e00.
    for (u32 k = 0; k < 15; k++) m68k_reg(cpu, k) = (k << 24) | (0x1000 + k);
    // A base of 8 plus 8 for each of 15 longs; the restore below has a base of 12, hence 132.
    EXPECT_EQ(step(), 128);
    EXPECT_EQ(cpu.areg[7], 0x8000u - 60);
    ASSERT_EQ(accesses.size(), 30u);
    // A6 first, low word at the top; D0 last, at the bottom.
    EXPECT_EQ(accesses[0], (bus_access{'w', 2, 0x7ffe, 0x100e, &cpu}));
    EXPECT_EQ(accesses[1], (bus_access{'w', 2, 0x7ffc, 0x0e00, &cpu}));
    EXPECT_EQ(accesses[29], (bus_access{'w', 2, 0x8000 - 60, 0x0000, &cpu}));
    // Although stored downwards, the block reads upwards in register order, D0 at the bottom and
    // A6 at 0x7ffc, which is what lets the ascending restore match.
    for (u32 k = 0; k < 15; k++) EXPECT_EQ(peek32(0x8000 - 60 + 4 * k), m68k_reg(cpu, k)) << k;

    const u32 saved_a7 = cpu.areg[7];
    // Cleared so that the comparison after the restore can pass only with values loaded from
    // memory.
    for (u32 k = 0; k < 15; k++) m68k_reg(cpu, k) = 0;
    accesses.clear();
    EXPECT_EQ(step(), 132);
    EXPECT_EQ(cpu.areg[7], saved_a7 + 60);
    // The restore makes one long read per register, against two word writes per register in the
    // save.
    ASSERT_EQ(accesses.size(), 15u);
    EXPECT_EQ(accesses[0].address, saved_a7);
    for (u32 k = 0; k < 15; k++) EXPECT_EQ(m68k_reg(cpu, k), (k << 24) | (0x1000 + k)) << k;
}

TEST_F(Movem, Forms) {
    // In (8,A0,D2.W) only D2's low word counts, so the first address is 0x2000 + 8 + 0x10 =
    // 0x2018. In (2,PC) the displacement word sits at 0x1004, after the opword and mask, which
    // gives 0x1006.
    run_rows({
        {"MOVEM.W (A0)+,D0/A1 sign-extends into whole registers", {0x4c98, 0x0201}, {{A0, 0x2000}},
         {{0x2000, 0x8000}, {0x2002, 0x0001}}, "r2 2000=8000, r2 2002=1", 20,
         {{D0, 0xffff8000}, {A1, 0x00000001}, {A0, 0x2004}}},
        {"MOVEM.L (A0)+,D1/A0: A0 ends at the final address", {0x4cd8, 0x0102}, {{A0, 0x2000}},
         {{0x2000, 0x1111}, {0x2002, 0x2222}, {0x2004, 0x3333}}, "r4 2000=11112222, r4 2004=33330000", 28,
         {{D1, 0x11112222}, {A0, 0x2008}}},
        {"MOVEM.W (A0)+,A0", {0x4c98, 0x0100}, {{A0, 0x2000}}, {{0x2000, 0x5555}}, "r2 2000=5555", 16,
         {{A0, 0x2002}}},
        {"MOVEM.L (A0),D0/A0/A1: addresses do not follow the loaded A0", {0x4cd0, 0x0301}, {{A0, 0x2000}},
         {{0x2006, 0x0010}, {0x200a, 0x0020}}, "r4 2000=0, r4 2004=10, r4 2008=20", 36,
         {{D0, 0}, {A0, 0x10}, {A1, 0x20}}},
        {"MOVEM.W A0,-(A0) stores A0 from before the instruction", {0x48a0, 0x0080}, {{A0, 0x2000}}, {},
         "w2 1ffe=2000", 12, {{A0, 0x1ffe}}},
        {"MOVEM.L D0,-(A7): the long as two words, low first", {0x48e7, 0x8000}, {{D0, 0x12345678}}, {},
         "w2 7ffe=5678, w2 7ffc=1234", 16, {{A7, 0x7ffc}}},
        {"MOVEM.W D0/A1,(A2) stores low words", {0x4892, 0x0201}, {{D0, 0x12348765}, {A1, 0xabcd0001}, {A2, 0x3000}},
         {}, "w2 3000=8765, w2 3002=1", 16, {{A2, 0x3000}}},
        {"MOVEM.L D0/D1,(8,A0,D2.W): mask first, then the index word", {0x48f0, 0x0003, 0x2008},
         {{D0, 0xaaaa5555}, {D1, 0x12345678}, {D2, 0xffff0010}, {A0, 0x2000}}, {},
         "w4 2018=aaaa5555, w4 201c=12345678", 30, {}},
        {"MOVEM.W (2,PC),D0: the base is the word after the mask", {0x4cba, 0x0001, 0x0002}, {}, {{0x1006, 0x7abc}},
         "r2 1006=7abc", 20, {{D0, 0x7abc}}},
        {"an empty list to -(A7) costs the base alone", {0x48e7, 0x0000}, {}, {}, "", 8, {{A7, 0x8000}}},
        {"an empty list from (A7)+", {0x4c9f, 0x0000}, {}, {}, "", 12, {{A7, 0x8000}}},
    });
}
