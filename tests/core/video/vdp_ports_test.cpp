// The VDP's ports: command decode, data port targets, registers, status,
// the H/V counter, the interrupt cut and the write FIFO.

#include "vdp_test_fixture.h"

#include "core/frame.h"

namespace {

using VdpCommand = VdpTest;
using VdpDataPort = VdpTest;
using VdpRegisters = VdpTest;
using VdpStatus = VdpTest;
using VdpHvCounter = VdpTest;
using VdpInterrupts = VdpTest;
using VdpFifo = VdpTest;

// The type takes its low two bits from the top of the first word and the next two from bits 4 and
// 5 of the second, so 0x4000 and 0x0030 give 1 + 12 = 13. The address is the first word's low 14
// bits with the second's low two above them: 0x6abc and 2 give 0xaabc.
TEST_F(VdpCommand, DecodesAccessTypeAndAddressFromBothWords)
{
    struct Case {
        u16 first, second;
        u8 type;
        u16 addr;
    } cases[] = {
        {0x0000, 0x0000, VDP_READ_VRAM, 0x0000},
        {0x4000, 0x0000, VDP_WRITE_VRAM, 0x0000},
        {0xc000, 0x0000, VDP_WRITE_CRAM, 0x0000},
        {0x0000, 0x0010, VDP_READ_VSRAM, 0x0000},
        {0x4000, 0x0010, VDP_WRITE_VSRAM, 0x0000},
        {0x0000, 0x0020, VDP_READ_CRAM, 0x0000},
        {0x4000, 0x0030, 13, 0x0000},           // no target
        {0x7fff, 0x0003, VDP_WRITE_VRAM, 0xffff}, // A15-A14 from the second word
        {0x6abc, 0x0002, VDP_WRITE_VRAM, 0xaabc},
        {0x4000, 0x0083, VDP_WRITE_VRAM, 0xc000}, // DMA requested but not enabled
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " " << c.second);
        ctrl(c.first);
        EXPECT_EQ(Kesu.video.command_half, 1);
        ctrl(c.second);
        EXPECT_EQ(Kesu.video.command_half, 0);
        EXPECT_EQ(Kesu.video.command, u32(c.first) << 16 | c.second);
        EXPECT_EQ(Kesu.video.access_type, c.type);
        EXPECT_EQ(Kesu.video.addr, c.addr);
    }
}

// command_half alone decides whether a control write is a first or a second word, so clearing it
// is enough; the stale word in command is simply overwritten.
TEST_F(VdpCommand, StatusReadBetweenTheWordsDropsTheFirst)
{
    command(VDP_WRITE_VRAM, 0x0100);
    ctrl(0x4200); // a first word for 0x0200 ...
    status();     // ... forgotten here, though it stays latched
    EXPECT_EQ(Kesu.video.command_half, 0);
    EXPECT_EQ(Kesu.video.command >> 16, 0x4200u);
    ctrl(0x4300); // taken as a new first word, not as a second
    EXPECT_EQ(Kesu.video.command_half, 1);
    ctrl(0x0000);
    EXPECT_EQ(Kesu.video.addr, 0x0300);
}

TEST_F(VdpCommand, DataWriteDecodesAHalfWrittenCommand)
{
    command(VDP_WRITE_VSRAM, 0x0000); // second word 0x0010 stays latched
    // Writing data now completes the command with the second word left from the previous one.
    // 0x4008 with 0x0010 is a VSRAM write at address 8, so the word goes to entry 4 and the
    // address steps to 0x000a.
    ctrl(0x4008);                     // new first word: write, address 8
    data(0x1234);
    EXPECT_EQ(Kesu.video.command_half, 0);
    EXPECT_EQ(Kesu.video.access_type, VDP_WRITE_VSRAM);
    EXPECT_EQ(Kesu.vsram[4], 0x1234);
    EXPECT_EQ(Kesu.video.addr, 0x000a);
}

