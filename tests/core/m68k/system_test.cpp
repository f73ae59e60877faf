// The status register and the system instructions: flag packing, the SR
// writers with their stack exchange and interrupt deferral, RTE, STOP,
// RESET, MOVE USP, TRAPV, and the queries on a context.

#include "tests/core/m68k/flat_cpu.h"

using namespace flat;

TEST(StatusRegister, PackKeepsOnlyTheDefinedBits) {
    m68k::unpack_sr(0xffff);
    EXPECT_EQ(m68k::pack_sr(), 0xa71f);
    m68k::unpack_sr(0x2715);
    EXPECT_EQ(m68k::pack_sr(), 0x2715);
    // X and N unpack to the same word; a later N store leaves X alone.
    m68k::unpack_sr(0x0010);
    EXPECT_EQ(m68k_flag_x, m68k_flag_n);
    m68k_flag_n = 0x80;
    EXPECT_EQ(m68k::pack_ccr(), 0x18u);
    m68k_flag_n = 0;
    EXPECT_EQ(m68k::pack_ccr(), 0x10u);
}

using SystemInstructions = Cpu;

// SR writers run on their own (no interrupt pending unless the row says so).
// m68k_execute_one starts from 0 cycles left, so a deferral stores -cost.
TEST_F(SystemInstructions, StatusRegisterWrites) {
    struct row {
        const char *what;
        std::initializer_list<u16> program;
        u16 sr_before;
        u8 irq;
        u16 sr_after;
        bool exchanged; // A7 and other_sp swapped
        s32 deferred;
        int cycles;
    };
    const row rows[] = {
        {"MOVE #$2000,SR, level 4 above the new mask", {MOVE_IMM_SR, 0x2000}, 0x2700, 4, 0x2000, false, -16, 0},
        {"MOVE #$2700,SR, level 4 stays masked", {MOVE_IMM_SR, 0x2700}, 0x2000, 4, 0x2700, false, 0, 16},
        {"MOVE #$0000,SR to user mode", {MOVE_IMM_SR, 0x0000}, 0x2700, 0, 0x0000, true, 0, 16},
        {"MOVE #$FFFF,SR", {MOVE_IMM_SR, 0xffff}, 0x2700, 0, 0xa71f, false, 0, 16},
        {"ANDI #$F8FF,SR, level 4 unmasked", {ANDI_SR, 0xf8ff}, 0x2700, 4, 0x2000, false, -20, 0},
        {"ANDI #$DFFF,SR to user mode", {ANDI_SR, 0xdfff}, 0x271f, 0, 0x071f, true, 0, 20},
        {"EORI #$2000,SR to user mode", {EORI_SR, 0x2000}, 0x2704, 0, 0x0704, true, 0, 20},
        {"EORI #$0010,SR flips X", {EORI_SR, 0x0010}, 0x2704, 0, 0x2714, false, 0, 20},
        {"ORI #$FFFF,SR", {ORI_SR, 0xffff}, 0x2000, 0, 0xa71f, false, 0, 20},
        {"ORI #$0001,SR, level 4 still unmasked", {ORI_SR, 0x0001}, 0x2300, 4, 0x2301, false, -20, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, r.program);
        cpu.sr = r.sr_before;
        cpu.irq_level = r.irq;
        cpu.areg[7] = 0xff8000;
        cpu.other_sp = 0xf000;
        m68k_cycles_deferred = 0;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.sr, r.sr_after);
        EXPECT_EQ(cpu.areg[7], r.exchanged ? 0xf000u : 0xff8000u);
        EXPECT_EQ(cpu.other_sp, r.exchanged ? 0xff8000u : 0xf000u);
        EXPECT_EQ(m68k_cycles_deferred, r.deferred);
        EXPECT_EQ(cpu.pc, 0x1004u);
    }
}

