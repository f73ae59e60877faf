// OR, AND and EOR: results cut to the size with the register's other bits
// kept, logic flags with X kept, the direction of EOR, and the memory
// forms' single address calculation.

#include "tests/core/m68k/data_cases.h"

using namespace flat;
using namespace data_cases;

using Logic = DataCpu;

TEST_F(Logic, RegisterForms) {
    check({
        {"OR.B D1,D0 keeps D0's upper bits", {0x8001}, 0x12345600, 0x80, 0, 0x12345680, 0x80, N, 4},
        {"AND.L #0,D0", {0xc0bc, 0, 0}, 0xdeadbeef, 0, N, 0, 0, Z, 16},
        {"AND.W D0,D1 tests only the low word", {0xc240}, 0xffffffff, 0xffff0000, 0, 0xffffffff, 0xffff0000, Z, 4},
        {"EOR.B D0,D1 writes D1", {0xb101}, 0x0f, 0xff, 0, 0x0f, 0xf0, N, 4},
        {"EOR.L D0,D1", {0xb181}, 0x80000000, 0x00000001, 0, 0x80000000, 0x80000001, N, 8},
        {"AND.B #imm,D0 ignores the word's high byte", {0xc03c, 0xff0f}, 0xff, 0, 0, 0x0f, 0, 0, 8},
        {"OR.W D1,D0 clears V and C, keeps X", {0x8041}, 0x0100, 0x0001, X | V | C, 0x0101, 1, X, 4},
        {"OR.L D1,D0 works on all 32 bits", {0x8081}, 0x00010000, 0x80000000, Z, 0x80010000, 0x80000000, N, 8},
    });
}

TEST_F(Logic, MemoryDestinationIsAddressedOnce) {
    // EOR.W D2,(A0)+: A0 stepped before the read; the word read and written
    // back at the old A0.
    words(0x1000, {0xb558, 0x8127});
    cpu.areg[0] = 0x4000;
    cpu.dreg[2] = 0x0000ffff;
    poke16(0x4000, 0x1234);
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(bus(), "r2@4000 w2@4000");
    EXPECT_EQ(peek16(0x4000), 0xedcbu);
    EXPECT_EQ(cpu.areg[0], 0x4002u);
    EXPECT_EQ(cpu.sr & 0x1f, N);

    // OR.B D0,-(A7): the byte below A7 - 2, A7 left there.
    accesses.clear();
    cpu.dreg[0] = 0x01;
    byte(0x7ffe) = 0x80;
    EXPECT_EQ(step(), 14);
    EXPECT_EQ(bus(), "r1@7ffe w1@7ffe");
    EXPECT_EQ(byte(0x7ffe), 0x81);
    EXPECT_EQ(cpu.areg[7], 0x7ffeu);
}