TEST_F(VdpDataPort, WritesAndReadsBackEveryTarget)
{
    command(VDP_WRITE_VRAM, 0x1234);
    data(0xabcd);
    data(0x5678);
    EXPECT_EQ(Kesu.vram[0x1234 / 2], 0xabcd);
    EXPECT_EQ(Kesu.vram[0x1236 / 2], 0x5678);
    EXPECT_TRUE(render_status & DRAW_ST_VRAM_DIRTY);
    command(VDP_READ_VRAM, 0x1234);
    EXPECT_EQ(read_data(), 0xabcdu);
    EXPECT_EQ(read_data(), 0x5678u);

    command(VDP_WRITE_CRAM, 0x0082); // bits 1-6 only: entry 1
    data(0x0eee);
    EXPECT_EQ(Kesu.cram[1], 0x0eee);
    EXPECT_EQ(Kesu.m.palette_dirty, 1);
    command(VDP_READ_CRAM, 0x0002);
    EXPECT_EQ(read_data(), 0x0eeeu);

    command(VDP_WRITE_VSRAM, 0x0104); // entry 2
    data(0x03ff);
    EXPECT_EQ(Kesu.vsram[2], 0x03ff);
    command(VDP_READ_VSRAM, 0x0004);
    EXPECT_EQ(read_data(), 0x03ffu);
    EXPECT_EQ(Kesu.video.addr, 0x0006);
}

// 0x1122 goes to word 0x1000 as 0x2211, so a write and a read at the same odd address do not give
// the value back.
TEST_F(VdpDataPort, OddVramAddressStoresTheWordSwappedBelowIt)
{
    command(VDP_WRITE_VRAM, 0x2001);
    data(0x1122);
    EXPECT_EQ(Kesu.vram[0x1000], 0x2211);
    command(VDP_READ_VRAM, 0x2001); // reads are not swapped
    EXPECT_EQ(read_data(), 0x2211u);
}

TEST_F(VdpDataPort, WrongDirectionReadsZeroStoresNothingAndAdvances)
{
    // These marks sit at the addresses used below, so an access that ignored the direction would
    // show.
    Kesu.vram[0x10] = 0x7777;
    Kesu.cram[8] = 0x0222;
    command(VDP_WRITE_VRAM, 0x0020);
    EXPECT_EQ(read_data(), 0u);
    EXPECT_EQ(Kesu.video.addr, 0x0022);
    command(VDP_READ_CRAM, 0x0010);
    data(0x0444);
    EXPECT_EQ(Kesu.cram[8], 0x0222);
    EXPECT_EQ(Kesu.video.addr, 0x0012);
    command(13, 0x0020); // no target at all
    data(0x1111);
    EXPECT_EQ(Kesu.vram[0x10], 0x7777);
    EXPECT_EQ(read_data(), 0u);
    EXPECT_EQ(Kesu.video.addr, 0x0024);
}

TEST_F(VdpDataPort, AddressAdvancesByRegister15AndWrapsAt64K)
{
    set_reg(15, 4);
    // 0xfffe + 4 wraps to 0x0002, which is word 1.
    command(VDP_WRITE_VRAM, 0xfffe);
    data(0x0102);
    data(0x0304);
    EXPECT_EQ(Kesu.vram[0x7fff], 0x0102);
    EXPECT_EQ(Kesu.vram[0x0001], 0x0304);
    EXPECT_EQ(Kesu.video.addr, 0x0006);
}

// Bits 2-4 equal to 0 select the data port, 1 the control port and 2 the H/V counter; 3 and 4 read
// as 0. Ignored writes must not step the address either, so it stays at 0x0002.
TEST_F(VdpDataPort, PortSelectionUsesAddressBits2To4)
{
    command(VDP_WRITE_VRAM, 0x0000);
    vdp_write(0xc00002, 0x1111); // data port mirror
    vdp_write(0xc00008, 0x2222); // H/V counter: not writable
    vdp_write(0xc0000c, 0x3333);
    EXPECT_EQ(Kesu.vram[0], 0x1111);
    EXPECT_EQ(Kesu.vram[1], 0x0000);
    EXPECT_EQ(Kesu.video.addr, 0x0002);
    EXPECT_EQ(vdp_read(0xc0000c), 0u);
    EXPECT_EQ(vdp_read(0xc00010), 0u);
    vdp_write(0xc00006, 0x8f20); // control port mirror
    EXPECT_EQ(Kesu.video.reg[15], 0x20);
}

