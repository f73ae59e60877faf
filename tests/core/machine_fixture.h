#pragma once
// A clean machine with a test cartridge in the 68000 map.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/io.h"
#include "core/kesu.h"
#include "core/memory.h"
#include "core/sound/sound.h"
#include "core/sram.h"
#include "tests/core/probe.h"

// The word a test image holds at 68000 address a: bank number (address bits
// 16-23) in the high byte, address bits 1-8 in the low byte.
inline u16 test_rom_word(u32 a)
{
    return u16(((a >> 16) & 0xff) << 8 | ((a >> 1) & 0xff));
}

struct machine_test : ::testing::Test {
    std::vector<u8> rom;

    void SetUp() override
    {
        probe::reset();
        clean_machine();
    }

    void TearDown() override
    {
        sram_remove();
        Kesu.rom = nullptr;
        Kesu.rom_size = 0;
        probe::reset();
    }

    static void clean_machine()
    {
        KesuInit();
        KesuOptions = 0;
        KesuHwFlags = 0;
        KesuPads[0] = KesuPads[1] = 0;
        cpu_cycles_done = cpu_cycles_aim = 0;
        cpu_cycles_total = 0;
        sound_split_flags = 0;
        z80_run_start_cycle = z80_busreq_cycle = 0;
        z80_fake_toggle = 0;
        KesuRegionOverride = KesuAutoRegionOrder = 0;
        KesuSkipFrame = 0;
        KesuWriteSound = nullptr;
        KesuSoundOut = nullptr;
    }

    // Puts an image of `size` bytes (filled with test_rom_word) into the map
    // as the cartridge insert does, in a buffer of the size the map asks for.
    void insert(u32 size)
    {
        rom = std::vector<u8>(mem_rom_buffer_size(size)); // a fresh buffer of exactly this size
        for (u32 a = 0; a + 1 < size; a += 2) mem_store16(rom.data() + a, test_rom_word(a));
        Kesu.rom = rom.data();
        Kesu.rom_size = size;
        mem_setup();
        mem_setup_read_tables();
    }

    // A byte of the image at 68000 address a (host-order words).
    void poke(u32 a, u8 v) { rom[a ^ 1] = v; }
    void poke32(u32 a, u32 v)
    {
        for (int i = 0; i < 4; i++) poke(a + i, u8(v >> (24 - 8 * i)));
    }
    void poke_text(u32 a, const char *text)
    {
        for (; *text; text++) poke(a++, u8(*text));
    }

    // The current 68000 cycle as the I/O code sees it, for timing tests.
    static void at_cycle(s32 cycle)
    {
        cpu_cycles_aim = cycle;
        m68k_main.cycles_left = 0;
    }
};
