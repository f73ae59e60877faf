#pragma once
// A Sega CD record of its own for the tests of its chips, reached through
// the machine core's Kesu.rom in Sega CD mode, and host-order Word RAM
// helpers that address it as the sub CPU does.

#include <gtest/gtest.h>

#include <memory>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/memory.h"

class CdChipTest : public ::testing::Test {
protected:
    std::unique_ptr<mcd_state> record = std::make_unique<mcd_state>();
    u8 *saved_rom = nullptr;
    u32 saved_flags = 0, saved_options = 0;

    void SetUp() override
    {
        saved_rom = Kesu.rom;
        saved_flags = KesuHwFlags;
        saved_options = KesuOptions;
        Kesu.rom = reinterpret_cast<u8 *>(record.get());
        KesuHwFlags |= KHW_MCD;
    }
    void TearDown() override
    {
        Kesu.rom = saved_rom;
        KesuHwFlags = saved_flags;
        KesuOptions = saved_options;
    }

    mcd_state &st() { return *record; }
    // Word RAM (2M) as the sub CPU sees it: 68000 bytes and words.
    void wram_w16(u32 a, u32 v) { mem_store16(st().word_ram2M + a, v); }
    u8 wram_r8(u32 a) { return st().word_ram2M[a ^ 1]; }
    void wram_w8(u32 a, u8 v) { st().word_ram2M[a ^ 1] = v; }
};
