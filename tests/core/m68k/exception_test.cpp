// Exception processing: the standard frame with its stack exchange, the PC
// each kind pushes, the costs, and the address-error frame.

#include "tests/core/m68k/flat_cpu.h"

using namespace flat;

using Exceptions = Cpu;

TEST_F(Exceptions, TrapInUserModeMovesToTheSupervisorStack) {
    words(0x1000, {0x4e43}); // TRAP #3
    vector(35, 0x5000);
    cpu.sr = 0x0015;
    cpu.areg[7] = 0x7000; // user stack
    cpu.other_sp = 0x9000;
    EXPECT_EQ(step(), 38);
    // The vector is read first, then the PC and the SR are pushed.
    ASSERT_EQ(accesses.size(), 3u);
    EXPECT_EQ(accesses[0], (bus_access{'r', 4, 0x8c, 0x5000, &cpu}));
    EXPECT_EQ(accesses[1], (bus_access{'w', 4, 0x8ffc, 0x1002, &cpu}));
    EXPECT_EQ(accesses[2], (bus_access{'w', 2, 0x8ffa, 0x0015, &cpu}));
    EXPECT_EQ(cpu.areg[7], 0x8ffau);
    EXPECT_EQ(cpu.other_sp, 0x7000u);
    EXPECT_EQ(cpu.sr, 0x2015);
    EXPECT_EQ(cpu.pc, 0x5000u);

    // In supervisor mode the frame goes onto A7 itself.
    SetUp();
    words(0x1000, {0x4e43});
    vector(35, 0x5000);
    EXPECT_EQ(step(), 38);
    EXPECT_EQ(cpu.areg[7], 0x8000u - 6);
    EXPECT_EQ(cpu.other_sp, 0x4000u);
}

TEST_F(Exceptions, EachKindPushesItsPcAndChargesItsCost) {
    struct row {
        const char *what;
        std::initializer_list<u16> program;
        u16 sr;
        int vector;
        u32 pushed;
        int cycles;
    };
    const row rows[] = {
        {"ILLEGAL", {ILLEGAL}, 0x2700, 4, 0x1000, 34},
        {"an opword without an instruction", {0x4e74}, 0x2700, 4, 0x1000, 34},
        {"TRAP #15", {0x4e4f}, 0x2700, 47, 0x1002, 38},
        {"TRAPV with V set", {TRAPV}, 0x2702, 7, 0x1002, 38},
        {"ORI to SR in user mode", {ORI_SR, 0x0700}, 0x0000, 8, 0x1000, 34},
        {"line 1010", {0xa123}, 0x2700, 10, 0x1000, 4},
        {"line 1111", {0xf123}, 0x2700, 11, 0x1000, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, r.program);
        vector(r.vector, 0x5000);
        cpu.sr = r.sr;
        cpu.other_sp = 0x8000;
        cpu.areg[7] = 0x8000;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.pc, 0x5000u);
        EXPECT_EQ(peek32(0x8000 - 4), r.pushed);
        EXPECT_EQ(peek16(0x8000 - 6), r.sr);
    }
}

TEST_F(Exceptions, VectorBitZeroIsDroppedAndTStays) {
    words(0x1000, {TRAP0});
    vector(32, 0x201);
    cpu.sr = 0xa700; // T set
    step();
    EXPECT_EQ(cpu.pc, 0x200u);
    EXPECT_FALSE(cpu.exec_flags & M68K_FLAG_ADDRESS_ERROR);
    EXPECT_EQ(cpu.sr, 0xa700);
    EXPECT_EQ(peek16(0x8000 - 6), 0xa700u);
}

TEST_F(Exceptions, AddressErrorFrame) {
    // Entered from supervisor mode for the odd target 0x23457 (here by an RTE
    // popping it): the 14 bytes from the new A7 up hold the target's low word,
    // a zero long, a zero word, 0x0012 and a zero long; the slice ends.
    words(0x1000, {RTE});
    vector(3, 0x4000);
    poke16(0x8000, 0x2700);
    poke32(0x8002, 0x23457);
    for (u32 a = 0x8006 - 14; a < 0x8000; a++) byte(a) = 0xee;
    EXPECT_EQ(m68k_run(1000, M68K_RUN_SINGLE), 1000);
    u32 sp = 0x8006 - 14;
    EXPECT_EQ(cpu.areg[7], sp);
    EXPECT_EQ(peek16(sp), 0x3457u);
    EXPECT_EQ(peek32(sp + 2), 0u);
    EXPECT_EQ(peek16(sp + 6), 0u);
    EXPECT_EQ(peek16(sp + 8), 0x0012u);
    EXPECT_EQ(peek32(sp + 10), 0u);
    EXPECT_TRUE(cpu.exec_flags & M68K_FLAG_ADDRESS_ERROR);
    EXPECT_EQ(cpu.cycles_left, 0);
    EXPECT_EQ(cpu.pc, 0x4000u);
}
