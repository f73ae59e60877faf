// Input: the default bindings, combinations, the pad read with the nub,
// and the emulator's actions as update_keys takes them.

#include <cstring>

#include "common/config.h"
#include "common/savestate.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "psp/emu.h"
#include "psp/input.h"
#include "psp/psp.h"
#include "tests/psp/fixture.h"

namespace {

// Tests feed buttons in two ways: hold scripts the pad that psp_pad_read and update_keys read,
// while pass hands a button mask straight to the binding code and returns one player's sum.
class Input : public Frontend {
protected:
    void SetUp() override
    {
        start();
        // Combinations are worked out from key_binds at this call, so a test that changes bindings
        // to form one calls it again.
        setup_combo_keys();
        // These globals outlive a test, so each test starts with no earlier actions and in the
        // running state.
        prev_acts = 0;
        engine_state = KGS_Running;
    }
    // Holds these buttons (and the nub) from now on.
    static void hold(u32 buttons, u8 nub_x = 128, u8 nub_y = 128)
    {
        // A script of one step at time 0; the next hold replaces it.
        const PlatPadStep step{0, buttons, nub_x, nub_y};
        plat_headless_pad_script(&step, 1);
    }
    static u32 pass(u32 buttons, int player = 0)
    {
        u32 sums[2];
        keys_binding_pass(buttons, sums);
        return sums[player];
    }
};

TEST_F(Input, DefaultBindingsDriveThePadFromTheDpadAndTheNub)
{
    struct Case {
        u32 buttons;
        u32 pad;
    } cases[] = {
        {PLAT_BTN_UP, KPAD_UP},
        {PLAT_BTN_LEFT | PLAT_BTN_DOWN, KPAD_LEFT | KPAD_DOWN},
        {PLAT_BTN_CROSS, KPAD_B},
        {PLAT_BTN_CIRCLE, KPAD_C},
        {PLAT_BTN_SQUARE, KPAD_A},
        {PLAT_BTN_START, KPAD_START},
        {PSP_NUB_RIGHT | PSP_NUB_UP, KPAD_RIGHT | KPAD_UP},
        {PLAT_BTN_HOME | PLAT_BTN_HOLD, 0},  // not bindable
    };
    for (const Case &c : cases) EXPECT_EQ(pass(c.buttons), c.pad) << std::hex << c.buttons;
    EXPECT_EQ(pass(PLAT_BTN_L), KEYACT_SAVE_STATE);
    EXPECT_EQ(pass(PLAT_BTN_R), KEYACT_LOAD_STATE);
    EXPECT_EQ(pass(PLAT_BTN_TRIANGLE), KEYACT_SWITCH_RENDERER);
}

TEST_F(Input, PadReadTurnsTheNubIntoFourButtons)
{
    // The nub counts as pressed more than 80 from the centre at 128: 48 and 208 are still neutral,
    // 47 and 209 are not. Small y is up. CROSS is held throughout to show that the nub's bits are
    // added to the real buttons.
    struct Case {
        u8 x, y;
        u32 buttons;
    } cases[] = {
        {128, 128, 0},           {47, 128, PSP_NUB_LEFT}, {48, 128, 0},
        {209, 128, PSP_NUB_RIGHT}, {208, 128, 0},         {128, 47, PSP_NUB_UP},
        {128, 209, PSP_NUB_DOWN}, {0, 255, PSP_NUB_LEFT | PSP_NUB_DOWN},
    };
    for (const Case &c : cases) {
        hold(PLAT_BTN_CROSS, c.x, c.y);
        EXPECT_EQ(psp_pad_read(0), PLAT_BTN_CROSS | c.buttons) << int(c.x) << "," << int(c.y);
    }
}

TEST_F(Input, CombinationGivesItsActionOnlyWithBothButtons)
{
    u32 *binds = current_config.key_binds;
    // Unbound so that CROSS and CIRCLE are the only buttons that carry the save action.
    binds[8] = 0;                            // L saves by default
    binds[14] = KPAD_B | KEYACT_SAVE_STATE;  // CROSS
    binds[13] = KPAD_C | KEYACT_SAVE_STATE;  // CIRCLE
    setup_combo_keys();
    EXPECT_EQ(combo_acts, KEYACT_SAVE_STATE);
    EXPECT_EQ(combo_keys, PLAT_BTN_CROSS | PLAT_BTN_CIRCLE);
    // Alone, each button gives its pad bit and the shared action is held back; together they give
    // the action and neither pad bit.
    EXPECT_EQ(pass(PLAT_BTN_CROSS), KPAD_B);
    EXPECT_EQ(pass(PLAT_BTN_CIRCLE), KPAD_C);
    EXPECT_EQ(pass(PLAT_BTN_CROSS | PLAT_BTN_CIRCLE), KEYACT_SAVE_STATE);
    // The nub is never part of a combination.
    binds[28] = KEYACT_SAVE_STATE;
    setup_combo_keys();
    EXPECT_EQ(combo_keys, PLAT_BTN_CROSS | PLAT_BTN_CIRCLE);
    // Entry 28 is the nub's up direction. Outside the combination, it gives the action by itself.
    EXPECT_EQ(pass(PSP_NUB_UP), KEYACT_SAVE_STATE);
}

TEST_F(Input, PlayerTwoConsoleButtonsNeverCombineButActionsAlways)
{
    u32 *binds = current_config.key_binds;
    binds[14] = KPAD_A | KBIND_PLAYER2;
    binds[15] = KPAD_A | KBIND_PLAYER2;
    setup_combo_keys();
    // Neither player 2's console bindings nor the nub's are counted.
    EXPECT_EQ(combo_acts & 0xffff, 0u);
    // The sum keeps the player 2 flag here, whereas update_keys leaves it out of KesuPads.
    EXPECT_EQ(pass(PLAT_BTN_CROSS, 1), KPAD_A | KBIND_PLAYER2);
    EXPECT_EQ(pass(PLAT_BTN_CROSS, 0), 0u);

    binds[14] = KEYACT_NEXT_SLOT | KBIND_PLAYER2;
    binds[15] = KEYACT_NEXT_SLOT;
    setup_combo_keys();
    // Two buttons sharing an action combine even when only one of them has the player 2 flag.
    EXPECT_TRUE(combo_acts & KEYACT_NEXT_SLOT);
}

TEST_F(Input, UpdateKeysSetsThePadsAndSelectReturnsToTheMenu)
{
    current_config.key_binds[15] = KPAD_X | KBIND_PLAYER2;  // SQUARE
    setup_combo_keys();
    hold(PLAT_BTN_UP | PLAT_BTN_SQUARE);
    update_keys();
    EXPECT_EQ(KesuPads[0], KPAD_UP);
    EXPECT_EQ(KesuPads[1], KPAD_X);
    EXPECT_EQ(engine_state, KGS_Running);
    hold(PLAT_BTN_SELECT);
    update_keys();
    EXPECT_EQ(engine_state, KGS_Menu);
}

TEST_F(Input, ActionsTakeEffectWhenTheButtonGoesDown)
{
    // Renderer switch: once per press, however long it is held.
    const u32 fast_before = KesuOptions & KOPT_FAST_RENDERER;
    hold(PLAT_BTN_TRIANGLE);
    update_keys();
    // The second call sees the same button still down; a second switch here would undo the first
    // and fail the check below.
    update_keys();
    EXPECT_NE(KesuOptions & KOPT_FAST_RENDERER, fast_before);
    EXPECT_STREQ(notice_msg, fast_before ? "accurate renderer" : "fast renderer");
    // The saved option has the opposite sense to KOPT_FAST_RENDERER: leaving the fast renderer
    // sets it.
    EXPECT_EQ(!!(current_config.emu_opt & EOPT_ACC_RENDER), !!fast_before);
    hold(0);
    // A pass with nothing held is needed before the same button counts as a new press.
    update_keys();
    hold(PLAT_BTN_TRIANGLE);
    update_keys();
    EXPECT_EQ(KesuOptions & KOPT_FAST_RENDERER, fast_before);

    // Slots wrap both ways; previous wins over next.
    current_config.key_binds[8] = KEYACT_PREV_SLOT;  // L
    current_config.key_binds[9] = KEYACT_NEXT_SLOT;  // R
    state_slot = 0;
    hold(PLAT_BTN_L | PLAT_BTN_R);
    update_keys();
    // From slot 0 the previous one is 9; had next won, it would be 1. The slot is free because the
    // test's directory is fresh.
    EXPECT_EQ(state_slot, 9);
    EXPECT_STREQ(notice_msg, "SAVE SLOT 9 [FREE]");
    hold(0);
    update_keys();
    hold(PLAT_BTN_R);
    update_keys();
    EXPECT_EQ(state_slot, 0);
}

TEST_F(Input, VolumeChangesEveryFrameWhileHeldAndOnlyWithSound)
{
    // The rewind action doubles as volume up in update_keys.
    current_config.key_binds[8] = KEYACT_REWIND;       // L: volume up
    current_config.key_binds[9] = KEYACT_VOLUME_DOWN;  // R
    current_config.volume = 97;
    hold(PLAT_BTN_L);
    update_keys();
    EXPECT_EQ(current_config.volume, 97) << "no sound output: the keys do nothing";

    s16 out[4];
    // A non-null output is what enables the volume keys, so a small local buffer is enough. No
    // frame runs in this test.
    KesuSoundOut = out;
    // One step per call from 97 would reach 102, but the volume stops at 100; below, three steps
    // down from 1 stop at 0.
    for (int i = 0; i < 5; i++) update_keys();
    EXPECT_EQ(current_config.volume, 100);
    EXPECT_STREQ(notice_msg, "VOL: 100 ");
    current_config.volume = 1;
    hold(PLAT_BTN_R);
    for (int i = 0; i < 3; i++) update_keys();
    EXPECT_EQ(current_config.volume, 0);
    EXPECT_STREQ(notice_msg, "VOL: 00 ");
    // The buffer is local, so the global must let go of it before the test returns.
    KesuSoundOut = nullptr;
}

TEST_F(Input, SaveOnAFreeSlotAsksNothing)
{
    // L has its default save binding, and a fresh directory holds no state to overwrite, so no
    // question is due.
    hold(PLAT_BTN_L);
    update_keys();  // returns without waiting for an answer
    EXPECT_EQ(reset_timing, 1);
    EXPECT_STRNE(notice_msg, "");
}

TEST_F(Input, RewindKeyHeldThroughTheBindings)
{
    current_config.key_binds[12] = KEYACT_REWIND;  // TRIANGLE
    setup_combo_keys();
    hold(PLAT_BTN_TRIANGLE);
    // No update_keys call comes first: the function reads the pad and applies the bindings itself.
    EXPECT_EQ(rewind_key_held(), 1);
    hold(PLAT_BTN_CROSS);
    EXPECT_EQ(rewind_key_held(), 0);
}

TEST_F(Input, MessageShowsAtOnceAndIsErasedWithTheNextFrame)
{
    reset_timing = 0;
    emu_Message("Decompressing data...");
    // The loop never runs here, so the text can only have been drawn by emu_Message itself.
    EXPECT_TRUE(status_row_shows(psp_active_fb(), 4, "Decompressing data..."));
    EXPECT_EQ(reset_timing, 1);
    // The notice is already at least its full duration old, so it counts as expired when the next
    // frame looks at it.
    EXPECT_GT(plat_time_diff(plat_time_us(), notice_time), (s32)NOTICE_DURATION_US - 1);
}

}  // namespace
