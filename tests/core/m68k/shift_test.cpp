// Shifts and rotates: every kind at the counts where the operand size
// matters (0, the size, beyond it, the ROX multiples of size + 1), the count
// taken mod 64 from Dx before Dy is written, the count-dependent cost, and
// the memory forms' one-bit shift of a word.

#include "tests/core/m68k/data_cases.h"

using namespace flat;
using namespace data_cases;

using ShiftRotate = DataCpu;

// Register forms: shifted register D0, count register D1.
TEST_F(ShiftRotate, RegisterForms) {
    check({
        {"ASR.W D1,D0 by 20 fills with the sign", {0xe260}, 0x12348000, 20, 0, 0x1234ffff, 20, X | N | C, 46},
        {"LSR.L D1,D0 by 32: the last bit out is bit 31", {0xe2a8}, 0x80000000, 32, 0, 0, 32, X | Z | C, 72},
        {"LSR.L D1,D0 by 33: nothing left to shift out", {0xe2a8}, 0x80000000, 33, X | C, 0, 33, Z, 74},
        {"ASR.L D1,D0 by 40 gives the sign bit", {0xe2a0}, 0x80000000, 40, 0, 0xffffffff, 40, X | N | C, 88},
        {"ASL.B D1,D0 by 8: V as the bits were not all equal", {0xe320}, 0x01, 8, 0, 0, 8, X | Z | V | C, 22},
        {"ASL.B #8,D0", {0xe100}, 0x01, 0, 0, 0, 0, X | Z | V | C, 22},
        {"LSL.B D1,D0 by 8", {0xe328}, 0x01, 8, 0, 0, 8, X | Z | C, 22},
        {"ASL.B D1,D0 by 1 of $C0: the sign never changed", {0xe320}, 0xc0, 1, 0, 0x80, 1, X | N | C, 8},
        {"ASL.B D1,D0 by 2 of $A0: bit 6 differs from the sign", {0xe320}, 0xa0, 2, 0, 0x80, 2, N | V, 10},
        {"ASL.W D1,D0 by 17 of 0 leaves V clear", {0xe360}, 0, 17, 0, 0, 17, Z, 40},
        {"ASL.L D1,D0 by 32: C = X = bit 0", {0xe3a0}, 0x00000001, 32, 0, 0, 32, X | Z | V | C, 72},
        {"ASL.B D1,D0 by 64 counts 0", {0xe320}, 0x80, 64, X | V | C, 0x80, 64, X | N, 6},
        {"ROXL.B D1,D0 by 64 copies X to C", {0xe330}, 0x00, 64, X, 0, 64, X | Z | C, 6},
        {"ROXL.B D1,D0 by 9 copies X to C", {0xe330}, 0x42, 9, X, 0x42, 9, X | C, 24},
        {"ROXR.W D1,D0 by 17 copies X to C", {0xe270}, 0x1234, 17, 0, 0x1234, 17, 0, 40},
        {"ROXR.L D1,D0 by 1", {0xe2b0}, 1, 1, 0, 0, 1, X | Z | C, 10},
        {"ROXL.L D1,D0 by 32", {0xe3b0}, 0x80000003, 32, X, 0xc0000001, 32, X | N | C, 72},
        {"ROXR.L D1,D0 by 32", {0xe2b0}, 0x80000002, 32, X, 0x00000005, 32, X | C, 72},
        {"ROXL.W D1,D0 by 16 rotates right by one through X", {0xe370}, 0x0001, 16, X, 0x8000, 16, X | N | C, 38},
        {"ROL.W D1,D0 by 16", {0xe378}, 0x8001, 16, X, 0x8001, 16, X | N | C, 38},
        {"ROL.B D1,D0 by 63 keeps X", {0xe338}, 0x01, 63, X, 0x80, 63, X | N, 132},
        {"ROR.L #8,D0", {0xe098}, 0x12345681, 0, 0, 0x81123456, 0, N | C, 24},
        {"ROR.B D1,D0 by 0 clears C", {0xe238}, 0x01, 0, X | C, 0x01, 0, X, 6},
    });
}

TEST_F(ShiftRotate, CountRegisterIsReadFirst) {
    // ASL.B D0,D0 shifts 3 by 3; bits 6-31 of the count are ignored (ASL.L D1,D0
    // by $FFFFFFC1 is by 1).
    check({
        {"ASL.B D0,D0", {0xe120}, 0x03, 0, 0, 0x18, 0, 0, 12},
        {"ASL.L D1,D0 by $FFFFFFC1", {0xe3a0}, 0x40000000, 0xffffffc1, 0, 0x80000000, 0xffffffc1, N | V, 10},
    });
}

TEST_F(ShiftRotate, MemoryFormsShiftAWordByOne) {
    // ASL.W (A0): V from bits 15 and 14.
    words(0x1000, {0xe1d0, 0xe4e7, 0xe6d0});
    cpu.areg[0] = 0x3000;
    poke16(0x3000, 0x4000);
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(bus(), "r2@3000 w2@3000");
    EXPECT_EQ(peek16(0x3000), 0x8000u);
    EXPECT_EQ(cpu.sr & 0x1f, N | V);

    // ROXR.W -(A7) with X: X into bit 15, bit 0 into X.
    cpu.sr = 0x2710;
    cpu.areg[7] = 0x2000;
    poke16(0x1ffe, 0x0001);
    EXPECT_EQ(step(), 14);
    EXPECT_EQ(peek16(0x1ffe), 0x8000u);
    EXPECT_EQ(cpu.areg[7], 0x1ffeu);
    EXPECT_EQ(cpu.sr & 0x1f, X | N | C);

    // ROR.W (A0) leaves X as it was.
    cpu.sr = 0x2700;
    poke16(0x3000, 0x0001);
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(peek16(0x3000), 0x8000u);
    EXPECT_EQ(cpu.sr & 0x1f, N | C);
}
