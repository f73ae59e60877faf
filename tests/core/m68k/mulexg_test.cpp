// MULU, MULS and EXG: the 16 x 16 products in 32 bits, logic flags with X
// kept, the fixed cost of 54 plus the effective-address time whatever the
// operands, and the three exchanges.

#include "tests/core/m68k/data_cases.h"

using namespace flat;
using namespace data_cases;

using MultiplyExchange = DataCpu;

TEST_F(MultiplyExchange, Products) {
    check({
        {"MULU $FFFF x $FFFF", {0xc0c1}, 0xabcdffff, 0x1234ffff, X | Z | V | C, 0xfffe0001, 0x1234ffff, X | N, 54},
        {"MULU by 0 sets Z", {0xc0c1}, 0xabcd0000, 0x1234ffff, 0, 0, 0x1234ffff, Z, 54},
        {"MULS -1 x 2", {0xc1c1}, 0x0000ffff, 2, 0, 0xfffffffe, 2, N, 54},
        {"MULS $8000 x $8000", {0xc1c1}, 0x8000, 0x8000, N | V | C, 0x40000000, 0x8000, 0, 54},
        {"MULS $8000 x $7FFF", {0xc1c1}, 0x8000, 0x7fff, 0, 0xc0008000, 0x7fff, N, 54},
        {"MULU #imm,D0", {0xc0fc, 0x0100}, 0x0100, 0, 0, 0x10000, 0, 0, 58},
    });
}

TEST_F(MultiplyExchange, CostIsFixedPerMode) {
    // MULU and MULS <ea>,D0 with a zero operand; (A7)+ and -(A7) step by 2.
    struct row {
        u16 mode;
        std::initializer_list<u16> extension;
        int cycles;
    };
    const row rows[] = {
        {0x01, {}, 54},       {0x10, {}, 58},       {0x18, {}, 58},       {0x1f, {}, 58},
        {0x20, {}, 60},       {0x27, {}, 60},       {0x28, {0}, 62},      {0x30, {0}, 64},
        {0x38, {0x3000}, 62}, {0x39, {0, 0x3000}, 66}, {0x3a, {0}, 62},   {0x3b, {0}, 64},
        {0x3c, {0}, 58},
    };
    for (u16 base : {0xc0c0, 0xc1c0}) {
        for (const row &r : rows) {
            SCOPED_TRACE(testing::Message() << std::hex << (base | r.mode));
            SetUp();
            poke16(0x1000, base | r.mode);
            words(0x1002, r.extension);
            cpu.dreg[0] = 0xffff;
            cpu.dreg[1] = 0x7fff;
            cpu.areg[0] = 0x3000;
            u32 a7 = cpu.areg[7];
            EXPECT_EQ(step(), r.cycles);
            EXPECT_EQ(cpu.areg[7], r.mode == 0x1f ? a7 + 2 : r.mode == 0x27 ? a7 - 2 : a7);
        }
    }
}

TEST_F(MultiplyExchange, Exchanges) {
    // EXG D0,D1; EXG A0,A1; EXG D0,A1; EXG D1,D1.
    words(0x1000, {0xc141, 0xc149, 0xc189, 0xc341});
    cpu.sr = 0x271f;
    cpu.dreg[0] = 1, cpu.dreg[1] = 2, cpu.areg[0] = 3, cpu.areg[1] = 4;
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(cpu.dreg[0], 2u);
    EXPECT_EQ(cpu.dreg[1], 1u);
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(cpu.areg[0], 4u);
    EXPECT_EQ(cpu.areg[1], 3u);
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(cpu.dreg[0], 3u);
    EXPECT_EQ(cpu.areg[1], 2u);
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(cpu.dreg[1], 1u);
    EXPECT_EQ(cpu.sr, 0x271f);
}
