// The rewind ring: its size from free memory, snapshots restored newest
// first exactly as they were taken, used up as they are restored and
// overwritten when the ring is full, no ring in Sega CD mode, and the
// rewind key stepping the running game back.

#include <cstdlib>
#include <vector>

#include "common/config.h"
#include "core/kesu.h"
#include "core/state.h"
#include "psp/emu.h"
#include "psp/input.h"
#include "psp/rewind.h"
#include "tests/psp/fixture.h"
#include "tests/support/testdata.h"

namespace {

std::vector<u8> machine_state(void)
{
    std::vector<u8> block(STATE_BLOCK_MAX);
    EXPECT_EQ(KesuStateMemSaveLoad(5, block.data()), 0);
    return block;
}

class Rewind : public Frontend {
protected:
    u8 *game = nullptr;

    void SetUp() override
    {
        start();
        // A game whose machine changes every frame.
        game = insert_cartridge(testdata_path("roms/sgdk-cube-3d.bin"));
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override
    {
        rewind_free();
        Frontend::TearDown();
        std::free(game);
    }
};

TEST_F(Rewind, TheRingHoldsWhat85PercentOfTheFreeMemoryHolds)
{
    EXPECT_EQ(rewind_slots_for(47 * 512000), 133);
    EXPECT_EQ(rewind_slots_for(512000), 2);
    EXPECT_EQ(rewind_slots_for(0), 0);

    rewind_init();
    ASSERT_EQ(rewind_enabled, 1);
    EXPECT_EQ(rewind_count, rewind_slots_for(rewind_probe_free_mem()));
    EXPECT_LE(rewind_count, rewind_slots_for(64 * 512000));
    // One circle, linked both ways, nothing in it yet.
    rewind_node *n = rewind_cur;
    for (int i = 0; i < rewind_count; i++, n = n->next) {
        EXPECT_EQ(n->next->prev, n);
        EXPECT_EQ(n->used, 0);
        EXPECT_NE(n->buffer, nullptr);
    }
    EXPECT_EQ(n, rewind_cur);
    EXPECT_EQ(rewind_step_back(), -999);
    rewind_free();
    EXPECT_EQ(rewind_enabled, 0);
    EXPECT_EQ(rewind_step_back(), -999);
}

TEST_F(Rewind, SteppingBackRestoresEachEarlierFrameExactly)
{
    rewind_init();
    ASSERT_EQ(rewind_enabled, 1);
    constexpr int N = 12;
    std::vector<std::vector<u8>> states;
    for (int i = 0; i < N; i++) {
        KesuRunFrame();
        states.push_back(machine_state());
        rewind_save();
    }
    ASSERT_NE(states[0], states[N - 1]);
    for (int i = 0; i < 3; i++) KesuRunFrame();

    for (int k = N - 1; k >= N - 3; k--) {
        ASSERT_EQ(rewind_step_back(), 1);
        EXPECT_EQ(machine_state(), states[k]) << k;
    }
    // The game runs on from there; the next snapshot takes the slot that
    // was just restored.
    KesuRunFrame();
    const std::vector<u8> later = machine_state();
    rewind_save();
    ASSERT_EQ(rewind_step_back(), 1);
    EXPECT_EQ(machine_state(), later);
    for (int k = N - 4; k >= 0; k--) {
        ASSERT_EQ(rewind_step_back(), 1);
        EXPECT_EQ(machine_state(), states[k]) << k;
    }
    // Restored snapshots are used up: there is no going back further.
    EXPECT_EQ(rewind_step_back(), -999);
    EXPECT_EQ(machine_state(), states[0]);
}

TEST_F(Rewind, AFullRingOverwritesItsOldestSnapshots)
{
    rewind_init();
    ASSERT_EQ(rewind_enabled, 1);
    const int count = rewind_count;
    const int taken = count + 5;
    for (int i = 0; i < taken; i++) {
        Kesu.ram[0] = u8(i);
        Kesu.ram[1] = u8(i >> 8);
        rewind_save();
    }
    for (int i = taken - 1; i >= taken - count; i--) {
        ASSERT_EQ(rewind_step_back(), 1);
        ASSERT_EQ(Kesu.ram[0] | Kesu.ram[1] << 8, i);
    }
    EXPECT_EQ(rewind_step_back(), -999);
}

TEST_F(Rewind, ThereIsNoRingInSegaCdMode)
{
    KesuHwFlags |= KHW_MCD;
    rewind_init();
    EXPECT_EQ(rewind_enabled, 0);
    rewind_save();
    EXPECT_EQ(rewind_step_back(), -999);
    KesuHwFlags &= ~KHW_MCD;
}

TEST_F(Rewind, HoldingTheKeyStepsTheRunningGameBack)
{
    const int note = __builtin_ctz(PLAT_BTN_NOTE);
    current_config.key_binds[note] = KEYACT_REWIND;
    current_config.frameskip = 0;
    rewind_save_rate = 1;
    const PlatPadStep script[] = {{0, 0}, {1000, PLAT_BTN_NOTE}, {1450, 0}};
    plat_headless_pad_script(script, 3);

    std::vector<u32> counters;
    frame_watch_now.on_frame = [&](int) { counters.push_back(Kesu.m.frame_counter); };
    run_frames(120);
    rewind_save_rate = 10;

    // The frame counter, as each frame begins, runs back one frame per step
    // while the key is held, then on again.
    int steps_back = 0;
    size_t last_back = 0;
    for (size_t i = 1; i < counters.size(); i++)
        if (counters[i] + 1 == counters[i - 1]) {
            steps_back++;
            last_back = i;
        }
    EXPECT_GE(steps_back, 3);
    ASSERT_GT(last_back, 0u);
    EXPECT_GT(counters.back(), counters[last_back]);
}

}  // namespace
