// Context, register access, fetch pages and interrupt entry.

#include "tests/core/z80/z80_fixture.h"

namespace {

TEST_F(Z80Test, ResetState)
{
    EXPECT_EQ(pc(), 0);
    EXPECT_EQ(c.sp, 0x2000);
    EXPECT_EQ(c.ix, 0xFFFF);
    EXPECT_EQ(c.iy, 0xFFFF);
    EXPECT_EQ(c.af, 0);  // the Z flag that z80cpu_init sets is cleared
    EXPECT_EQ(c.im, 0);
    EXPECT_EQ(c.iff1, 0);
    EXPECT_EQ(c.iff2, 0);
    EXPECT_EQ(c.halt, 0);
    EXPECT_EQ(c.irq_state, Z80_IRQ_CLEAR);
}

TEST_F(Z80Test, RegisterAccessById)
{
    z80cpu_set_reg(&c, Z80_REG_PC, 0x12345);
    EXPECT_EQ(z80cpu_get_reg(&c, Z80_REG_PC), 0x2345u);
    z80cpu_set_reg(&c, Z80_REG_BC, 0xABCDEF);
    EXPECT_EQ(c.bc, 0xCDEF);
    // R is kept in two parts, seven counting bits and a bit 7 that stays as written: 0xC5 splits
    // into 0x45 and 0x80, and a read joins them again.
    z80cpu_set_reg(&c, Z80_REG_R, 0xC5);
    EXPECT_EQ(c.r_reg, 0x45);
    EXPECT_EQ(c.r7, 0x80);
    EXPECT_EQ(z80cpu_get_reg(&c, Z80_REG_R), 0xC5u);
    z80cpu_set_reg(&c, Z80_REG_IRQ, 0x12345678);
    EXPECT_EQ(z80cpu_get_reg(&c, Z80_REG_IRQ), 0x12345678u);
    for (int id : {0, 20, -1}) {
        EXPECT_EQ(z80cpu_get_reg(&c, id), 0u);
        z80cpu_set_reg(&c, id, 0x55);  // ignored
    }
}

// An instruction straddling two pages fetches its second byte through the
// second page's mapping; unmapped pages read 0xFF, which is RST 38h.
TEST(Z80FetchPages, EachByteThroughItsOwnPage)
{
    static z80cpu_context ctx;
    static u8 block[0x2000];
    z80cpu_init(&ctx);
    z80cpu_map_fetch(&ctx, 0x2000, 0x3FFF, block);
    z80_recording_memory::writes.clear();

    block[0] = 0x3E;  // LD A,0x11 at 0x2000
    block[1] = 0x11;
    z80cpu_set_reg(&ctx, Z80_REG_PC, 0x2000);
    z80_recording::exec(&ctx, 7);
    EXPECT_EQ(ctx.af >> 8, 0x11);

    // The block is mapped from 0x2000, so its last byte answers at 0x3FFF and the operand belongs
    // to the next page. The fetch pointer must be looked up again between the two bytes.
    block[0x1FFF] = 0x3E;  // LD A,n at 0x3FFF, n at the unmapped 0x4000
    z80cpu_set_reg(&ctx, Z80_REG_PC, 0x3FFF);
    z80_recording::exec(&ctx, 7);
    EXPECT_EQ(ctx.af >> 8, 0xFF);
    EXPECT_EQ(z80cpu_get_reg(&ctx, Z80_REG_PC), 0x4001u);

    // SP above 0x4000 sends the pushed return address to the recording array. A budget of 1 runs
    // one instruction, the RST at 11 cycles.
    ctx.sp = 0x9000;
    z80cpu_set_reg(&ctx, Z80_REG_PC, 0x8000);
    EXPECT_EQ(z80_recording::exec(&ctx, 1), 11);
    EXPECT_EQ(z80cpu_get_reg(&ctx, Z80_REG_PC), 0x38u);
}

// Sequential fetching wraps from 0xFFFF to 0x0000.
TEST(Z80FetchPages, WrapsAtTheTopOfMemory)
{
    static z80cpu_context ctx;
    static u8 ram[65536];
    z80cpu_init(&ctx);
    z80cpu_map_fetch(&ctx, 0x0000, 0xFFFF, ram);
    ram[0xFFFF] = 0x3E;  // LD A,0x77 across the wrap
    ram[0x0000] = 0x77;
    z80cpu_set_reg(&ctx, Z80_REG_PC, 0xFFFF);
    z80cpu_flat_memory::ram = ram;
    z80cpu_engine<z80cpu_flat_memory>::exec(&ctx, 7);
    EXPECT_EQ(ctx.af >> 8, 0x77);
    EXPECT_EQ(z80cpu_get_reg(&ctx, Z80_REG_PC), 0x0001u);
}

struct irq_case {
    const char *name;
    int state;
    u8 iff1;
    u16 pc, sp;
    int irq_state_after;
    u8 iff_after;
    int extra_after;
};

TEST_F(Z80Test, MaskableRequestInMode1)
{
    // HOLD is dropped once the request is taken, ASSERT stays set, and with IFF1 at 0 the request
    // only waits. The 13 cycles of the entry go into extra_cycles, which the next run charges
    // first.
    const irq_case cases[] = {
        {"hold", Z80_IRQ_HOLD, 4, 0x0038, 0x0FFE, Z80_IRQ_CLEAR, 0, 13},
        {"assert", Z80_IRQ_ASSERT, 4, 0x0038, 0x0FFE, Z80_IRQ_ASSERT, 0, 13},
        {"disabled", Z80_IRQ_HOLD, 0, 0x0100, 0x1000, Z80_IRQ_HOLD, 0, 0},
    };
    for (const irq_case &k : cases) {
        SCOPED_TRACE(k.name);
        // Rows start from a fresh reset, since the assert row leaves its request standing and 13
        // cycles owed.
        SetUp();
        c.im = 1;
        c.iff1 = c.iff2 = k.iff1;
        c.sp = 0x1000;
        z80cpu_set_reg(&c, Z80_REG_PC, 0x0100);
        z80cpu_set_irq(&c, 0, k.state);
        EXPECT_EQ(pc(), k.pc);
        EXPECT_EQ(c.sp, k.sp);
        EXPECT_EQ(c.iff1, k.iff_after);
        EXPECT_EQ(c.iff2, k.iff_after);
        EXPECT_EQ(c.irq_state, k.irq_state_after);
        EXPECT_EQ(c.irq_vector, 0);
        EXPECT_EQ(c.extra_cycles, k.extra_after);
        if (k.iff1) {
            EXPECT_EQ(Kesu.zram[0x0FFE], 0x00);
            EXPECT_EQ(Kesu.zram[0x0FFF], 0x01);
        }
    }
}

TEST_F(Z80Test, Mode2ReadsTheVectorFromTheTable)
{
    c.im = 2;
    c.i_reg = 0x05;
    c.iff1 = c.iff2 = 4;
    poke(0x05FF, {0x34, 0x12});
    z80cpu_set_irq(&c, 0, Z80_IRQ_HOLD);
    EXPECT_EQ(pc(), 0x1234);
    EXPECT_EQ(c.extra_cycles, 17);
}

TEST_F(Z80Test, Mode0RunsTheAcknowledgedByteAsRst)
{
    // 0xD7 is RST 10h: bits 5 to 3 give the target, 0xD7 & 0x38 = 0x10. Reset has left IM at 0.
    z80cpu_set_irq_ack_cb(&c, [](int) { return 0xD7; });
    c.iff1 = c.iff2 = 4;
    z80cpu_set_irq(&c, 0, Z80_IRQ_HOLD);
    EXPECT_EQ(pc(), 0x0010);
    EXPECT_EQ(c.extra_cycles, 13);
}

TEST_F(Z80Test, NmiLeavesHaltAndKeepsIff2)
{
    code(0x0100, {0x76});  // HALT
    c.iff1 = c.iff2 = 4;
    z80cpu_exec(&c, 10);
    ASSERT_EQ(c.halt, 1);
    // The NMI is entered even though the state passed is CLEAR, so the call alone triggers it.
    // IFF1 goes to 0 while IFF2 keeps the old enable for a later RETN.
    z80cpu_set_irq(&c, Z80_NMI_LINE, Z80_IRQ_CLEAR);
    EXPECT_EQ(c.halt, 0);
    EXPECT_EQ(c.iff1, 0);
    EXPECT_EQ(c.iff2, 4);
    EXPECT_EQ(pc(), 0x0066);
    EXPECT_EQ(c.extra_cycles, 11);
    EXPECT_EQ(word_at(c.sp), 0x0101);  // behind the HALT
}

// Each byte of a 16-bit access takes the path of its own address.
TEST_F(Z80Test, PushSplitsAcrossZ80RamAndTheMachine)
{
    code(0x0100, {0xC5, 0xC5});  // PUSH BC twice
    c.bc = 0x1234;
    // PUSH stores the high byte at the higher address: 0x12 goes to 0x4000, past Z80 RAM, and 0x34
    // to 0x3FFF, the mirror of 0x1FFF. Only the first reaches the log.
    c.sp = 0x4001;
    z80_recording::exec(&c, 1);
    EXPECT_EQ(c.sp, 0x3FFF);
    EXPECT_EQ(Kesu.zram[0x1FFF], 0x34);
    ASSERT_EQ(z80_recording_memory::writes.size(), 1u);
    EXPECT_EQ(z80_recording_memory::writes[0], (std::pair<u16, u8>(0x4000, 0x12)));

    z80_recording_memory::writes.clear();
    // The second PUSH, at 0x0101, wraps SP: the high byte lands at 0x0000 in Z80 RAM, the low byte
    // at 0xFFFF in the log.
    c.sp = 0x0001;
    z80_recording::exec(&c, 1);
    EXPECT_EQ(c.sp, 0xFFFF);
    ASSERT_EQ(z80_recording_memory::writes.size(), 1u);
    EXPECT_EQ(z80_recording_memory::writes[0], (std::pair<u16, u8>(0xFFFF, 0x34)));
    EXPECT_EQ(Kesu.zram[0x0000], 0x12);
}

}  // namespace
