// Operand addressing shared by the data instructions of lines 8 to E: the
// register steps of (An)+ and -(An) (A7 by 2 for a byte), the address of
// every memory mode as the callbacks receive it, the extension words, the
// callbacks' view of the PC and of cycles_left, and read-modify-write order.
// OR stands in for every family; they share the operand code.

#include "tests/core/m68k/data_cases.h"

using namespace flat;
using namespace data_cases;

using DataOperands = DataCpu;

TEST_F(DataOperands, AddressesAndRegisterSteps) {
    struct row {
        const char *what;
        std::initializer_list<u16> program;
        u32 a0, a7, d1;
        const char *bus;
        u32 a0_after, a7_after;
    };
    const row rows[] = {
        {"OR.B (A7)+,D0 steps A7 by 2", {0x801f}, 0, 0x3000, 0, "r1@3000", 0, 0x3002},
        {"OR.B (A0)+,D0 steps A0 by 1", {0x8018}, 0x3000, 0x3000, 0, "r1@3000", 0x3001, 0x3000},
        {"OR.B -(A7),D0 lowers A7 by 2", {0x8027}, 0, 0x3000, 0, "r1@2ffe", 0, 0x2ffe},
        {"OR.L -(A0),D0 lowers A0 by 4", {0x80a0}, 0x3000, 0x3000, 0, "r4@2ffc", 0x2ffc, 0x3000},
        {"OR.W D0,-(A0) steps once, reads and writes there", {0x8160}, 0x3000, 0x3000, 0, "r2@2ffe w2@2ffe", 0x2ffe,
         0x3000},
        {"(xxx).W 0x8000 is sign-extended", {0x8078, 0x8000}, 0, 0x3000, 0, "r2@ffff8000", 0, 0x3000},
        {"(xxx).L is passed unmasked", {0x80b9, 0xff12, 0x3456}, 0, 0x3000, 0, "r4@ff123456", 0, 0x3000},
        {"(4,A0,D1.W) takes D1's low word, sign-extended", {0x8030, 0x1004}, 0x2000, 0x3000, 0x0001ffff, "r1@2003",
         0x2000, 0x3000},
        {"index bits 8-10 are ignored", {0x8030, 0x1604}, 0x2000, 0x3000, 0x0001ffff, "r1@2003", 0x2000, 0x3000},
        {"(4,A0,D1.L) takes all of D1", {0x8030, 0x1804}, 0x2000, 0x3000, 0x0001ffff, "r1@22003", 0x2000, 0x3000},
        {"index 15 is A7", {0x8030, 0xf8fe}, 0x2000, 0x3000, 0, "r1@4ffe", 0x2000, 0x3000},
        {"(d16,PC) is based on the extension word", {0x807a, 0x0010}, 0, 0x3000, 0, "r2@1012", 0, 0x3000},
        {"(d8,PC,D1.W)", {0x807b, 0x10f0}, 0, 0x3000, 0x20, "r2@1012", 0, 0x3000},
        {"a word at an odd address goes to the callback", {0x8050}, 0x3001, 0x3000, 0, "r2@3001", 0x3001, 0x3000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, r.program);
        cpu.areg[0] = r.a0;
        cpu.areg[7] = r.a7;
        cpu.dreg[1] = r.d1;
        step();
        EXPECT_EQ(bus(), r.bus);
        EXPECT_EQ(cpu.areg[0], r.a0_after);
        EXPECT_EQ(cpu.areg[7], r.a7_after);
        EXPECT_EQ(cpu.pc, 0x1000 + 2 * (u32)r.program.size());
    }
}

TEST_F(DataOperands, OperandsAreCutToTheirSize) {
    check({
        {"#imm.B is the low byte of its word", {0x803c, 0x12ab}, 0, 0, 0, 0xab, 0, N, 8},
        {"#imm.L is two words, high first", {0x80bc, 0x8001, 0x0002}, 0, 0, 0, 0x80010002, 0, N, 16},
    });
    // Callbacks may return anything above the operand's size.
    SetUp();
    words(0x1000, {0x8050, 0x8010});
    cpu.read_word = [](u32) -> u32 { return 0x12345678; };
    cpu.read_byte = [](u32) -> u32 { return 0x1234; };
    step();
    EXPECT_EQ(cpu.dreg[0], 0x5678u);
    cpu.dreg[0] = 0;
    step();
    EXPECT_EQ(cpu.dreg[0], 0x34u);
}

namespace {
u32 pc_seen;
s32 cycles_seen;
u32 watching_read(u32 a) {
    pc_seen = m68k_get_pc(m68k_current);
    cycles_seen = m68k_current->cycles_left;
    return flat::read_long(a);
}
void slowing_write(u32 a, u32 v) {
    m68k_current->cycles_left -= 100;
    flat::write_long(a, v);
}
} // namespace

TEST_F(DataOperands, CallbacksSeeTheNextPcAndTheCyclesBeforeTheInstruction) {
    // OR.L (d16,A0),D0 and OR.L (xxx).L,D0: the PC is past the extension
    // words when the read is made, and the cost is charged after it.
    words(0x1000, {0x80a8, 0x0010, 0x80b9, 0x0000, 0x3000});
    cpu.read_long = watching_read;
    cpu.areg[0] = 0x3000;
    EXPECT_EQ(step(), 18);
    EXPECT_EQ(pc_seen, 0x1004u);
    EXPECT_EQ(cycles_seen, 0);
    EXPECT_EQ(step(), 22);
    EXPECT_EQ(pc_seen, 0x100au);
}

TEST_F(DataOperands, ACallbackLoweringCyclesLeftKeepsItsChange) {
    // OR.L D0,(A0) costs 20; the write takes 100 more.
    words(0x1000, {0x8190});
    cpu.areg[0] = 0x3000;
    cpu.write_long = slowing_write;
    EXPECT_EQ(step(), 120);
}