TEST_F(VdpRegisters, WritesStoreTheByteAndClearTheAccessType)
{
    // The CRAM command leaves a non-zero access type, so the register write can be seen to clear
    // it.
    command(VDP_WRITE_CRAM, 0x0000);
    ctrl(0x9f12); // register numbers are taken modulo 32
    EXPECT_EQ(Kesu.video.reg[31], 0x12);
    EXPECT_EQ(Kesu.video.access_type, 0);
    EXPECT_EQ(Kesu.video.command_half, 0);

    ctrl(0x8578);
    EXPECT_EQ(Kesu.video.reg[5], 0x78);
    EXPECT_EQ(render_status, DRAW_ST_SAT_MOVED);

    // Register 12 marks the palette with 2, where a CRAM write marks it with 1.
    Kesu.m.palette_dirty = 0;
    ctrl(0x8c89);
    EXPECT_EQ(Kesu.video.reg[12], 0x89);
    EXPECT_EQ(Kesu.m.palette_dirty, 2);
}

TEST_F(VdpStatus, CombinesStoredAndComputedBits)
{
    struct Case {
        const char *name;
        void (*setup)();
        u32 expected;
    } cases[] = {
        {"plain", [] {}, 0x3400},
        {"pal", [] { Kesu.video.status |= VDP_ST_PAL; }, 0x3401},
        {"display off", [] { Kesu.video.reg[1] = 0x04; }, 0x3408},
        {"88 cycles left", [] { m68k_main.cycles_left = 88; }, 0x3400},
        {"87 cycles left", [] { m68k_main.cycles_left = 87; }, 0x3404},
        {"vint pending", [] { Kesu.video.pending_irqs = VDP_INT_V; }, 0x3480},
        {"hint pending", [] { Kesu.video.pending_irqs = VDP_INT_H; }, 0x3400},
        {"fast renderer", [] { KesuOptions = KOPT_FAST_RENDERER; }, 0x3420},
        {"interleaved", [] {
             // Here the time left is the aim less the time done, 50 cycles, which is under the
             // 88-cycle limit and sets bit 2.
             KesuHwFlags = KHW_MCD;
             KesuOptions = KOPT_MCD_SYNC;
             cpu_cycles_aim = 1000;
             cpu_cycles_done = 950;
         }, 0x3404},
    };
    for (const Case &c : cases) {
        // SetUp runs again for each row so that one row's changes do not leak into the next.
        SetUp();
        c.setup();
        EXPECT_EQ(status(), c.expected) << c.name;
    }
}

TEST_F(VdpStatus, ReadClearsFifoFullAndTheHalfCommand)
{
    Kesu.video.status |= VDP_ST_FIFO_FULL | VDP_ST_FIFO_EMPTY;
    ctrl(0x4000);
    // The read returns both FIFO bits, 0x0100 for full and 0x0200 for empty, then drops only full.
    EXPECT_EQ(status(), 0x3700u);
    EXPECT_EQ(Kesu.video.command_half, 0);
    EXPECT_EQ(status(), 0x3600u);
}

TEST_F(VdpHvCounter, HCounterFollowsTheCyclePositionInTheLine)
{
    struct Case {
        int position;
        u8 h40, h32;
    } cases[] = {
        {0, 0x07, 0x05}, {100, 49, 40}, {403, 0xb0, 0x91}, {404, 0xe4, 0xe8}, {511, 0x10, 0x0d},
    };
    Kesu.m.scanline = 0x42;
    for (const Case &c : cases) {
        // Position 511 makes cycles_left -23, so the counter must also be defined for a CPU that
        // has run past the end of the line.
        m68k_main.cycles_left = 488 - c.position;
        Kesu.video.reg[12] = 0x81;
        EXPECT_EQ(hv(), 0x4200u | c.h40) << "H40 at " << c.position;
        Kesu.video.reg[12] = 0x00;
        EXPECT_EQ(hv(), 0x4200u | c.h32) << "H32 at " << c.position;
    }
    // 488 - 489 is -1, which nine bits turn into 511. Register 12 still holds the H32 value from
    // the loop, hence 0x0d.
    m68k_main.cycles_left = 489; // one more than a line: position 511
    EXPECT_EQ(hv() & 0xff, 0x0du);
}

TEST_F(VdpHvCounter, VCounterJumpsInTheBlankAndDoublesInInterlace)
{
    struct Case {
        u8 pal;
        s16 line;
        u8 reg12;
        u8 v;
    } cases[] = {
        {0, 234, 0x81, 234}, {0, 235, 0x81, 229}, {0, 250, 0x81, 0xf4}, {0, 261, 0x81, 255},
        {1, 258, 0x81, 258 - 256}, {1, 259, 0x81, 203}, {1, 300, 0x81, 0xf4},
        {0, 100, 0x87, 0xc8}, {0, 200, 0x87, 0x91}, {0, 100, 0x83, 100}, // mode 1 is not doubled
    };
    for (const Case &c : cases) {
        Kesu.m.pal = c.pal;
        Kesu.m.scanline = c.line;
        Kesu.video.reg[12] = c.reg12;
        EXPECT_EQ(hv() >> 8, c.v) << "pal " << int(c.pal) << " line " << c.line;
    }
}

