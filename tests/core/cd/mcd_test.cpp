// The Sega CD machine: reset, the drive tick, the timer and stopwatch, the
// sub CPU's interrupt controller and the polling detector with its wake-ups.

#include "tests/core/cd/mcd_fixture.h"

#include <cstdio>

#include "core/m68k/m68k.h"

int mcd_test_ticks;
int mcd_test_first_tick_line;

extern "C" {
void __real__Z8cdd_tickv();
void __wrap__Z8cdd_tickv()
{
    if (mcd_test_ticks++ == 0) mcd_test_first_tick_line = Kesu.m.scanline;
    __real__Z8cdd_tickv();
}
}

namespace {

using mcd = mcd_machine;

TEST_F(mcd, hard_reset_clears_memories_formats_backup_ram_and_holds_the_sub_cpu)
{
    ASSERT_NO_FATAL_FAILURE(blank());
    st().prg_ram[5] = st().bram[3] = 7;
    area()[0x3ffff] = 7;         // the 2M view's last byte
    area()[0x40000] = 9;         // 1M bank 1 past the 2M view: kept
    st().s68k_regs[0x20] = 1;
    KesuReset(1);
    EXPECT_EQ(st().prg_ram[5], 0);
    EXPECT_EQ(st().bram[3], 0);
    EXPECT_EQ(area()[0x3ffff], 0);
    EXPECT_EQ(area()[0x40000], 9);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(st().bram + 0x1fe0), 11), "SEGA_CD_ROM");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(st().bram + 0x1ff0), 16), "RAM_CARTRIDGE___");
    EXPECT_EQ(st().bram[0x1fcf], 0x40);
    EXPECT_EQ(st().s68k_regs[3], 1);   // 2M, Word RAM with the main CPU
    EXPECT_EQ(st().s68k_regs[0x20], 0);
    EXPECT_EQ(st().m.busreq, 0);
    EXPECT_EQ(st().m.state_flags, MCD_FLAG_RESET_PENDING);
    EXPECT_EQ(mcd_read16(0x70) & 0xffff, 0xffffu); // the level-4 vector
    EXPECT_EQ(KesuSram.data, nullptr);             // no RAM cartridge without its option

    st().prg_ram[5] = 7;
    KesuOptions |= KOPT_MCD_RAMCART;
    KesuReset(0);
    EXPECT_EQ(st().prg_ram[5], 7); // a soft reset keeps the memories
    ASSERT_NE(KesuSram.data, nullptr);
    EXPECT_EQ(KesuSram.size, MCD_RAMCART_SIZE);
    EXPECT_EQ(KesuSram.start | KesuSram.end, 0u);
}

// The RAM cartridge as the frontend's "Reset game" (a soft reset) and a new
// game (a hard reset) leave it.
TEST_F(mcd, a_soft_reset_keeps_the_ram_cartridge_with_its_data)
{
    ASSERT_NO_FATAL_FAILURE(blank(KOPT_MCD_RAMCART));
    ASSERT_NE(KesuSram.data, nullptr);
    u8 *const cart = KesuSram.data;
    mcd_write8(0x7fffff, 1);
    mcd_write8(0x600001, 0x5a);                  // cell 0
    cart[0] = 0x33;                              // the staged backup RAM
    ASSERT_EQ(KesuSram.changed, 1);

    KesuReset(0);
    EXPECT_EQ(KesuSram.data, cart);
    EXPECT_EQ(KesuSram.size, MCD_RAMCART_SIZE);
    EXPECT_EQ(KesuSram.changed, 1) << "still to be saved";
    EXPECT_EQ(cart[0], 0x33);
    EXPECT_EQ(mcd_read8(0x400001), 3u);
    EXPECT_EQ(mcd_read8(0x600001), 0x5au);
    EXPECT_EQ(mcd_read8(0x7fffff), 0u) << "the write enable is the machine's, reset";

    // Switched off, a soft reset takes it out, and the backup RAM's changes
    // stay marked.
    KesuOptions &= ~KOPT_MCD_RAMCART;
    KesuReset(0);
    EXPECT_EQ(KesuSram.data, nullptr);
    EXPECT_EQ(KesuSram.changed, 1);
    EXPECT_EQ(mcd_read8(0x400001), 0u);

    // A hard reset (power-on, a new game) brings an empty one.
    KesuOptions |= KOPT_MCD_RAMCART;
    KesuReset(0);
    ASSERT_NE(KesuSram.data, nullptr);
    KesuSram.data[0x2000] = 0x5a;
    KesuReset(1);
    ASSERT_NE(KesuSram.data, nullptr);
    EXPECT_EQ(KesuSram.data[0x2000], 0);
    EXPECT_EQ(KesuSram.changed, 0);
}