TEST_F(SystemInstructions, MoveToSrReadsItsOperandBeforeTheWrite) {
    // MOVE (A0)+,SR and MOVE -(A7),SR step by 2; (d16,PC) is based on the
    // extension word's address.
    words(0x1000, {0x46d8, 0x46e7, 0x46fa, 0x0010});
    cpu.areg[0] = 0x3000;
    poke16(0x3000, 0x2701);
    poke16(0x7ffe, 0x2702);
    poke16(0x1016, 0x2703);
    EXPECT_EQ(step(), 16);
    EXPECT_EQ(cpu.sr, 0x2701);
    EXPECT_EQ(cpu.areg[0], 0x3002u);
    EXPECT_EQ(step(), 18);
    EXPECT_EQ(cpu.sr, 0x2702);
    EXPECT_EQ(cpu.areg[7], 0x7ffeu);
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(cpu.sr, 0x2703);
    EXPECT_EQ(cpu.pc, 0x1008u);
}

TEST_F(SystemInstructions, RteReturnsToUserModeAndClearsTheExceptionState) {
    words(0x1000, {RTE});
    cpu.areg[7] = 0x8000;
    poke16(0x8000, 0x0015);
    poke32(0x8002, 0x23456);
    cpu.other_sp = 0x5000;
    cpu.exec_flags = M68K_FLAG_ADDRESS_ERROR | M68K_FLAG_TRACE_STEP | M68K_FLAG_TRACE_TAKEN;
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(cpu.sr, 0x0015); // user mode, X, Z and C
    EXPECT_EQ(cpu.pc, 0x23456u);
    EXPECT_EQ(cpu.areg[7], 0x5000u);
    EXPECT_EQ(cpu.other_sp, 0x8006u);
    EXPECT_EQ(cpu.exec_flags, 0);

    // Popping a mask below a pending level defers like the other SR writers.
    SetUp();
    words(0x1000, {RTE});
    poke16(0x8000, 0x2300);
    poke32(0x8002, 0x2000);
    cpu.irq_level = 4;
    m68k_cycles_deferred = 0;
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(m68k_cycles_deferred, -20);
}

TEST_F(SystemInstructions, RteToAnOddAddressRaisesTheAddressError) {
    // An odd popped PC is never fetched from: the address error follows the
    // RTE's own effects, with the frame on the supervisor stack.
    words(0x1000, {RTE});
    vector(3, 0x4000);
    poke16(0x8000, 0x0000); // back to user mode
    poke32(0x8002, 0x23457);
    cpu.other_sp = 0x5000;
    step();
    EXPECT_EQ(cpu.pc, 0x4000u);
    EXPECT_TRUE(cpu.exec_flags & M68K_FLAG_ADDRESS_ERROR);
    EXPECT_EQ(cpu.sr & 0x2000, 0x2000);
    EXPECT_EQ(cpu.areg[7], 0x8006u - 14);
    EXPECT_EQ(cpu.other_sp, 0x5000u);
    EXPECT_EQ(peek16(0x8006 - 14), 0x3457u);
    EXPECT_EQ(peek16(0x8006 - 6), 0x0012u);
}

TEST_F(SystemInstructions, StopEndsTheSliceAndWaits) {
    words(0x1000, {STOP, 0x2300});
    EXPECT_EQ(m68k_run(1000, M68K_RUN_SINGLE), 1004);
    EXPECT_EQ(cpu.cycles_left, -4);
    EXPECT_TRUE(cpu.exec_flags & M68K_FLAG_STOPPED);
    EXPECT_EQ(cpu.sr, 0x2300);
    EXPECT_EQ(cpu.pc, 0x1004u);
}

