#pragma once
// A whole Sega CD machine for the tests: KesuInit, a BIOS image inserted in
// Sega CD mode, and savestate area hooks over memory.
//
// The BIOS is the tests' own small one (tests/support/cd_test_machine.h).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/memory.h"
#include "core/sound/sound.h"
#include "core/z80_glue.h"
#include "tests/support/cd_test_machine.h"

struct cd_machine_test : ::testing::Test {
    u8 *bios = nullptr;
    std::vector<s16> sound = std::vector<s16>(2 * 1000);

    static constexpr u32 DEFAULT_OPTIONS = 0x1c0f; // the frontend's defaults

    void SetUp() override
    {
        KesuInit();
        KesuOptions = DEFAULT_OPTIONS;
        KesuHwFlags = KHW_MCD;
        KesuSoundRate = 22050;
        KesuSoundOut = sound.data();
        KesuWriteSound = nullptr;
        KesuStateProgress = nullptr;
        cpu_cycles_done = cpu_cycles_aim = 0;
        s68k_cycles_done = s68k_cycles_aim = 0;
        bios = static_cast<u8 *>(std::calloc(MCD_STATE_SIZE, 1));
        ASSERT_EQ(cd_test_machine_insert(bios), 0);
        memory_file::install();
    }
    void TearDown() override
    {
        KesuExit();
        KesuHwFlags = 0;
        Kesu.rom = nullptr;
        std::free(bios);
        KesuSoundOut = nullptr;
        KesuStateProgress = nullptr;
    }

    mcd_state &st() { return *mcd(); }
    void frames(int n)
    {
        for (int i = 0; i < n; i++) KesuRunFrame();
    }
    static memory_file save()
    {
        memory_file f;
        EXPECT_EQ(KesuCdSaveState(&f), 0);
        f.pos = 0;
        return f;
    }
    static int load(memory_file f)
    {
        f.pos = 0;
        return KesuCdLoadState(&f);
    }
};
