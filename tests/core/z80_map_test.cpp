// The Z80's memory map: RAM and its mirror, FM and PSG, the bank register
// and the window onto the 68000's bus.

#include "tests/core/machine_fixture.h"

#include "core/cd/mcd.h"

namespace {

using z80_map = machine_test;

TEST_F(z80_map, bank_register_takes_nine_single_bits)
{
    insert(0x80000);
    for (int bit : {1, 0, 0, 0, 0, 0, 0, 0, 1}) z80_mem_write(0x6000, u8(bit | 0xfe));
    EXPECT_EQ(Kesu.m.z80_bank, 0x101); // window at 0x808000
    z80_mem_write(0x60ff, 0); // the whole page 0x6000-0x60ff is the register
    EXPECT_EQ(Kesu.m.z80_bank, 0x080);
    z80_mem_write(0x6100, 1); // above it: ignored
    EXPECT_EQ(Kesu.m.z80_bank, 0x080);
}

TEST_F(z80_map, window_reads_and_writes_the_68000_bus)
{
    insert(0x100000);
    Kesu.m.z80_bank = 0x1c0; // 0xe00000: work RAM
    Kesu.ram[0 ^ 1] = 0x5e;
    EXPECT_EQ(z80_mem_read(0x8000), 0x5eu);
    z80_mem_write(0x8003, 0x21);
    EXPECT_EQ(Kesu.ram[3 ^ 1], 0x21);

    Kesu.m.z80_bank = 0x011; // 0x088000 in the image
    EXPECT_EQ(z80_mem_read(0x8000), u32(test_rom_word(0x088000) >> 8));
    EXPECT_EQ(z80_mem_read(0xffff), u32(test_rom_word(0x08fffe) & 0xff));

    // Through the window onto the 68000's Z80-RAM addresses: lost while the
    // Z80 has its bus, as any 68000 write there.
    Kesu.m.z80_bank = 0xa00000 >> 15;
    Kesu.m.z80Run = 1;
    z80_mem_write(0x8010, 0x77);
    EXPECT_EQ(Kesu.zram[0x10], 0);

    // In Sega CD mode the window goes to the Sega CD's byte handlers.
    KesuHwFlags = KHW_MCD;
    Kesu.m.z80_bank = 0x1c0;
    z80_mem_read(0x8004);
    z80_mem_write(0x8005, 9);
    ASSERT_EQ(probe::count("mcd_read8"), 1u);
    EXPECT_EQ(probe::of("mcd_read8")[0].a, 0xe00004);
    EXPECT_EQ(probe::of("mcd_write8")[0].a, 0xe00005);
    EXPECT_EQ(Kesu.ram[5 ^ 1], 9); // work RAM in the Sega CD's map too
    KesuHwFlags = 0;
}

TEST_F(z80_map, ram_sound_chips_and_silent_addresses)
{
    insert(0x80000);
    z80_mem_write(0x0010, 0xab);
    z80_mem_write(0x3fff, 0xcd); // 0x2000-0x3fff mirrors RAM
    EXPECT_EQ(Kesu.zram[0x10], 0xab);
    EXPECT_EQ(Kesu.zram[0x1fff], 0xcd);
    EXPECT_EQ(z80_mem_read(0x2010), 0xabu);
    EXPECT_EQ(z80_mem_read(0x10010), 0xabu); // only the low 16 bits count

    EXPECT_EQ(z80_mem_read(0x4001), 0u); // FM not emulated
    KesuOptions = KOPT_EMU_FM | KOPT_EMU_PSG;
    probe::ym2612_read_status = [] { return u8(0x42); };
    probe::ym2612_write = [](int, int) { return 1; };
    EXPECT_EQ(z80_mem_read(0x5fff), 0x42u);
    z80_mem_write(0x4002, 0x30);
    z80_mem_write(0x7f11, 0x9f);
    z80_mem_write(0x7f17, 0x90);
    z80_mem_write(0x7f19, 0x91); // not a PSG address
    EXPECT_EQ(z80_mem_read(0x7f11), 0u);
    EXPECT_EQ(z80_mem_read(0x6000), 0u);

    auto fm = probe::of("ym2612_write");
    ASSERT_EQ(fm.size(), 1u);
    EXPECT_EQ(fm[0].a, 2);
    EXPECT_EQ(sound_split_flags, 1u);
    auto psg = probe::of("sn76496_write");
    ASSERT_EQ(psg.size(), 2u);
    EXPECT_EQ(psg[0].a, 0x9f);
    EXPECT_EQ(psg[1].a, 0x90);
}

} // namespace
