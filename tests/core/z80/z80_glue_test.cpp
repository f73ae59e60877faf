// The machine's Z80 glue: memory map for fetching, ports, debug text and
// the 96-byte savestate record.

#include <array>
#include <cstdio>

#include "tests/core/z80/z80_fixture.h"

namespace {

using record = std::array<u8, 96>;

// A context with every stored field distinct, and the record it packs to.
void set_distinct_fields(z80cpu_context &c)
{
    c.bc = 0x0201, c.de = 0x0403, c.hl = 0x0605, c.af = 0x0807;
    c.ix = 0x0A09, c.iy = 0x0C0B, c.sp = 0x0E0D;
    c.unused14[0] = 0x0F, c.unused14[1] = 0x10;
    c.bc2 = 0x1211, c.de2 = 0x1413, c.hl2 = 0x1615, c.af2 = 0x1817;
    c.r_reg = 0x19, c.r7 = 0x80, c.iff1 = 4, c.iff2 = 0, c.i_reg = 0x1A, c.im = 2, c.halt = 1;
    c.unused35 = 0x1B;
    c.irq_vector = 0x1F1E1D1C, c.irq_state = Z80_IRQ_HOLD, c.icount = -3, c.extra_cycles = 13;
    z80cpu_set_reg(&c, Z80_REG_PC, 0x0123);
}
const u8 distinct_record[60] = {
    0x51, 0x76, 0x00, 0x00,  0x23, 0x01, 0x00, 0x00,                          // tag, PC
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,  // BC DE HL AF IX IY
    0x0D, 0x0E, 0x0F, 0x10,  0x00, 0x00, 0x00, 0x00,                          // SP, unused, pointer
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,                          // BC' DE' HL' AF'
    0x19, 0x80, 0x04, 0x00, 0x1A, 0x02, 0x01, 0x1B,                          // R .. unused
    0x1C, 0x1D, 0x1E, 0x1F,  0x02, 0x00, 0x00, 0x00,                          // vector, state
    0xFD, 0xFF, 0xFF, 0xFF,  0x0D, 0x00, 0x00, 0x00,                          // icount, extra
};

TEST_F(Z80Test, PackWritesTheRecordLayout)
{
    set_distinct_fields(c);
    record r;
    r.fill(0xEE);
    z80_pack(r.data());
    for (int i = 0; i < 96; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i], i < 60 ? distinct_record[i] : 0xEE);  // 60-95 left to the caller
    }
}

TEST_F(Z80Test, UnpackRestoresEveryField)
{
    record r{};
    std::copy(std::begin(distinct_record), std::end(distinct_record), r.begin());
    z80_unpack(r.data());
    record again{};
    z80_pack(again.data());
    EXPECT_EQ(again, r);
    EXPECT_EQ(c.pc_ptr, Kesu.zram + 0x123);  // re-based through Z80 RAM
    EXPECT_EQ(c.hl2, 0x1615);
    EXPECT_EQ(c.irq_vector, 0x1F1E1D1C);
    EXPECT_EQ(c.icount, -3);
}

TEST_F(Z80Test, UnpackOfAnotherTagResetsWithTheInterruptPending)
{
    c.bc = 0x1234;
    c.sp = 0x0100;
    Kesu.m.z80_fake_count = 9;
    record r{};
    z80_unpack(r.data());
    EXPECT_EQ(pc(), 0);
    EXPECT_EQ(c.sp, 0x2000);
    EXPECT_EQ(c.ix, 0xFFFF);
    EXPECT_EQ(c.iy, 0xFFFF);
    EXPECT_EQ(c.af, 0);
    EXPECT_EQ(c.bc, 0);
    EXPECT_EQ(c.iff1, 0);
    EXPECT_EQ(c.irq_state, Z80_IRQ_HOLD);
    EXPECT_EQ(c.irq_vector, 0);
    EXPECT_EQ(Kesu.m.z80_fake_count, 0);

    poke(0x0000, {0xFB});  // EI: the request is taken at the end of the run
    EXPECT_EQ(z80cpu_exec(&c, 8), 8);
    EXPECT_EQ(pc(), 0x0038);
    EXPECT_EQ(word_at(c.sp), 0x0002);
    EXPECT_EQ(c.irq_state, Z80_IRQ_CLEAR);
}

TEST_F(Z80Test, UnpackBoundsWhatADamagedRecordHolds)
{
    record r{};
    std::copy(std::begin(distinct_record), std::end(distinct_record), r.begin());
    r[4] = 0x78, r[5] = 0x56, r[6] = 0x34, r[7] = 0x12;    // PC 0x12345678
    r[56] = 0xFF, r[57] = 0xFF, r[58] = 0xFF, r[59] = 0x7F;  // extra_cycles INT_MAX
    z80_unpack(r.data());
    EXPECT_EQ(pc(), 0x5678);
    EXPECT_EQ(c.extra_cycles, Z80_EXTRA_CYCLES_MAX);
    r[59] = 0x80;  // negative
    z80_unpack(r.data());
    EXPECT_EQ(c.extra_cycles, 0);
}

TEST_F(Z80Test, DebugText)
{
    z80cpu_set_reg(&c, Z80_REG_PC, 0x0123);
    c.sp = 0x1FF0;
    char text[64];
    z80_debug_text(text);
    EXPECT_STREQ(text, "Z80 state: PC: 0123 SP: 1ff0\n");
}

TEST_F(Z80Test, PortsAnswer0xFF)
{
    code(0x100, {0xDB, 0x7F});  // IN A,(0x7F)
    z80cpu_exec(&c, 1);
    EXPECT_EQ(a(), 0xFF);
    for (u8 flags : {0x00, 0xFF}) {
        set_af(0, flags);
        code(0x100, {0xED, 0x40});  // IN B,(C)
        z80cpu_exec(&c, 1);
        EXPECT_EQ(c.bc >> 8, 0xFF);
        EXPECT_EQ(f(), (flags & Z80_CF) | 0xAC);
    }
}

// Z80 RAM is fetched at 0x0000 and through the mirror at 0x2000; every
// other page reads 0xFF, RST 38h.
TEST_F(Z80Test, FetchMap)
{
    const std::pair<u16, u16> cases[] = {{0x2000, 0x2001}, {0x4000, 0x0038}, {0x8000, 0x0038}};
    for (auto [start, after] : cases) {
        SCOPED_TRACE(start);
        code(start, {});
        z80cpu_exec(&c, 1);
        EXPECT_EQ(pc(), after);
    }
}

}  // namespace