TEST_F(VdpHvCounter, InsideABlockTheLineComesFromTheFrameTime)
{
    Kesu.m.scanline = -1;
    Kesu.m.rolling_counter = 0x5a;
    cpu_cycles_aim = 60000;
    m68k_main.cycles_left = 0;
    EXPECT_EQ(hv(), u32(31 * 234 / 59) << 8 | 0x5a);
    EXPECT_EQ(Kesu.m.rolling_counter, 0x5a);

    cpu_cycles_aim = 152256; // the end of a 50 Hz frame of 240 lines
    Kesu.m.pal = 1;
    EXPECT_EQ(hv() >> 8, 311u - 56);

    cpu_cycles_aim = 0; // a run that asked for one cycle more than its aim
    m68k_main.cycles_left = 1;
    EXPECT_EQ(hv() >> 8, 0u);

    KesuHwFlags = KHW_MCD; // the interleaved mode keeps the time in cpu_cycles_done
    KesuOptions = KOPT_MCD_SYNC;
    cpu_cycles_done = 488 * 20;
    EXPECT_EQ(hv() >> 8, cycles_line_table[488 * 20 / 256]);
}

// Register 0 bit 4 enables the H interrupt at level 4 and register 1 bit 5 the V interrupt at
// level 6. The higher of the pending and enabled levels wins, and with none the level drops to 0.
TEST_F(VdpInterrupts, EnablingAPendingInterruptPresentsItsLevel)
{
    struct Case {
        u8 pending, reg0, reg1;
        int level;
    } cases[] = {
        {VDP_INT_V, 0x04, 0x64, 6},
        {VDP_INT_H, 0x14, 0x44, 4},
        {VDP_INT_H | VDP_INT_V, 0x14, 0x64, 6},
        {VDP_INT_H | VDP_INT_V, 0x14, 0x44, 4},
        {VDP_INT_V, 0x14, 0x44, 0},
        {0, 0x14, 0x64, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        m68k_main.irq_level = 6; // presented before, but masked
        m68k_flag_i = 7;
        cpu_cycles_done = 1000;
        Kesu.video.pending_irqs = c.pending;
        set_reg(0, c.reg0);
        set_reg(1, c.reg1);
        EXPECT_EQ(m68k_main.irq_level, c.level) << "case " << &c - cases;
        if (c.level) {
            // The run is cut to 24 cycles so that the CPU gets to the interrupt soon. The 276
            // cycles cut off also come off cpu_cycles_done, 1000 to 724, because they were not
            // run.
            EXPECT_EQ(m68k_main.cycles_left, 24);
            EXPECT_EQ(cpu_cycles_done, 1000 - (300 - 24));
        } else {
            EXPECT_EQ(m68k_main.cycles_left, 300);
            EXPECT_EQ(cpu_cycles_done, 1000);
        }
    }
}

// Level 4 is above the mask of 3, so the pending V interrupt does not replace it with 6 and the
// run is not cut.
TEST_F(VdpInterrupts, AnInterruptTheCpuTakesAnywayIsLeftAlone)
{
    m68k_main.irq_level = 4;
    m68k_flag_i = 3;
    Kesu.video.pending_irqs = VDP_INT_V;
    set_reg(1, 0x64);
    EXPECT_EQ(m68k_main.irq_level, 4);
    EXPECT_EQ(m68k_main.cycles_left, 300);
}

TEST_F(VdpInterrupts, TheCutKeepsTheFrameTimeAtZeroOrAbove)
{
    cpu_cycles_done = 100;
    Kesu.video.pending_irqs = VDP_INT_V;
    set_reg(1, 0x64);
    // Taking 276 cycles off 100 would give -176, so the time stops at 0 while cycles_left is cut
    // as usual.
    EXPECT_EQ(cpu_cycles_done, 0);
    EXPECT_EQ(m68k_main.cycles_left, 24);

    SetUp(); // interleaved: the main CPU's time stops 24 cycles short of its aim
    KesuHwFlags = KHW_MCD;
    KesuOptions = KOPT_MCD_SYNC;
    cpu_cycles_aim = 5000;
    cpu_cycles_done = 4000;
    Kesu.video.pending_irqs = VDP_INT_V;
    set_reg(1, 0x64);
    EXPECT_EQ(m68k_main.irq_level, 6);
    // In this mode the run is shortened by moving cpu_cycles_done forward, and cycles_left is not
    // touched.
    EXPECT_EQ(cpu_cycles_done, 5000 - 24);
    EXPECT_EQ(m68k_main.cycles_left, 300);
}

// Four writes fit: the fourth sets the full bit at no cost, and from the fifth on each adds 32
// cycles. The aim of 2000 is far enough off that no stall ends the run.
TEST_F(VdpFifo, FifthWriteOfALineCostsThe68000)
{
    cpu_cycles_aim = 2000;
    cpu_cycles_done = 1000;
    Kesu.video.status |= VDP_ST_FIFO_EMPTY;
    command(VDP_WRITE_VRAM, 0);
    const int full_after[] = {0, 0, 0, 1, 1, 1};
    const int done_after[] = {1000, 1000, 1000, 1000, 1032, 1064};
    for (int i = 0; i < 6; i++) {
        data(i);
        EXPECT_EQ(Kesu.video.fifo_slots, i + 1);
        EXPECT_EQ(!!(Kesu.video.status & VDP_ST_FIFO_FULL), full_after[i]) << "write " << i + 1;
        EXPECT_EQ(cpu_cycles_done, done_after[i]) << "write " << i + 1;
    }
    EXPECT_FALSE(Kesu.video.status & VDP_ST_FIFO_EMPTY);
    EXPECT_EQ(m68k_main.cycles_left, 300);
    EXPECT_TRUE(status() & VDP_ST_FIFO_FULL);
    EXPECT_FALSE(status() & VDP_ST_FIFO_FULL);
}

TEST_F(VdpFifo, AStallThatReachesTheAimEndsTheRun)
{
    cpu_cycles_aim = 1000;
    cpu_cycles_done = 940;
    m68k_main.cycles_left = 50;
    Kesu.video.fifo_slots = 4;
    command(VDP_WRITE_VRAM, 0);
    data(1);
    EXPECT_EQ(cpu_cycles_done, 972);
    EXPECT_EQ(m68k_main.cycles_left, 50);
    // The first stall gave 972, below the aim. This one reaches 1004, so the 50 cycles not yet run
    // are taken off both counters and the run ends.
    data(2);
    EXPECT_EQ(cpu_cycles_done, 1004 - 50);
    EXPECT_EQ(m68k_main.cycles_left, 0);

    SetUp();
    KesuHwFlags = KHW_MCD;
    KesuOptions = KOPT_MCD_SYNC;
    cpu_cycles_aim = 1000;
    cpu_cycles_done = 990;
    Kesu.video.fifo_slots = 4;
    command(VDP_WRITE_VRAM, 0);
    // 990 + 32 would pass the aim, so the time is held at 1000.
    data(1);
    EXPECT_EQ(cpu_cycles_done, 1000);
    EXPECT_EQ(m68k_main.cycles_left, 300);
}

TEST_F(VdpFifo, WritesOutsideTheActiveDisplayAreNotCounted)
{
    struct Case {
        const char *name;
        void (*setup)();
    } cases[] = {
        {"vertical blank", [] { Kesu.video.status |= VDP_ST_VBLANK; }},
        {"display off", [] { Kesu.video.reg[1] = 0x04; }},
        {"block frame", [] { Kesu.m.scanline = -1; }},
        {"movie", [] { KesuOptions = KOPT_MOVIE; }},
    };
    for (const Case &c : cases) {
        SetUp();
        c.setup();
        // Six slots are already over the limit of four, so a counted write would cost 32 cycles
        // and show in cpu_cycles_done. The word itself must still be stored.
        Kesu.video.fifo_slots = 6;
        Kesu.video.status |= VDP_ST_FIFO_EMPTY;
        cpu_cycles_aim = 2000;
        command(VDP_WRITE_VRAM, 0);
        data(1);
        EXPECT_EQ(Kesu.video.fifo_slots, 6) << c.name;
        EXPECT_EQ(cpu_cycles_done, 0) << c.name;
        EXPECT_TRUE(Kesu.video.status & VDP_ST_FIFO_EMPTY) << c.name;
        EXPECT_EQ(Kesu.vram[0], 1) << c.name;
    }
}

} // namespace
