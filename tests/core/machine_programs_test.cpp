// 68000 programs (tests/core/fixtures, built with the cross tools) run
// through the interpreter against the machine's map; they leave their
// results in work RAM.

#include "tests/core/machine_fixture.h"

#include <fstream>
#include <iterator>

#include "tests/support/testdata.h"

namespace {

constexpr u32 MAILBOX = 0xff0100;
constexpr u32 RESULT = MAILBOX + 0x10;

struct machine_program : machine_test {
    // Inserts a cartridge of rom_size bytes that starts with the program
    // (the rest holds test words) and hard-resets the machine.
    void load(const std::string &name, u32 rom_size, void (*before_reset)() = nullptr)
    {
        const std::string path = build_path("tests/core/fixtures/" + name + ".bin");
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path << " was not built (are the m68k-linux-gnu binutils installed?)";
        const std::vector<u8> image{std::istreambuf_iterator<char>(file), {}};
        ASSERT_LE(image.size(), rom_size);
        insert(rom_size);
        for (u32 a = 0; a < image.size(); a++) poke(a, image[a]);
        if (before_reset) before_reset();
        ASSERT_EQ(KesuReset(1), 0);
    }

    // Runs frames until the program reports; fails on an exception.
    void run(int max_frames = 30)
    {
        for (int f = 0; f < max_frames && status() == 0; f++) KesuRunFrame();
        ASSERT_NE(status(), 0u) << "no report after " << max_frames << " frames";
        ASSERT_EQ(status(), 0x600du) << "exception, vector " << (mem_read16(MAILBOX + 2) & 0xffff);
    }
    static u32 status() { return mem_read16(MAILBOX) & 0xffff; }
    static u32 byte(u32 at) { return mem_read8(RESULT + at) & 0xff; }
    static u32 word(u32 at) { return mem_read16(RESULT + at) & 0xffff; }
    static u32 longword(u32 at) { return mem_read32(RESULT + at); }
};

TEST_F(machine_program, map_reads_banks_and_fetch)
{
    ASSERT_NO_FATAL_FAILURE(load("map", 0x400000));
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(word(0), 0x1357u);         // RAM mirror
    EXPECT_EQ(word(2), 0x3344u);         // long at 0xfffffe: second word at 0xff0000
    EXPECT_EQ(longword(4), 0x11223344u);
    EXPECT_EQ(longword(8), 0x27ff2800u); // a long across the region 4/5 boundary
    EXPECT_EQ(byte(12), 0x01u);
    EXPECT_EQ(word(14), 0x2800u);        // window 1 shows region 5
    EXPECT_EQ(longword(16), 0x2ffe2fffu);
    EXPECT_EQ(byte(20), 0x02u);
    EXPECT_EQ(word(22), 0xf00du);        // while code at 0x080000 runs from the image
    EXPECT_EQ(word(24), 0u);             // region 12 is past the image
    EXPECT_EQ(word(26), 0x33fcu);        // window 1 back: the image's code there
    EXPECT_EQ(word(28), 0u);
}

TEST_F(machine_program, io_pad_and_a_z80_program_through_its_window)
{
    ASSERT_NO_FATAL_FAILURE(load("io", 0x80000, [] {
        KesuOptions = KOPT_EMU_Z80;
        KesuPads[0] = KPAD_UP | KPAD_A;
    }));
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(byte(0), 0xa0u); // no region in the header: USA
    EXPECT_EQ(byte(1), 0x7eu);
    EXPECT_EQ(byte(2), 0x22u);
    EXPECT_GE(word(4), 1u);
    EXPECT_EQ(byte(6), 0x60u);   // Z80 RAM read back while the 68000 held the bus
    EXPECT_NE(longword(8), 0u);  // the Z80 answered
    EXPECT_EQ(byte(12), 0x5au);
    EXPECT_EQ(byte(13), 0x81u);
    EXPECT_EQ(Kesu.m.z80_bank, 0x1fe);
    EXPECT_EQ(Kesu.zram[0], 0x21);
}

TEST_F(machine_program, battery_ram_paths_and_protection)
{
    ASSERT_NO_FATAL_FAILURE(
        load("sram", 0x80000, [] { ASSERT_EQ(sram_install(0x200000, 0x203fff, 0x4000, SRAM_SETTLED), 0); }));
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(byte(0), 0x11u);
    EXPECT_EQ(byte(1), 0x22u);
    EXPECT_EQ(word(2), 0xabcdu);
    EXPECT_EQ(longword(4), 0x0000abcdu);
    EXPECT_EQ(byte(8), 0x11u);  // the protected write did not land
    EXPECT_EQ(byte(9), 0u);     // unmapped
    EXPECT_EQ(byte(10), 0x33u); // written while unmapped
    EXPECT_EQ(KesuSram.data[1], 0x11);
    EXPECT_EQ(KesuSram.data[0x10], 0xab);
    EXPECT_EQ(KesuSram.changed, 1);
}

TEST_F(machine_program, eeprom_written_and_read_by_the_cpu)
{
    ASSERT_NO_FATAL_FAILURE(load("eeprom", 0x80000, [] {
        ASSERT_EQ(sram_install(0x200000, 0x200001, EEPROM_SIZE, SRAM_EEPROM | SRAM_SETTLED), 0);
    }));
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(byte(0), 0u); // both bytes acknowledged
    EXPECT_EQ(byte(1), 0u);
    EXPECT_EQ(byte(2), 0x5au);
    EXPECT_EQ(KesuSram.data[5], 0x5a);
}

} // namespace
