// The I/O area: pads through TH, port registers, 68000 reads of Z80 RAM and
// the Z80 bus-request and reset registers with their timing.

#include "tests/core/machine_fixture.h"

namespace {

using io_area = machine_test;

u8 read_port1()
{
    return u8(mem_read8(0xa10003));
}

TEST_F(io_area, three_button_pad_answers_by_th)
{
    insert(0x80000);
    mem_write8(0xa10009, 0x40); // TH is an output
    struct pad_case {
        u32 buttons;
        u8 th_high, th_low;
    } cases[] = {
        {0, 0x7f, 0x33},
        {KPAD_UP | KPAD_A, 0x7e, 0x22},
        {KPAD_DOWN | KPAD_LEFT | KPAD_RIGHT, 0x71, 0x31},
        {KPAD_B | KPAD_C, 0x4f, 0x33},
        {KPAD_START, 0x7f, 0x13},
        {KPAD_X | KPAD_Y | KPAD_Z | KPAD_MODE, 0x7f, 0x33}, // no extra buttons on a 3-button pad
    };
    for (const pad_case &c : cases) {
        KesuPads[0] = c.buttons;
        mem_write8(0xa10003, 0x40);
        EXPECT_EQ(read_port1(), c.th_high) << std::hex << c.buttons;
        mem_write8(0xa10003, 0x00);
        EXPECT_EQ(read_port1(), c.th_low) << std::hex << c.buttons;
    }
    // TH as an input reads 0; output bits read back what was written.
    mem_write8(0xa10009, 0x01);
    mem_write8(0xa10003, 0xc1);
    KesuPads[0] = 0;
    EXPECT_EQ(read_port1(), 0x80 | 0x01 | 0x3f);
    // Pad 2 answers at 0xa10005 from its own registers.
    KesuPads[1] = KPAD_C;
    mem_write8(0xa1000b, 0x40);
    mem_write8(0xa10005, 0x40);
    EXPECT_EQ(mem_read8(0xa10005) & 0xff, 0x5fu);
    EXPECT_EQ(mem_read16(0xa10004) & 0xffff, 0x5f5fu); // the word read doubles the byte
}

TEST_F(io_area, six_button_pad_phases)
{
    insert(0x80000);
    KesuOptions = KOPT_6BUTTON;
    KesuPads[0] = KPAD_X | KPAD_MODE | KPAD_A;
    mem_write8(0xa10009, 0x40);
    auto th = [](int level) { mem_write8(0xa10003, level ? 0x40 : 0x00); };

    th(1); // rising edge 1
    th(0);
    EXPECT_EQ(read_port1(), 0x23);
    th(1); // rising edge 2
    th(0);
    EXPECT_EQ(read_port1() & 0x0f, 0x00); // the 6-button signature
    th(1); // rising edge 3: Z, Y, X, MODE in bits 0-3
    EXPECT_EQ(Kesu.m.pad6_phase[0], 3);
    EXPECT_EQ(read_port1(), 0x40 | 0x30 | 0x03);
    th(0);
    EXPECT_EQ(read_port1(), 0x2f);
    th(1); // phase 4: a 3-button pad again
    EXPECT_EQ(read_port1(), 0x7f);

    // A data-port write clears the time-out; without 6-button pads nothing counts.
    Kesu.m.pad6_timeout[0] = 20;
    th(0);
    EXPECT_EQ(Kesu.m.pad6_timeout[0], 0);
    KesuOptions = 0;
    Kesu.m.pad6_phase[0] = 2;
    th(1);
    EXPECT_EQ(Kesu.m.pad6_phase[0], 2);
    th(0);
    EXPECT_EQ(read_port1() & 0x0f, 0x03); // phase ignored without the option
}

TEST_F(io_area, version_and_port_registers)
{
    insert(0x80000);
    Kesu.m.hw_version = 0xa0;
    mem_write8(0xa10007, 0x5c); // port 3 data: stored and read back
    mem_write8(0xa10013, 0x77); // a serial register
    mem_write16(0xa1000c, 0x1234); // a word write stores its low byte
    EXPECT_EQ(mem_read8(0xa10001) & 0xff, 0xa0u);
    EXPECT_EQ(mem_read16(0xa10000) & 0xffff, 0xa0a0u);
    EXPECT_EQ(mem_read8(0xa10007) & 0xff, 0x5cu);
    EXPECT_EQ(mem_read8(0xa10013) & 0xff, 0x77u);
    EXPECT_EQ(Kesu.io_regs[6], 0x34);
    EXPECT_EQ(mem_read32(0xa10006), 0x5c5c0000u);
    EXPECT_EQ(mem_read16(0xa12000) & 0xffff, 0u); // nothing decodes here
    EXPECT_EQ(mem_read8(0xa12001) & 0xff, 0u);
}

TEST_F(io_area, z80_ram_and_fm_reads_from_the_68000)
{
    insert(0x80000);
    Kesu.zram[0x100] = 0x3c;
    KesuOptions = KOPT_EMU_Z80;
    Kesu.m.z80Run = 1; // the Z80 has its bus
    EXPECT_EQ(mem_read8(0xa00100) & 0xff, 0u);
    Kesu.m.z80Run = 0;
    EXPECT_EQ(mem_read8(0xa00100) & 0xff, 0x3cu);
    EXPECT_EQ(mem_read8(0xa08100) & 0xff, 0x3cu); // mirror
    EXPECT_EQ(mem_read16(0xa00100) & 0xffff, 0x3c3cu);
    EXPECT_EQ(Kesu.m.z80_last_addr, 0x100);
    EXPECT_EQ(mem_read8(0xa06000) & 0xff, 0xffu); // bank register and PSG read 0xff
    EXPECT_EQ(mem_read16(0xa06000) & 0xffff, 0xffffu);

    KesuOptions = KOPT_EMU_FM;
    probe::ym2612_read_status = [] { return u8(0x83); };
    EXPECT_EQ(mem_read8(0xa04000) & 0xff, 0x83u);
    EXPECT_EQ(mem_read16(0xa04002) & 0xffff, 0x0083u);
    KesuOptions = 0; // no FM: the rolling counter answers
    Kesu.m.rolling_counter = 6;
    EXPECT_EQ(mem_read8(0xa04000) & 0xff, 6u);
    EXPECT_EQ(mem_read16(0xa04000) & 0xffff, 3u); // 7 & 3
    EXPECT_EQ(Kesu.m.rolling_counter, 8);
}

TEST_F(io_area, fake_z80_ram_answers_without_the_z80)
{
    insert(0x80000);
    Kesu.zram[0x40] = 0x99;
    std::vector<u32> answers;
    for (int i = 0; i < 20; i++) answers.push_back(mem_read8(0xa00040) & 0xff);
    const std::vector<u32> expected = {0x99, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15, 16, 17};
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(mem_read8(0xa00041) & 0xff, 0u); // another address: its real byte, count cleared
    EXPECT_EQ(Kesu.m.z80_fake_count, 0);
}

TEST_F(io_area, bus_request_timing_in_the_per_line_frame)
{
    insert(0x80000);
    Kesu.m.scanline = 10;
    Kesu.m.z80Run = 3; // running, and already run for earlier lines
    cpu_cycles_aim = 1000;
    m68k_main.cycles_left = 300; // 188 cycles into the line: now = 700
    mem_write8(0xa11100, 1);
    EXPECT_EQ(Kesu.m.z80Run, 0);
    EXPECT_EQ(z80_busreq_cycle, 700);
    // The Z80 is caught up for the part of the line run: (188 >> 1) - (188 >> 5).
    auto exec = probe::of("z80cpu_exec");
    ASSERT_EQ(exec.size(), 1u);
    EXPECT_EQ(exec[0].a, 94 - 5);

    struct { s32 left; u32 expected; } reads[] = {{300, 0x80}, {299, 0x81}, {290, 0x81}, {281, 0x81}, {280, 0x80}, {275, 0x80}};
    for (auto r : reads) {
        m68k_main.cycles_left = r.left;
        EXPECT_EQ(mem_read8(0xa11100) & 0xff, r.expected) << "cycles after the request: " << 300 - r.left;
    }
    // Inside the block frame the bus is granted at once.
    Kesu.m.scanline = -1;
    m68k_main.cycles_left = 295;
    EXPECT_EQ(mem_read8(0xa11100) & 0xff, 0x80u);
}

TEST_F(io_area, bus_release_and_catch_up_from_the_release)
{
    insert(0x80000);
    Kesu.m.scanline = 5;
    at_cycle(2000);
    mem_write16(0xa11100, 0x0000); // release: the Z80 runs from cycle 2000
    EXPECT_EQ(Kesu.m.z80Run, 1);
    EXPECT_EQ(z80_run_start_cycle, 2000);
    EXPECT_EQ(mem_read16(0xa11100) >> 8 & 0xff, 0x81u);
    const u8 counter = Kesu.m.rolling_counter;
    mem_read16(0xa11100);
    EXPECT_EQ(Kesu.m.rolling_counter, u8(counter + 1)); // the low byte changes

    at_cycle(2100); // requested again within the same line: 100 cycles to cover
    mem_write16(0xa11100, 0x0100);
    auto exec = probe::of("z80cpu_exec");
    ASSERT_EQ(exec.size(), 1u);
    EXPECT_EQ(exec[0].a, 50 - 3);
    EXPECT_EQ(Kesu.m.z80Run, 0);

    // A request while the bus is held does nothing; a release while running
    // keeps bit 1.
    probe::calls.clear();
    mem_write8(0xa11100, 1);
    EXPECT_EQ(probe::count("z80cpu_exec"), 0u);
    Kesu.m.z80Run = 2;
    mem_write8(0xa11100, 0);
    EXPECT_EQ(Kesu.m.z80Run, 3);

    // A request at or before the release cycle runs nothing.
    Kesu.m.z80Run = 1;
    z80_run_start_cycle = 3000;
    at_cycle(2990);
    mem_write8(0xa11100, 1);
    EXPECT_EQ(probe::count("z80cpu_exec"), 0u);
}

TEST(z80_clock_ratio, floors_for_negative_differences)
{
    struct { s32 c, z; } cases[] = {{0, 0}, {1, 0}, {32, 15}, {488, 229}, {-1, 0}, {-3, -1}, {-64, -30}, {-33, -15}};
    for (auto c : cases) EXPECT_EQ(z80_cycles_for(c.c), c.z) << c.c;
}

} // namespace