TEST_F(mcd, the_drive_ticks_75_times_a_second)
{
    for (int region : {4, 8}) {
        SCOPED_TRACE(region);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(blank(0, region));
        const bool pal = region == 8;
        run_frames(1);
        EXPECT_EQ(mcd_test_first_tick_line, pal ? 207 : 209); // the end of the 208th or the 210th line
        run_frames(pal ? 49 : 59);
        EXPECT_EQ(mcd_test_ticks, 75);
        run_frames(pal ? 50 * 9 : 60 * 9);
        EXPECT_EQ(mcd_test_ticks, 750);
    }
}

// A sub program that counts level-3 interrupts at 0x70000 while it spins.
void counting_sub_program(mcd_machine &m)
{
    m.sub_long(0, 0x0007fff0);
    m.sub_long(4, 0x200);
    m.sub_long(0x6c, 0x300);                                   // level 3
    m.sub_words(0x200, {0x46fc, 0x2000, 0x60fe});              // move #0x2000,sr; bra.s *
    m.sub_words(0x300, {0x52b9, 0x0007, 0x0000, 0x4e73});      // addq.l #1,0x70000; rte
}

u32 sub_long_at(u32 a) { return s68k_read32(a); }

TEST_F(mcd, timer_and_stopwatch_count_per_second)
{
    struct { int region; u32 reload; } cases[] = {{4, 0x40}, {8, 0x40}, {4, 0x10}, {8, 0x10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.region);
        SCOPED_TRACE(c.reload);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(blank(0, c.region));
        const bool pal = c.region == 8;
        counting_sub_program(*this);
        release_sub();
        s68k_write8(0xff8033, 0x08);
        s68k_write8(0xff8031, u8(c.reload));
        const u32 watch = s68k_read16(0xff800c);
        run_frames(pal ? 50 : 60); // one second
        const u32 counts = (s68k_read16(0xff800c) - watch) & 0xffff;
        const u32 interrupts = sub_long_at(0x70000);
        std::printf("[ %d Hz, reload 0x%x ] stopwatch %u counts a second, timer %u interrupts a second\n",
                    pal ? 50 : 60, c.reload, counts, interrupts);
        // Both count lines x step: 32,552 stopwatch counts a second.
        EXPECT_NEAR(counts, 32552, 1);
        EXPECT_NEAR(double(interrupts), 32552.0 / c.reload, 1.0);
    }
}

TEST_F(mcd, the_timer_stands_without_a_reload_value_and_wraps_without_its_enable)
{
    ASSERT_NO_FATAL_FAILURE(blank());
    st().m.timer = 0x123456;
    run_frames(2);
    EXPECT_EQ(st().m.timer, 0x123456);
    EXPECT_EQ(st().m.s68k_pend_ints, 0);

    s68k_write8(0xff8031, 0x01); // 0x10000, gone within the first line
    run_frames(1);
    EXPECT_EQ(st().m.s68k_pend_ints, 0); // not enabled: nothing raised, no reload
    EXPECT_GT(st().m.timer, 0x800000);   // the negative count wrapped to 24 bits
    EXPECT_LE(st().m.timer, 0xffffff);
}

