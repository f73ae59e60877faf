// ADD, SUB and CMP: the carry at bit 8 for bytes and words and from the
// halves for longs, overflow, X written by ADD and SUB and kept by CMP,
// the long costs of register and immediate sources, and the memory forms.

#include "tests/core/m68k/data_cases.h"

using namespace flat;
using namespace data_cases;

using AddSubCmp = DataCpu;

TEST_F(AddSubCmp, FlagsAndCosts) {
    check({
        {"ADD.B D1,D0 carries out of bit 7", {0xd001}, 0x123456ff, 0x01, 0, 0x12345600, 0x01, X | Z | C, 4},
        {"ADD.B 0x7F + 0x01 overflows", {0xd001}, 0x7f, 0x01, 0, 0x80, 0x01, N | V, 4},
        {"SUB.W D1,D0 borrows", {0x9041}, 0x12340000, 1, 0, 0x1234ffff, 1, X | N | C, 4},
        {"SUB.B 0x80 - 0x01 overflows", {0x9001}, 0x80, 1, 0, 0x7f, 1, V, 4},
        {"SUB.L #1,D0 overflows", {0x90bc, 0, 1}, 0x80000000, 0, 0, 0x7fffffff, 0, V, 16},
        {"SUB.L D1,D0 borrows", {0x9081}, 0, 1, 0, 0xffffffff, 1, X | N | C, 8},
        {"ADD.L D0,D0 carries out of bit 31", {0xd080}, 0x80000000, 0, 0, 0, 0, X | Z | V | C, 8},
        {"ADD.L 0xFFFFFFFF + 1", {0xd081}, 0xffffffff, 1, 0, 0, 1, X | Z | C, 8},
        {"ADD.L #imm,D0", {0xd0bc, 0, 5}, 5, 0, X, 10, 0, 0, 16},
        {"CMP.L D1,D0 equal: Z set, X kept", {0xb081}, 0x1234, 0x1234, X | N | C, 0x1234, 0x1234, X | Z, 6},
        {"CMP.L #imm,D0", {0xb0bc, 0, 5}, 5, 0, 0, 5, 0, Z, 14},
        {"CMP.B D1,D0 borrows, X kept clear", {0xb001}, 0, 1, 0, 0, 1, N | C, 4},
        {"CMP.B D1,D0 borrows, X kept set", {0xb001}, 0, 1, X, 0, 1, X | N | C, 4},
        {"CMP.W #1,D0: 0x8000 - 1 overflows (LT)", {0xb07c, 1}, 0x8000, 0, 0, 0x8000, 0, V, 8},
    });
}

TEST_F(AddSubCmp, AddressRegisterAndMemoryOperands) {
    // ADD.W A1,D0 adds A1's low word.
    words(0x1000, {0xd049, 0x911f, 0xd3a0});
    cpu.areg[1] = 0x12348000;
    cpu.dreg[0] = 0x00010001;
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(cpu.dreg[0], 0x00018001u);

    // SUB.B D0,(A7)+: the byte at A7, A7 raised by 2.
    cpu.dreg[0] = 1;
    byte(0x8000) = 0x10;
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(byte(0x8000), 0x0f);
    EXPECT_EQ(cpu.areg[7], 0x8002u);

    // ADD.L D1,-(A0): A0 lowered once, the long read and written there.
    accesses.clear();
    cpu.areg[0] = 0x3000;
    cpu.dreg[1] = 0x00010002;
    poke32(0x2ffc, 0x7fffffff);
    EXPECT_EQ(step(), 22);
    EXPECT_EQ(bus(), "r4@2ffc w4@2ffc");
    EXPECT_EQ(peek32(0x2ffc), 0x80010001u);
    EXPECT_EQ(cpu.areg[0], 0x2ffcu);
    EXPECT_EQ(cpu.sr & 0x1f, N | V);
}
