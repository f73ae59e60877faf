// The run loop: budgets and results, R, EI, HALT, the page rules of the
// fetch pointer, and the behaviour the instruction vectors cannot check.

#include "tests/core/z80/z80_fixture.h"

namespace {

struct timing_case {
    const char *name;
    std::vector<u8> program;
    int budget;
    int result;
    u16 pc_after;
};

// The result is the request plus what the last instruction overspent.
TEST_F(Z80Test, RunResultsAndInstructionCosts)
{
    const timing_case cases[] = {
        {"NOP", {0x00}, 1, 4, 0x101},
        {"CALL nn", {0xCD, 0x00, 0x02}, 1, 17, 0x200},
        {"DD NOP", {0xDD, 0x00}, 1, 8, 0x102},
        {"FD DD LD IX,nn: the last prefix wins", {0xFD, 0xDD, 0x21, 0x34, 0x12}, 1, 18, 0x105},
        {"LD IXh,n", {0xDD, 0x26, 0x77}, 1, 9, 0x103},
        {"LD IXh,IXl", {0xDD, 0x65}, 1, 9, 0x102},
        {"LD IXh,IXh", {0xDD, 0x64}, 1, 8, 0x102},
        {"INC IXh", {0xDD, 0x24}, 1, 9, 0x102},
        {"DD ED NEG", {0xDD, 0xED, 0x44}, 1, 12, 0x103},
        {"ED 77", {0xED, 0x77}, 1, 8, 0x102},
        {"ED 00", {0xED, 0x00}, 1, 8, 0x102},
        {"two NOPs", {0x00, 0x00, 0x00}, 5, 8, 0x102},
    };
    for (const timing_case &k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        for (size_t i = 0; i < k.program.size(); i++) Kesu.zram[0x100 + i] = k.program[i];
        z80cpu_set_reg(&c, Z80_REG_PC, 0x100);
        EXPECT_EQ(z80cpu_exec(&c, k.budget), k.result);
        EXPECT_EQ(pc(), k.pc_after);
    }
}

TEST_F(Z80Test, IndexHalvesAndUselessPrefixes)
{
    c.ix = 0x1234;
    code(0x100, {0xDD, 0x26, 0x77});  // LD IXh,0x77
    z80cpu_exec(&c, 1);
    EXPECT_EQ(c.ix, 0x7734);
    c.ix = 0x1234;
    code(0x100, {0xDD, 0x65});  // LD IXh,IXl
    z80cpu_exec(&c, 1);
    EXPECT_EQ(c.ix, 0x3434);
    c.hl = 0x5555;
    c.ix = 0x0200;
    poke(0x0205, {0x9A});
    code(0x100, {0xDD, 0x66, 0x05});  // LD H,(IX+5): H itself, not IXh
    EXPECT_EQ(z80cpu_exec(&c, 1), 19);
    EXPECT_EQ(c.hl, 0x9A55);
    EXPECT_EQ(c.ix, 0x0200);
    set_af(0x01, 0);
    code(0x100, {0xDD, 0xED, 0x44});  // NEG with a useless prefix
    z80cpu_exec(&c, 1);
    EXPECT_EQ(a(), 0xFF);
}

TEST_F(Z80Test, ExtraCyclesAreChargedFirst)
{
    c.extra_cycles = 13;
    EXPECT_EQ(z80cpu_exec(&c, 5), 13);  // nothing runs
    EXPECT_EQ(pc(), 0);
    EXPECT_EQ(c.extra_cycles, 0);
}

TEST_F(Z80Test, RAdvancesOnePerFourTStates)
{
    c.r_reg = 0x7E;
    c.r7 = 0x80;
    code(0x100, {});  // NOPs from cleared RAM
    EXPECT_EQ(z80cpu_exec(&c, 40), 40);
    EXPECT_EQ(c.r_reg, 0x08);
    EXPECT_EQ(c.r7, 0x80);

    c.halt = 1;
    c.r_reg = 0;
    EXPECT_EQ(z80cpu_exec(&c, 228), 228);
    EXPECT_EQ(c.r_reg, 57);
}

// LD R,A sets R so that it reads back as A at that moment.
TEST_F(Z80Test, LoadRAndReadItBack)
{
    set_af(0x85, 0);
    code(0x100, {0xED, 0x4F, 0xED, 0x5F});  // LD R,A; LD A,R
    EXPECT_EQ(z80cpu_exec(&c, 18), 18);
    EXPECT_EQ(a(), 0x87);  // ((0x84 + 13 / 4) & 0x7F) | 0x80
    EXPECT_EQ(c.r7, 0x80);
    EXPECT_EQ(c.r_reg, 0x08);

    c.iff2 = 4;
    c.i_reg = 0;
    set_af(0x11, Z80_CF);
    code(0x100, {0xED, 0x57});  // LD A,I: P/V is IFF2
    z80cpu_exec(&c, 1);
    EXPECT_EQ(f(), Z80_ZF | Z80_PF | Z80_CF);
}

TEST_F(Z80Test, HaltEndsTheRunUntilAnInterrupt)
{
    code(0x100, {0x76});
    EXPECT_EQ(z80cpu_exec(&c, 100), 100);
    EXPECT_EQ(c.halt, 1);
    EXPECT_EQ(pc(), 0x101);
    EXPECT_EQ(z80cpu_exec(&c, 50), 50);
    EXPECT_EQ(pc(), 0x101);
}

struct ei_case {
    const char *name;
    std::vector<u8> program;  // at 0x100, NOPs follow
    bool pending;             // a HOLD request waits when the run starts
    int budget;
    int result;
    u16 pc_after;             // 0x38 when the interrupt was taken
    u16 pushed;               // return address of the interrupt, or 0
};

TEST_F(Z80Test, EiRunsTheNextInstructionAndTakesThePendingRequestAtTheEnd)
{
    const ei_case cases[] = {
        {"EI and NOPs", {0xFB}, true, 40, 40, 0x38, 0x10A},
        {"EI, NOP, budget 1", {0xFB, 0x00}, true, 1, 4, 0x38, 0x102},
        {"EI, EI, EI, NOP: one EI", {0xFB, 0xFB, 0xFB, 0x00}, false, 1, 4, 0x104, 0},
        {"EI, HALT: taken at the HALT", {0xFB, 0x76}, true, 100, 100, 0x38, 0x102},
        {"EI, DI", {0xFB, 0xF3}, true, 1, 4, 0x102, 0},
        {"EI, LDIR out of budget: not taken", {0xFB, 0xED, 0xB0}, true, 5, 25, 0x101, 0},
    };
    for (const ei_case &k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        for (size_t i = 0; i < k.program.size(); i++) Kesu.zram[0x100 + i] = k.program[i];
        c.bc = 0x10;
        c.de = 0x1000;
        c.hl = 0x1800;
        c.im = 1;
        c.sp = 0x1F00;
        z80cpu_set_reg(&c, Z80_REG_PC, 0x100);
        if (k.pending) z80cpu_set_irq(&c, 0, Z80_IRQ_HOLD);
        EXPECT_EQ(z80cpu_exec(&c, k.budget), k.result);
        EXPECT_EQ(pc(), k.pc_after);
        if (k.pushed) {
            EXPECT_EQ(c.sp, 0x1EFE);
            EXPECT_EQ(word_at(c.sp), k.pushed);
            EXPECT_EQ(c.irq_state, Z80_IRQ_CLEAR);
            EXPECT_EQ(c.halt, 0);
            EXPECT_EQ(c.extra_cycles, 13);  // the next run starts 13 short
        } else {
            EXPECT_EQ(c.sp, 0x1F00);
            EXPECT_EQ(c.irq_state, k.pending ? Z80_IRQ_HOLD : Z80_IRQ_CLEAR);
        }
    }
}

TEST_F(Z80Test, RelativeJumpIntoTheMirror)
{
    poke(0x0000, {0x3E, 0x5A});  // LD A,0x5A, seen at 0x2000 too
    code(0x1FFE, {0x18, 0x00});  // JR +0
    z80cpu_exec(&c, 19);
    EXPECT_EQ(a(), 0x5A);
    EXPECT_EQ(pc(), 0x2002);
}

// A repeating instruction that runs out of budget goes back to its ED
// prefix through the page the prefix lies in.
TEST(Z80BlockAcrossPages, RestartsFromThePrefixInThePreviousPage)
{
    static z80cpu_context ctx;
    static u8 page0[0x1000], page1[0x1000], ram[65536];
    z80cpu_init(&ctx);
    z80cpu_map_fetch(&ctx, 0x0000, 0x0FFF, page0);
    z80cpu_map_fetch(&ctx, 0x1000, 0x1FFF, page1);
    z80cpu_flat_memory::ram = ram;
    page0[0xFFF] = 0xED;  // LDIR at 0x0FFF
    page1[0x000] = 0xB0;
    ctx.bc = 3;
    ctx.hl = 0x4000;
    ctx.de = 0x5000;
    ram[0x4000] = 1, ram[0x4001] = 2, ram[0x4002] = 3;
    z80cpu_set_reg(&ctx, Z80_REG_PC, 0x0FFF);
    using flat = z80cpu_engine<z80cpu_flat_memory>;
    EXPECT_EQ(flat::exec(&ctx, 1), 21);
    EXPECT_EQ(z80cpu_get_reg(&ctx, Z80_REG_PC), 0x0FFFu);
    EXPECT_EQ(flat::exec(&ctx, 1), 21);
    EXPECT_EQ(flat::exec(&ctx, 1), 16);
    EXPECT_EQ(z80cpu_get_reg(&ctx, Z80_REG_PC), 0x1001u);
    EXPECT_EQ(ctx.bc, 0);
    EXPECT_EQ(ram[0x5002], 3);
}

TEST_F(Z80Test, LdirUnderABudget)
{
    c.bc = 5;
    c.hl = 0x0200;
    c.de = 0x0300;
    poke(0x0200, {1, 2, 3, 4, 5});
    code(0x100, {0xED, 0xB0});
    EXPECT_EQ(z80cpu_exec(&c, 30), 38);  // two passes: 4 + 17 + 17
    EXPECT_EQ(c.bc, 3);
    EXPECT_EQ(c.hl, 0x0202);
    EXPECT_EQ(c.de, 0x0302);
    EXPECT_TRUE(f() & Z80_PF);
    EXPECT_EQ(pc(), 0x100);
    EXPECT_EQ(z80cpu_exec(&c, 30), 38);
    EXPECT_EQ(c.bc, 1);
    // The last pass costs 12; the run goes on with the NOPs behind.
    EXPECT_EQ(z80cpu_exec(&c, 30), 32);
    EXPECT_EQ(c.bc, 0);
    EXPECT_FALSE(f() & Z80_PF);
    EXPECT_EQ(pc(), 0x106);
    EXPECT_EQ(Kesu.zram[0x304], 5);
}

TEST_F(Z80Test, CpirStopsAtTheMatch)
{
    set_af(0x42, 0);
    c.bc = 5;
    c.hl = 0x0200;
    poke(0x0200, {1, 2, 0x42, 3});
    code(0x100, {0xED, 0xB1});
    EXPECT_EQ(z80cpu_exec(&c, 50), 50);  // 4 + 17 + 17 + 12: no further instruction
    EXPECT_EQ(pc(), 0x102);
    EXPECT_EQ(c.hl, 0x0203);
    EXPECT_EQ(c.bc, 2);
    EXPECT_EQ(f() & (Z80_ZF | Z80_PF | Z80_NF), Z80_ZF | Z80_PF | Z80_NF);
}

std::vector<std::pair<u16, u8>> port_log;
u8 port_in_answer(u16 port)
{
    port_log.emplace_back(port, 0);
    return 0x80;
}
void port_out_record(u16 port, u8 v) { port_log.emplace_back(port, v); }

TEST_F(Z80Test, BlockOutputAndInput)
{
    port_log.clear();
    z80cpu_set_port_out_cb(&c, port_out_record);
    z80cpu_set_port_in_cb(&c, port_in_answer);
    c.bc = 0x0310;
    c.hl = 0x0200;
    poke(0x0200, {0xA1, 0xB2, 0xC3});
    code(0x100, {0xED, 0xB3});  // OTIR
    z80cpu_exec(&c, 1000);
    const std::vector<std::pair<u16, u8>> written = {{0x0210, 0xA1}, {0x0110, 0xB2}, {0x0010, 0xC3}};
    EXPECT_EQ(port_log, written);
    EXPECT_EQ(c.bc >> 8, 0);
    EXPECT_TRUE(f() & Z80_ZF);

    port_log.clear();
    c.bc = 0x0120;
    c.hl = 0x0300;
    code(0x100, {0xED, 0xA2});  // INI
    EXPECT_EQ(z80cpu_exec(&c, 1), 16);
    ASSERT_EQ(port_log.size(), 1u);
    EXPECT_EQ(port_log[0].first, 0x0120);  // the old B
    EXPECT_EQ(Kesu.zram[0x300], 0x80);
    // Z from B = 0, N from bit 7 of the byte, H and C clear, P/V from
    // ((0x80 + 0x20 - 1) & 7) ^ 0 = 7: odd.
    EXPECT_EQ(f(), Z80_ZF | Z80_NF);
}

TEST_F(Z80Test, RetnTakesThePendingRequestRetiDoesNot)
{
    for (u8 op : {0x45, 0x4D}) {
        SCOPED_TRACE(op);
        SetUp();
        c.im = 1;
        c.iff2 = 4;
        c.sp = 0x1000;
        poke(0x1000, {0x00, 0x01});
        code(0x200, {0xED, op});
        z80cpu_set_irq(&c, 0, Z80_IRQ_HOLD);
        if (op == 0x45) {  // RETN
            EXPECT_EQ(z80cpu_exec(&c, 22), 22);  // and two NOPs at 0x38
            EXPECT_EQ(pc(), 0x3A);
            EXPECT_EQ(c.sp, 0x1000);
            EXPECT_EQ(word_at(0x1000), 0x0100);
            EXPECT_EQ(c.iff1, 0);
            EXPECT_EQ(c.iff2, 0);
            EXPECT_EQ(c.irq_state, Z80_IRQ_CLEAR);
            EXPECT_EQ(c.extra_cycles, 13);
        } else {  // RETI
            EXPECT_EQ(z80cpu_exec(&c, 14), 14);
            EXPECT_EQ(pc(), 0x0100);
            EXPECT_EQ(c.iff1, 0);
            EXPECT_EQ(c.irq_state, Z80_IRQ_HOLD);
        }
    }
}

// Bits 5 and 3 of BIT and SCF: BIT y,r takes them from the register as the
// chip does; BIT y,(HL) and SCF after an instruction that left F, where the
// chip uses state this interpreter does not keep (WZ, q), differ from it.
TEST_F(Z80Test, FlagsOfBitScfAndIndexedBit)
{
    c.bc = 0x0800;
    set_af(0, Z80_CF);
    code(0x100, {0xCB, 0x58});  // BIT 3,B: bits 5 and 3 from B, as on the chip
    EXPECT_EQ(z80cpu_exec(&c, 1), 8);
    EXPECT_EQ(f(), 0x19);

    c.bc = 0xF700;
    set_af(0, 0);
    code(0x100, {0xCB, 0x58});  // BIT 3,B with bit 3 clear: bit 5 still from B
    z80cpu_exec(&c, 1);
    EXPECT_EQ(f(), Z80_ZF | Z80_HF | Z80_PF | 0x20);

    c.hl = 0x0200;
    poke(0x0200, {0x80});
    set_af(0, 0);
    code(0x100, {0xCB, 0x7E});  // BIT 7,(HL)
    EXPECT_EQ(z80cpu_exec(&c, 1), 12);
    EXPECT_EQ(f(), 0x90);

    c.ix = 0x2800;
    set_af(0, 0xFF);
    code(0x100, {0xDD, 0xCB, 0x05, 0x46});  // BIT 0,(IX+5) of a zero byte
    EXPECT_EQ(z80cpu_exec(&c, 1), 20);
    EXPECT_EQ(f(), Z80_CF | 0x7C);  // bits 5 and 3 from the address 0x2805

    set_af(0x00, 0x28);
    code(0x100, {0x37});  // SCF: bits 5, 3 from A only
    z80cpu_exec(&c, 1);
    EXPECT_EQ(f(), Z80_CF);
}

TEST_F(Z80Test, FlagsOfCpAndDaa)
{
    set_af(0x30, 0);
    code(0x100, {0xFE, 0x28});  // CP 0x28: bits 5 and 3 from the operand
    z80cpu_exec(&c, 1);
    EXPECT_EQ(f() & 0x28, 0x28);
    EXPECT_EQ(a(), 0x30);

    set_af(0x15, 0);
    code(0x100, {0xC6, 0x27, 0x27});  // ADD A,0x27; DAA
    z80cpu_exec(&c, 8);
    EXPECT_EQ(a(), 0x42);
    EXPECT_TRUE(f() & Z80_HF);
    EXPECT_FALSE(f() & Z80_CF);
}

// DD CB rotates write back through the machine's path and copy the result
// into the register of the low three bits.
TEST_F(Z80Test, IndexedRotateCopiesIntoARegister)
{
    c.ix = 0x8000;
    z80_recording_memory::high[0x8005] = 0x81;
    code(0x100, {0xDD, 0xCB, 0x05, 0x00});  // RLC (IX+5),B
    EXPECT_EQ(z80_recording::exec(&c, 1), 23);
    ASSERT_EQ(z80_recording_memory::writes.size(), 1u);
    EXPECT_EQ(z80_recording_memory::writes[0], (std::pair<u16, u8>(0x8005, 0x03)));
    EXPECT_EQ(c.bc >> 8, 0x03);
    EXPECT_TRUE(f() & Z80_CF);
}

}  // namespace