TEST_F(mcd, interrupt_levels_follow_their_enable_bits)
{
    ASSERT_NO_FATAL_FAILURE(blank());
    mcd_write8(0xa12000, 0x01); // level 2 while disabled: nothing
    EXPECT_EQ(st().m.s68k_pend_ints, 0);
    EXPECT_EQ(m68k_sub.irq_level, 0);
    EXPECT_EQ(mcd_read16(0xa12000) & 0x8000, 0u);

    s68k_write8(0xff8033, 0x2c); // levels 2, 3 and 5
    EXPECT_EQ(mcd_read16(0xa12000) & 0x8000, 0x8000u); // the main CPU sees level 2 enabled
    mcd_write8(0xa12000, 0x01);
    EXPECT_EQ(st().m.s68k_pend_ints, 0x04);
    EXPECT_EQ(m68k_sub.irq_level, 2);

    s68k_irq_raise(5);
    s68k_irq_raise(3);
    EXPECT_EQ(m68k_sub.irq_level, 5); // the highest pending
    s68k_irq_ack(5);
    EXPECT_EQ(m68k_sub.irq_level, 3);
    s68k_write8(0xff8033, 0x24); // level 3 disabled while pending
    s68k_irq_ack(2);
    EXPECT_EQ(m68k_sub.irq_level, 0);
    EXPECT_EQ(st().m.s68k_pend_ints, 0x08);
    s68k_irq_ack(3);
    s68k_irq_raise(0);
    EXPECT_EQ(m68k_sub.irq_level, 1); // levels 0 and 1 both give 1
}

// ---------------------------------------------------------------------------
// The polling detector, in single mode: the sub CPU's cycle is the aim less
// its cycles left.

struct poll : mcd_machine {
    void SetUp() override
    {
        mcd_machine::SetUp();
        ASSERT_NO_FATAL_FAILURE(blank());
        s68k_cycles_aim = 10000;
        m68k_sub.cycles_left = 10000;
    }
    // A read of the sub CPU `gap` cycles after the last one.
    static u32 read_after(int gap, u32 a, int size = 16)
    {
        m68k_sub.cycles_left -= gap;
        return size == 16 ? s68k_read16(a) : s68k_read8(a);
    }
    static bool stopped(void) { return m68k_sub.exec_flags & M68K_FLAG_STOPPED; }
    static int reads_until_stopped(int gap, u32 a, int size = 16)
    {
        for (int n = 1; n <= 40; n++) {
            read_after(gap, a, size);
            if (stopped()) return n;
        }
        return 0;
    }
};

TEST_F(poll, the_eighteenth_quick_read_of_one_register_stops_the_sub_cpu)
{
    struct { u32 a; int size; int gap; int stops_at; } cases[] = {
        {0xff8010, 16, 20, 18},   // a command word
        {0xff8021, 8, 124, 18},   // a status byte, just within 125 cycles
        {0xff8002, 16, 10, 18},   // the memory mode
        {0xff8003, 8, 10, 18},    // its byte: index 2 as well
        {0xff800e, 16, 10, 18},
        {0xff8010, 16, 125, 0},   // too slow: never
        {0xff800c, 16, 10, 0},    // the stopwatch is no polled register
        {0xff8030, 16, 10, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a);
        s68k_poll = {};
        m68k_sub.exec_flags = 0;
        EXPECT_EQ(reads_until_stopped(c.gap, c.a, c.size), c.stops_at);
        if (c.stops_at) {
            EXPECT_EQ(m68k_sub.cycles_left, 0); // its run ends at once
            EXPECT_EQ(s68k_poll.count, 17u);
        }
        m68k_sub.cycles_left = 10000;
    }

    // Another register between the reads starts the count again.
    s68k_poll = {};
    m68k_sub.exec_flags = 0;
    for (int i = 0; i < 10; i++) read_after(10, 0xff8010);
    read_after(10, 0xff8012);
    EXPECT_EQ(s68k_poll.count, 0u);
    EXPECT_EQ(reads_until_stopped(10, 0xff8012), 17);
}

