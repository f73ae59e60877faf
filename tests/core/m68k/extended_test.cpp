// ADDX, SUBX, CMPM, ABCD and SBCD: the extend bit as carry in and out, Z
// that these can only clear, the decimal correction (also of digits 0xA-0xF),
// V kept by ABCD and SBCD, and the order and steps of the memory forms.

#include "tests/core/m68k/data_cases.h"

using namespace flat;
using namespace data_cases;

using Extended = DataCpu;

TEST_F(Extended, AddxSubx) {
    check({
        {"ADDX.W $FFFF + 0 + X: 0 in the low word, Z kept set", {0xd141}, 0x1234ffff, 0, X | Z, 0x12340000, 0,
         X | Z | C, 4},
        {"ADDX.W $FFFF + 0 + X: Z kept clear", {0xd141}, 0x1234ffff, 0, X, 0x12340000, 0, X | C, 4},
        {"ADDX.B 0 + 0 without X keeps Z", {0xd101}, 0, 0, Z, 0, 0, Z, 4},
        {"ADDX.L $FFFFFFFF + 0 + X carries", {0xd181}, 0xffffffff, 0, X | Z, 0, 0, X | Z | C, 8},
        {"ADDX.L $7FFFFFFF + 0 + X overflows", {0xd181}, 0x7fffffff, 0, X, 0x80000000, 0, N | V, 8},
        {"SUBX.L 0 - 0 - X borrows", {0x9181}, 0, 0, X, 0xffffffff, 0, X | N | C, 8},
        {"SUBX.W $8000 - 0 - X overflows", {0x9141}, 0x8000, 0, X, 0x7fff, 0, V, 4},
        {"SUBX.B 5 - 3 - X", {0x9101}, 0x5, 0x3, X | Z, 0x1, 0x3, 0, 4},
    });
}

TEST_F(Extended, DecimalArithmetic) {
    check({
        {"ABCD 45 + 55 carries, Z kept set", {0xc101}, 0x12345645, 0x55, Z, 0x12345600, 0x55, X | Z | C, 6},
        {"ABCD 45 + 55 carries, Z kept clear", {0xc101}, 0x45, 0x55, 0, 0x00, 0x55, X | C, 6},
        {"ABCD 99 + 00 + X", {0xc101}, 0x99, 0, X, 0, 0, X | C, 6},
        {"ABCD keeps V set", {0xc101}, 0x12, 0x34, V | Z, 0x46, 0x34, V, 6},
        {"ABCD keeps V clear", {0xc101}, 0x58, 0x38, X, 0x97, 0x38, N, 6},
        {"SBCD 00 - 01 borrows", {0x8101}, 0, 1, 0, 0x99, 1, X | N | C, 6},
        {"SBCD 00 - 00 - X borrows", {0x8101}, 0, 0, X, 0x99, 0, X | N | C, 6},
        {"SBCD keeps V set", {0x8101}, 0x46, 0x12, V, 0x34, 0x12, V, 6},
        // Digits 0xA-0xF go through the same correction.
        {"ABCD 0F + 01", {0xc101}, 0x0f, 0x01, 0, 0x16, 0x01, 0, 6},
        {"ABCD FF + FF + X", {0xc101}, 0xff, 0xff, X, 0x65, 0xff, X | C, 6},
        {"ABCD 4A + 4A + X: the corrected sum 9B carries", {0xc101}, 0x4a, 0x4a, X, 0xfb, 0x4a, X | N | C, 6},
        {"SBCD 0A - 00", {0x8101}, 0x0a, 0, 0, 0x04, 0, 0, 6},
        {"SBCD 00 - FF", {0x8101}, 0, 0xff, 0, 0x9b, 0xff, X | N | C, 6},
        {"SBCD 3F - 13 - X: the low digit 11 is corrected", {0x8101}, 0x3f, 0x13, X, 0x25, 0x13, 0, 6},
    });
}

TEST_F(Extended, MemoryFormsTakeTheSourceFirst) {
    // SUBX.B -(A7),-(A7): source below A7 - 2, destination below that.
    words(0x1000, {0x9f0f});
    cpu.areg[7] = 0x1000;
    byte(0x0ffe) = 0x05;
    byte(0x0ffc) = 0x08;
    EXPECT_EQ(step(), 18);
    EXPECT_EQ(bus(), "r1@ffe r1@ffc w1@ffc");
    EXPECT_EQ(byte(0x0ffc), 0x03);
    EXPECT_EQ(cpu.areg[7], 0x0ffcu);

    // ABCD -(A1),-(A0) with X: 19 + 28 + 1.
    SetUp();
    words(0x1000, {0xc109});
    cpu.sr = 0x2710;
    cpu.areg[1] = 0x0200;
    cpu.areg[0] = 0x0100;
    byte(0x01ff) = 0x19;
    byte(0x00ff) = 0x28;
    EXPECT_EQ(step(), 18);
    EXPECT_EQ(bus(), "r1@1ff r1@ff w1@ff");
    EXPECT_EQ(byte(0x00ff), 0x48);
    EXPECT_EQ(cpu.areg[1], 0x01ffu);
    EXPECT_EQ(cpu.areg[0], 0x00ffu);
}

TEST_F(Extended, CmpmStepsBothRegisters) {
    // CMPM.W (A0)+,(A0)+: two successive words, A0 up by 4; equal words set
    // Z although it was clear.
    words(0x1000, {0xb148, 0xb10f});
    cpu.areg[0] = 0x3000;
    poke16(0x3000, 0x1234);
    poke16(0x3002, 0x1234);
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(bus(), "r2@3000 r2@3002");
    EXPECT_EQ(cpu.areg[0], 0x3004u);
    EXPECT_EQ(cpu.sr & 0x1f, Z);

    // CMPM.B (A7)+,(A0)+: A7 by 2, A0 by 1; 0x00 - 0x01 borrows, X kept.
    accesses.clear();
    cpu.areg[7] = 0x5000;
    byte(0x5000) = 0x01;
    byte(0x3004) = 0x00;
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(bus(), "r1@5000 r1@3004");
    EXPECT_EQ(cpu.areg[7], 0x5002u);
    EXPECT_EQ(cpu.areg[0], 0x3005u);
    EXPECT_EQ(cpu.sr & 0x1f, N | C);
}
