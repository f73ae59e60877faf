#pragma once
// A clean machine in Sega CD mode: the test BIOS through the loading road,
// or a record of our own whose main CPU spins at 0x200 and whose sub
// program is put straight into PRG RAM.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/cart.h"
#include "core/cd/mcd.h"
#include "core/file.h"
#include "core/kesu.h"
#include "core/memory.h"
#include "core/sound/sound.h"
#include "tests/support/cd_test_machine.h"
#include "tests/support/testdata.h"

// Drive ticks since the last reset of the count (the link wraps cdd_tick).
extern int mcd_test_ticks;
extern int mcd_test_first_tick_line;

struct mcd_machine : ::testing::Test {
    u8 *rom = nullptr;

    void SetUp() override
    {
        KesuInit();
        KesuOptions = 0;
        KesuHwFlags = 0;
        KesuRegionOverride = KesuAutoRegionOrder = 0;
        KesuSkipFrame = 0;
        KesuSoundOut = nullptr;
        KesuWriteSound = nullptr;
        cpu_cycles_done = cpu_cycles_aim = 0;
        cpu_cycles_total = 0;
        s68k_cycles_done = s68k_cycles_aim = 0;
        mcd_test_ticks = 0;
        mcd_test_first_tick_line = -1;
    }

    void TearDown() override
    {
        KesuExit();
        Kesu.rom = nullptr;
        Kesu.rom_size = 0;
        std::free(rom);
        rom = nullptr;
        KesuHwFlags = 0;
        KesuOptions = 0;
        KesuRegionOverride = 0;
    }

    // A BIOS image (by default the test BIOS), loaded and inserted as the
    // frontend does (it finds Sega CD mode by itself); region 0 takes the
    // BIOS header's (USA).
    void load_bios(u32 options = 0, int region = 0, const std::string &path = test_bios_path())
    {
        KesuOptions = options;
        KesuRegionOverride = region;
        rom = cd_test_bios_insert(path.c_str());
        ASSERT_NE(rom, nullptr) << path << " was not built or not taken as a Sega CD BIOS"
                                << " (are the m68k-linux-gnu binutils installed?)";
    }

    // A record whose main CPU loops at 0x200 (BRA.S *); the sub CPU is held.
    void blank(u32 options = 0, int region = 0)
    {
        KesuOptions = options;
        KesuRegionOverride = region;
        KesuHwFlags = KHW_MCD;
        rom = cart_grow_for_mcd(nullptr);
        ASSERT_NE(rom, nullptr);
        store32(rom, 0, 0x00fffe00);
        store32(rom, 4, 0x200);
        mem_store16(rom + 0x200, 0x60fe);
        ASSERT_EQ(KesuCartInsert(rom, 0x20000), 0);
    }

    // Words of a sub program at PRG RAM address a (the vectors at 0).
    void sub_words(u32 a, std::initializer_list<u16> words)
    {
        for (u16 w : words) {
            mem_store16(st().prg_ram + a, w);
            a += 2;
        }
    }
    void sub_long(u32 a, u32 v) { store32(st().prg_ram, a, v); }

    // Lets the sub CPU out of reset (it starts from PRG RAM's vectors).
    static void release_sub(void)
    {
        mcd_write8(0xa12001, 0x00);
        mcd_write8(0xa12001, 0x01);
    }

    static mcd_state &st(void) { return *mcd(); }
    static u8 *area(void) { return st().word_ram2M; }
    static u32 area16(u32 offset) { return mem_load16(area() + offset); }
    static void run_frames(int n)
    {
        for (int i = 0; i < n; i++) KesuRunFrame();
    }
    static void store32(u8 *p, u32 a, u32 v)
    {
        mem_store16(p + a, v >> 16);
        mem_store16(p + a + 2, v & 0xffff);
    }
};