TEST_F(poll, a_main_cpu_write_of_the_polled_register_wakes_the_sub_cpu)
{
    struct { u32 polled; u32 write; int size; bool wakes; } cases[] = {
        {0xff8010, 0xa12010, 16, true},
        {0xff8010, 0xa12011, 8, true},
        {0xff8010, 0xa12012, 16, false}, // another command word
        {0xff8012, 0xa12013, 8, true},
        {0xff800e, 0xa1200e, 16, true},
        {0xff800e, 0xa1200f, 8, true},
        {0xff8002, 0xa12003, 8, true},   // memory mode
        {0xff8020, 0xa12020, 16, false}, // status words are the sub CPU's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.polled);
        SCOPED_TRACE(c.write);
        s68k_poll = {};
        m68k_sub.exec_flags = 0;
        ASSERT_EQ(reads_until_stopped(10, c.polled), 18);
        if (c.size == 16) mcd_write16(c.write, 0x0101);
        else mcd_write8(c.write, 0x01);
        EXPECT_EQ(stopped(), !c.wakes);
        if (c.wakes) {
            EXPECT_EQ(s68k_poll.reg_stamp, 0u);
        }
        m68k_sub.cycles_left = 10000;
    }
}

// The main CPU's write lands while the sub CPU is still counting: the read
// that sees the new value must not be the one that stops it, or nothing
// would wake it (the main CPU waits for its answer).
TEST_F(poll, a_main_cpu_write_before_the_stop_starts_the_count_afresh)
{
    for (int i = 0; i < 16; i++) read_after(10, 0xff8010);
    ASSERT_FALSE(stopped());
    mcd_write16(0xa12010, 0x0101);
    EXPECT_EQ(s68k_poll.count, 0u);
    EXPECT_EQ(read_after(10, 0xff8010), 0x0101u);
    EXPECT_FALSE(stopped());
    EXPECT_EQ(reads_until_stopped(10, 0xff8010), 17); // an idle loop still stops
    // A write of another register leaves the count alone.
    m68k_sub.exec_flags = 0;
    s68k_poll = {};
    for (int i = 0; i < 16; i++) read_after(10, 0xff8010);
    mcd_write16(0xa12012, 0x0202);
    EXPECT_EQ(s68k_poll.count, 15u);
}

TEST_F(poll, the_2m_hand_over_wakes_a_sub_cpu_polling_the_memory_mode)
{
    ASSERT_EQ(reads_until_stopped(10, 0xff8003, 8), 18);
    st().m.state_flags |= MCD_FLAG_SWAP_REQUEST; // as the main CPU's DMNA write leaves it
    run_frames(1);
    EXPECT_FALSE(stopped());
    EXPECT_EQ(st().s68k_regs[3] & 3, 2); // DMNA set, RET clear
}

// A sub program that polls command word 0 in a loop: the detector stops it
// inside a run; the main CPU's write lets it run again.
TEST_F(mcd, a_polling_sub_program_stops_and_a_main_write_wakes_it)
{
    for (u32 options : {0u, KOPT_MCD_SYNC}) {
        SCOPED_TRACE(options);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(blank(options));
        sub_long(0, 0x0007fff0);
        sub_long(4, 0x200);
        // 0x200: tst.w 0xff8010; beq.s 0x200; move.w #0x4321,0xff8020; bra.s *
        sub_words(0x200, {0x4a79, 0x00ff, 0x8010, 0x67f8, 0x33fc, 0x4321, 0x00ff, 0x8020, 0x60fe});
        release_sub();
        run_frames(1);
        EXPECT_TRUE(m68k_sub.exec_flags & M68K_FLAG_STOPPED);
        const u32 pc = m68k_sub.pc;
        EXPECT_TRUE(pc >= 0x200 && pc <= 0x208) << std::hex << pc;
        mcd_write16(0xa12010, 1);
        EXPECT_FALSE(m68k_sub.exec_flags & M68K_FLAG_STOPPED);
        run_frames(1);
        EXPECT_EQ(mcd_read16(0xa12020), 0x4321u);
    }
}

} // namespace