TEST_F(SystemInstructions, PrivilegedInstructionsInUserMode) {
    // Each traps to vector 8 pushing its own address, touches no operand and
    // costs 38, or 34 for EORI and ORI to SR.
    struct row {
        const char *what;
        u16 opword;
        int cycles;
    };
    const row rows[] = {
        {"MOVE #,SR", MOVE_IMM_SR, 38}, {"MOVE (A0)+,SR", 0x46d8, 38}, {"ANDI #,SR", ANDI_SR, 38},
        {"EORI #,SR", EORI_SR, 34},     {"ORI #,SR", ORI_SR, 34},      {"RTE", RTE, 38},
        {"STOP", STOP, 38},             {"RESET", RESET, 38},          {"MOVE A0,USP", 0x4e60, 38},
        {"MOVE USP,A0", 0x4e68, 38},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        vector(8, 0x6000);
        words(0x1000, {r.opword, 0x2000});
        cpu.sr = 0x0000;
        cpu.areg[0] = 0x3000;
        cpu.areg[7] = 0x7000; // user stack
        cpu.other_sp = 0x8000;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.pc, 0x6000u);
        EXPECT_EQ(cpu.areg[0], 0x3000u);
        EXPECT_EQ(cpu.areg[7], 0x8000u - 6);
        EXPECT_EQ(cpu.other_sp, 0x7000u);
        EXPECT_EQ(peek32(0x8000 - 4), 0x1000u);
        EXPECT_EQ(peek16(0x8000 - 6), 0x0000u);
        EXPECT_FALSE(cpu.exec_flags & M68K_FLAG_STOPPED);
    }
}

TEST_F(SystemInstructions, MoveUspResetAndTrapv) {
    words(0x1000, {0x4e6f, 0x4e61, RESET, TRAPV});
    cpu.other_sp = 0x1234;
    cpu.areg[1] = 0x5678;
    EXPECT_EQ(step(), 4); // MOVE USP,A7: the active stack pointer takes the USP
    EXPECT_EQ(cpu.areg[7], 0x1234u);
    EXPECT_EQ(cpu.other_sp, 0x1234u);
    EXPECT_EQ(step(), 4); // MOVE A1,USP
    EXPECT_EQ(cpu.other_sp, 0x5678u);

    static int resets;
    resets = 0;
    cpu.reset_callback = [] { resets++; };
    EXPECT_EQ(step(), 132);
    EXPECT_EQ(resets, 1);

    accesses.clear();
    EXPECT_EQ(step(), 4); // TRAPV with V clear does nothing else
    EXPECT_TRUE(accesses.empty());
    EXPECT_EQ(cpu.pc, 0x1008u);
}

TEST_F(SystemInstructions, QueriesOnAContext) {
    // m68k_get_pc: live for the running context, the record for the other;
    // m68k_pending_irq compares with the live mask.
    static u32 seen_main, seen_sub;
    static int pending;
    attach(m68k_sub);
    m68k_sub.pc = 0x777776;
    cpu.read_word = [](u32 a) {
        seen_main = m68k_get_pc(&m68k_main);
        seen_sub = m68k_get_pc(&m68k_sub);
        pending = m68k_pending_irq();
        return peek16(a);
    };
    words(0x1000, {MOVE_AIND_SR});
    cpu.areg[0] = 0x3000;
    poke16(0x3000, 0x2700);
    cpu.irq_level = 7;
    step();
    EXPECT_EQ(seen_main, 0x1002u);
    EXPECT_EQ(seen_sub, 0x777776u);
    EXPECT_EQ(pending, 0); // level 7 with mask 7
    m68k_flag_i = 4;
    cpu.irq_level = 4;
    EXPECT_EQ(m68k_pending_irq(), 0);
    cpu.irq_level = 5;
    EXPECT_EQ(m68k_pending_irq(), 5);
    EXPECT_EQ(m68k_get_pc(&cpu), 0x1002u);
}

TEST_F(SystemInstructions, UpperPcBitsStayButDoNotSelectTheBank) {
    // Bits 24-31 of the PC are kept; bits 16-23 choose the fetch bank.
    static u16 bank_code[4];
    bank_code[0] = MOVE_A0_USP;
    cpu.fetch_bank[0x12] = (uintptr_t)bank_code - 0x120000u;
    cpu.pc = 0xab120000;
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(cpu.pc, 0xab120002u);
}
