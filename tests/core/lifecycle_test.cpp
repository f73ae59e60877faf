// Start-up, reset with the region choice, shutdown and the interrupt
// acknowledge of the main 68000.

#include "tests/core/machine_fixture.h"

#include "core/lifecycle.h"
#include "core/m68k/m68k.h"

namespace {

using lifecycle = machine_test;

TEST_F(lifecycle, init_zeroes_the_machine_and_sets_up_the_68000)
{
    // Each area gets a nonzero value first, so the zeros checked below can only come from KesuInit
    // clearing it.
    Kesu.ram[5] = 1;
    Kesu.video.reg[3] = 9;
    KesuPads[1] = 0xfff;
    m68k_main.dreg[3] = 7;
    EXPECT_EQ(KesuInit(), 0);
    EXPECT_EQ(Kesu.ram[5], 0);
    EXPECT_EQ(Kesu.video.reg[3], 0);
    EXPECT_EQ(KesuPads[1], 0u);
    EXPECT_EQ(m68k_main.dreg[3], 0u);
    // 0x2704 is supervisor mode with the interrupt mask at 7 and Z set, so only a level 7
    // interrupt could be taken.
    EXPECT_EQ(m68k_main.sr, 0x2704);
    EXPECT_EQ(m68k_main.irq_ack_callback, cpu_irq_ack);
    EXPECT_EQ(KesuSram.data, nullptr);
    // With start above end, no address can satisfy start <= a <= end, so the window is empty
    // without a separate flag.
    EXPECT_GT(KesuSram.start, KesuSram.end); // no save-memory window
    EXPECT_EQ(KesuReset(0), 1); // nothing inserted
    EXPECT_EQ(cpu_reset_main(), 1);
}

TEST_F(lifecycle, reset_chooses_the_region)
{
    // The digit rows show the region bits one at a time: 1 gives version 0x20, 2 gives 0x60, 4
    // gives 0xa0 and 8 gives 0xe0. With several bits and no order, the row for A (8 + 2) ends at
    // 8, hence 0xe0. An order is tried from its lowest nibble: 0x184 tries 4 first, which JUE
    // allows, hence 0xa0.
    struct region_case {
        const char *header; // the bytes at 0x1f0-0x1f3
        s32 override_region, auto_order;
        u8 version, pal;
    } cases[] = {
        {"JUE ", 0, 0, 0xe0, 1},
        {"JUE ", 0, 0x184, 0xa0, 0}, // nibbles 4, 8, 1: USA is preferred
        {"jue ", 0, 0, 0xe0, 1},     // the scan starts at 0x1f3 and stops at e
        {"EUJ ", 0, 0, 0xe0, 1},
        {"4   ", 0, 0, 0xa0, 0},
        {"8   ", 0, 0, 0xe0, 1},
        {"1   ", 0, 0, 0x20, 0},
        {"2   ", 0, 0, 0x60, 1},
        {"A   ", 0, 0, 0xe0, 1},     // hexadecimal 10: Europe and Japan 50 Hz
        {"Z   ", 0, 0, 0xa0, 0},     // not a digit: nothing
        {"    ", 0, 0, 0xa0, 0},
        {"U   ", 2, 0, 0x60, 1},     // the override wins over the header
        {"U   ", 1, 0x8, 0x20, 0},   // no preferred region matches: kept
        {"ju  ", 0, 0x421, 0xa0, 0}, // u, met first, stops the scan; of 1, 2, 4 only 4 matches
    };
    // One image serves every row; only its header bytes change, so each reset has to read the
    // header again and keep nothing from the row before.
    insert(0x80000);
    for (const region_case &c : cases) {
        SCOPED_TRACE(c.header);
        poke_text(0x1f0, c.header);
        KesuRegionOverride = c.override_region;
        KesuAutoRegionOrder = c.auto_order;
        ASSERT_EQ(KesuReset(1), 0);
        EXPECT_EQ(Kesu.m.hw_version, c.version);
        EXPECT_EQ(Kesu.m.pal, c.pal);
        // Bit 0 of the video status carries the PAL flag, so it has to agree with m.pal after the
        // reset.
        EXPECT_EQ(Kesu.video.status, c.pal ? 0x3409u : 0x3408u);
        EXPECT_EQ(mem_read8(0xa10001) & 0xff, c.version);
    }
}

TEST_F(lifecycle, hard_and_soft_reset)
{
    insert(0x80000);
    poke32(0, 0x00fffe00); // reset vectors: stack and PC
    poke32(4, 0x00000200);
    Kesu.ram[0x100] = 0x11;
    Kesu.vram[5] = 0x2222;
    Kesu.zram[7] = 0x33;
    Kesu.cram[1] = 0x0eee;
    Kesu.vsram[2] = 0x44;
    Kesu.io_regs[3] = 0x55;
    // 0x60 differs from every value the reset writes, so a register that still holds it was left
    // alone.
    for (int r = 0; r < 24; r++) Kesu.video.reg[r] = 0x60;
    Kesu.video.pending_irqs = VDP_INT_V;
    Kesu.m.z80Run = 1;
    Kesu.m.frame_counter = 99;
    cpu_cycles_total = 12345;
    sound_split_flags = 3;
    m68k_main.dreg[0] = 0xdead;

    ASSERT_EQ(KesuReset(0), 0);
    EXPECT_EQ(Kesu.ram[0x100], 0x11); // memories kept
    EXPECT_EQ(Kesu.vram[5], 0x2222);
    EXPECT_EQ(Kesu.zram[7], 0x33);
    EXPECT_EQ(Kesu.io_regs[3], 0);    // I/O registers and the small state cleared
    EXPECT_EQ(Kesu.m.z80Run, 0);
    EXPECT_EQ(Kesu.m.frame_counter, 0u);
    // The flag lives in the state that is cleared, so it has to be set after the clearing or it
    // would be lost.
    EXPECT_EQ(Kesu.m.palette_dirty, 1);
    EXPECT_EQ(Kesu.video.pending_irqs, 0);
    EXPECT_EQ(cpu_cycles_total, 0u);
    EXPECT_EQ(sound_split_flags, 0u);
    const u8 expected_regs[] = {4, 4, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x81, 0x60, 0x60, 2};
    for (int r = 0; r < 16; r++) EXPECT_EQ(Kesu.video.reg[r], expected_regs[r]) << "register " << r;
    EXPECT_EQ(m68k_main.areg[7], 0x00fffe00u);
    EXPECT_EQ(m68k_main.pc, 0x200u);
    // The 68000 reset loads only the stack pointer and PC from the vectors; data registers keep
    // their contents.
    EXPECT_EQ(m68k_main.dreg[0], 0xdeadu);
    EXPECT_EQ(m68k_current, &m68k_main);
    EXPECT_GE(probe::count("z80_reset"), 1u);

    // The argument 1 asks for the hard reset. It runs on what the soft one left, so the memories
    // still hold their marks and the zeros below are its own work.
    ASSERT_EQ(KesuReset(1), 0);
    EXPECT_EQ(Kesu.ram[0x100], 0);
    EXPECT_EQ(Kesu.vram[5], 0);
    EXPECT_EQ(Kesu.zram[7], 0);
    EXPECT_EQ(Kesu.cram[1], 0);
    EXPECT_EQ(Kesu.vsram[2], 0);
    EXPECT_EQ(Kesu.video.reg[3], 0x60); // still only registers 0, 1, 12 and 15
}

TEST_F(lifecycle, reset_rebuilds_the_read_tables_and_settles_save_memory_bits)
{
    struct sram_case {
        const char *name;
        u32 rom_size, start;
        u8 ctrl_before, ctrl_after;
    } cases[] = {
        {"window past the image: mapped", 0x80000, 0x200000, 0xff & ~SRAM_EEPROM, SRAM_SETTLED | SRAM_MAPPED},
        {"window inside the image", 0x400000, 0x200000, SRAM_SETTLED | SRAM_MAPPED | SRAM_PROTECT, SRAM_SETTLED},
        {"eeprom past the image", 0x80000, 0x200000, SRAM_EEPROM | SRAM_SETTLED | 0xc9, SRAM_EEPROM | SRAM_SETTLED},
        {"not settled", 0x80000, 0x200000, SRAM_MAPPED, SRAM_MAPPED},
    };
    // The window starts at 0x200000. A 0x80000 image ends below it, so the save memory is mapped;
    // a 0x400000 image covers it, so the mapped bit is dropped. An EEPROM is not mapped even past
    // the image, and without the settled bit the control byte stays as it was.
    for (const sram_case &c : cases) {
        SCOPED_TRACE(c.name);
        insert(c.rom_size);
        ASSERT_EQ(sram_install(c.start, c.start + 0x3fff, 0x4000, SRAM_SETTLED), 0);
        mem_write8(0xa130f3, 0); // a bank switch, undone by the reset
        // Written after the install, which sets control bits of its own, so that the reset starts
        // from exactly the row's value.
        Kesu.m.sram_ctrl = c.ctrl_before;
        ASSERT_EQ(KesuReset(0), 0);
        EXPECT_EQ(Kesu.m.sram_ctrl, c.ctrl_after);
        // Offset 0x80000 is the first one past the small image and reads 0; in the large image it
        // must show its own word again, not the bank switched in above.
        EXPECT_EQ(mem_read16(0x080000) & 0xffff, c.rom_size > 0x80000 ? test_rom_word(0x80000) : 0u);
    }
}

TEST_F(lifecycle, interrupt_acknowledge_clears_the_taken_interrupt)
{
    // Both interrupts are pending before each call. Level 4 empties the whole set, level 6 removes
    // only the vertical one, and level 2 removes neither, yet irq_level drops to 0 in all three
    // cases.
    struct { int level; u8 pending_after; } cases[] = {{4, 0}, {6, VDP_INT_H}, {2, VDP_INT_H | VDP_INT_V}};
    for (auto c : cases) {
        Kesu.video.pending_irqs = VDP_INT_H | VDP_INT_V;
        m68k_main.irq_level = u8(c.level);
        cpu_irq_ack(c.level);
        EXPECT_EQ(Kesu.video.pending_irqs, c.pending_after) << c.level;
        EXPECT_EQ(m68k_main.irq_level, 0);
    }
}

TEST_F(lifecycle, exit_frees_the_save_memory)
{
    insert(0x80000);
    // Without an installed buffer the pointer could be null already and the checks after KesuExit
    // would prove nothing.
    ASSERT_EQ(sram_install(0x200000, 0x203fff, 0x4000, SRAM_SETTLED), 0);
    KesuExit();
    EXPECT_EQ(KesuSram.data, nullptr);
    EXPECT_EQ(KesuSram.size, 0u);
}

} // namespace
