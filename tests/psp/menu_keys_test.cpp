// The key configuration screens: what they list and how presses bind,
// unbind and move bindings between the players.

#include "common/config.h"
#include "core/kesu.h"
#include "psp/menu.h"
#include "tests/psp/menu_fixture.h"

namespace {

constexpr u32 UP = PLAT_BTN_UP, DOWN = PLAT_BTN_DOWN, SELECT = PLAT_BTN_SELECT;
constexpr u32 CIRCLE = PLAT_BTN_CIRCLE, CROSS = PLAT_BTN_CROSS, TRIANGLE = PLAT_BTN_TRIANGLE;
constexpr u32 SQUARE = PLAT_BTN_SQUARE, L = PLAT_BTN_L, R = PLAT_BTN_R, START = PLAT_BTN_START;

class KeyConfig : public Menus {
protected:
    // The screen of player 0 or 1 (8 lines) or the emulator's (-1).
    void run(int player, const std::function<void()> &scenario)
    {
        drive(
            [&] {
                if (player < 0) menu_key_config(key_config_lines + KEY_CONFIG_PAD_LINES, KEY_CONFIG_ACTION_LINES, -1);
                else menu_key_config(key_config_lines, 8, player);
            },
            [&] {
                wait_ms(200);
                scenario();
            });
    }
    // Leaves from "Done", the line after the last.
    static void leave(int lines)
    {
        for (int i = 0; i < lines + 1 && selector_line(screen(), 144, 56, lines + 1) != lines &&
                        selector_line(screen(), 104, 56, lines + 1) != lines;
             i++)
            press(UP);
        press(CROSS);
    }
    u32 *binds = current_config.key_binds;
};

TEST_F(KeyConfig, DefaultBindingsAreListedWithCombinationsAndNubDirections)
{
    run(0, [] {
        const std::vector<u16> fb = screen();
        EXPECT_TRUE(shows_menu_text(fb.data(), 160, 36, "Player 1 controls"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 160, 56, "UP      : UP, NUB UP"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 160, 96, "A       : SQUARE"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 160, 136, "Done"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 110, 220, "Press a button to bind/unbind"));
        leave(8);
    });
    run(-1, [] {
        const std::vector<u16> fb = screen();
        EXPECT_TRUE(shows_menu_text(fb.data(), 160, 36, "Emulator controls"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 120, 66, "Save State      : L"));
        leave(6);
    });
}

TEST_F(KeyConfig, ATwoButtonLineTakesNoThirdButAnyOfItsTwoCanBeRemoved)
{
    const u32 b_before_square = binds[15];
    run(0, [] {
        for (int i = 0; i < 5; i++) press(DOWN);  // "B", bound to CROSS
        press(TRIANGLE);
        EXPECT_TRUE(shows_menu_text(screen().data(), 160, 106, "B       : TRIANGLE + X"));
        press(SQUARE);  // a third: refused
        EXPECT_TRUE(shows_menu_text(screen().data(), 160, 106, "B       : TRIANGLE + X"));
        press(CROSS);  // one of the two: removed
        EXPECT_TRUE(shows_menu_text(screen().data(), 160, 106, "B       : TRIANGLE"));
        leave(8);
    });
    EXPECT_EQ(binds[12], KEYACT_SWITCH_RENDERER | KPAD_B);
    EXPECT_EQ(binds[14], 0u);
    EXPECT_EQ(binds[15], b_before_square);
}

TEST_F(KeyConfig, SelectClearsTheLineForBothPlayersAndHeldSelectBindsUpOrDown)
{
    binds[8] = KPAD_A | KBIND_PLAYER2;  // L: player 2's A
    run(0, [] {
        for (int i = 0; i < 4; i++) press(DOWN);  // "A"
        // SELECT, and while it is still held, UP as well.
        const PlatPadStep steps[] = {{0, SELECT}, {400, SELECT | UP}, {700, 0}};
        plat_headless_pad_script(steps, 3);
        wait_ms(900);
        EXPECT_TRUE(shows_menu_text(screen().data(), 160, 96, "A       : UP"));
        leave(8);
    });
    EXPECT_EQ(binds[15], 0u) << "SQUARE lost A";
    EXPECT_FALSE(binds[8] & KPAD_A) << "and player 2's A went too";
    EXPECT_EQ(binds[4], KPAD_UP | KPAD_A);
}

TEST_F(KeyConfig, BindingForPlayerTwoMovesTheButtonsPadBitsThere)
{
    run(1, [] {
        EXPECT_TRUE(shows_menu_text(screen().data(), 160, 36, "Player 2 controls"));
        EXPECT_TRUE(shows_menu_text(screen().data(), 160, 56, "UP      : "));
        press(DOWN);
        press(START);  // "DOWN" for player 2 on START, which is player 1's START
        leave(8);
    });
    EXPECT_EQ(binds[3], KPAD_START | KPAD_DOWN | KBIND_PLAYER2);
}

TEST_F(KeyConfig, TheEmulatorScreenCountsBindingsOfBothPlayers)
{
    binds[12] = KEYACT_LOAD_STATE | KBIND_PLAYER2;  // TRIANGLE: a second load button
    run(-1, [] {
        EXPECT_TRUE(shows_menu_text(screen().data(), 120, 56, "Load State      : R + TRIANGLE"));
        press(L);  // a third: refused
        EXPECT_TRUE(shows_menu_text(screen().data(), 120, 56, "Load State      : R + TRIANGLE"));
        leave(6);
    });
    EXPECT_EQ(binds[8], KEYACT_SAVE_STATE);
}

}  // namespace
