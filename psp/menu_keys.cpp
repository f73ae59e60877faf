// The key configuration screens: the handheld's buttons bound to the pad
// buttons of player 1 or 2, or to the emulator's actions.

#include <cstdio>
#include <string>

#include "common/config.h"
#include "common/menu.h"
#include "core/kesu.h"
#include "platform/platform.h"
#include "psp/input.h"
#include "psp/menu.h"

// Edits the words of current_config.key_binds, one per handheld button, whose bits say what that
// button does. menu_key_config draws the screen, waits for input and changes the words in place,
// so a binding counts at once and there is no way to cancel it. bound_to decides, both for the
// text on the screen and for the limit of two buttons per line, whether a word belongs to the
// screen shown. The same code serves the pad lines of a player and, with player -1, the emulator
// lines.
const key_config_line key_config_lines[KEY_CONFIG_PAD_LINES + KEY_CONFIG_ACTION_LINES] = {
    {"UP     ", KPAD_UP},
    {"DOWN   ", KPAD_DOWN},
    {"LEFT   ", KPAD_LEFT},
    {"RIGHT  ", KPAD_RIGHT},
    {"A      ", KPAD_A},
    {"B      ", KPAD_B},
    {"C      ", KPAD_C},
    {"START  ", KPAD_START},
    {"MODE   ", KPAD_MODE},
    {"X      ", KPAD_X},
    {"Y      ", KPAD_Y},
    {"Z      ", KPAD_Z},
    {"Load State     ", KEYACT_LOAD_STATE},
    {"Save State     ", KEYACT_SAVE_STATE},
    {"Prev Save Slot ", KEYACT_PREV_SLOT},
    {"Next Save Slot ", KEYACT_NEXT_SLOT},
    {"Switch Renderer", KEYACT_SWITCH_RENDERER},
    {"Rewind Key     ", KEYACT_REWIND},
};

namespace {

// Indexed by the button's bit number, like key_binds.
constexpr const char *button_names[32] = {
    "SELECT", "???", "???", "START", "UP", "RIGHT", "DOWN", "LEFT", "L", "R", "???", "???",
    "TRIANGLE", "CIRCLE", "X", "SQUARE", "HOME", "HOLD", "WLAN_UP", "REMOTE", "VOLUP", "VOLDOWN", "SCREEN", "NOTE",
    "???", "???", "???", "???", "NUB UP", "NUB RIGHT", "NUB DOWN", "NUB LEFT",
};
constexpr int FIRST_NUB_BIT = 28;
// Bits 16 and 17 of a binding word hold the player number. There is one such number per button, so
// it applies to all pad bits in that word.
constexpr u32 PLAYER_FIELD = 0x30000;

// Whether button i's binding counts for the line on this screen.
bool bound_to(u32 bind, u32 bits, int player)
{
    if (!(bind & bits)) return false;
    return player < 0 || (int)((bind & PLAYER_FIELD) >> 16) == player;
}

// The buttons bound to a line: the first one, and a second one joined by
// " + " (a combination) or ", " (a nub direction, which acts alone).
std::string bound_buttons(u32 bits, int player)
{
    std::string list;
    int names = 0;
    for (int i = 0; i < 32 && names < 2; i++) {
        if (!bound_to(current_config.key_binds[i], bits, player)) continue;
        // The postfix increment tests the old count, so the separator starts with the second name.
        // The second button picks it: bits 4 and 8 give "UP + L", bits 3 and 28 give "START, NUB
        // UP".
        if (names++) list += i < FIRST_NUB_BIT ? " + " : ", ";
        list += button_names[i];
    }
    return list;
}

void draw(const key_config_line *lines, int count, int player, int cursor)
{
    // The action names are wider than the pad names, so their column starts further left.
    const int x = player >= 0 ? 160 : 120;
    menu_bg_draw();
    if (player >= 0) text_out16_fmt(160, 36, "Player %i controls", player + 1);
    else text_out16_fmt(160, 36, "Emulator controls");
    if (player >= 0) menu_draw_selection(144, 56 + 10 * cursor, 66);
    else menu_draw_selection(104, 56 + 10 * cursor, 130);
    for (int i = 0; i < count; i++)
        text_out16_fmt(x, 56 + 10 * i, "%s : %s", lines[i].name, bound_buttons(lines[i].bits, player).c_str());
    text_out16_fmt(x, 56 + 10 * count, "Done");
    if (cursor < count) {
        text_out16_fmt(110, 220, "Press a button to bind/unbind");
        text_out16_fmt(110, 230, "Use SELECT to clear");
        text_out16_fmt(110, 240, "To bind UP/DOWN, hold SELECT");
        text_out16_fmt(110, 250, "Select \"Done\" to exit");
    } else {
        text_out16_fmt(110, 230, "Use Options -> Save cfg");
        text_out16_fmt(110, 240, "to save controls");
        text_out16_fmt(110, 250, "Press X or O to exit");
    }
    menu_flip();
}

}  // namespace

void menu_key_config(const key_config_line *lines, int count, int player)
{
    u32 *binds = current_config.key_binds;
    int cursor = 0;
    bool select_held = false;
    while (!menu_leave_requested()) {
        draw(lines, count, player, cursor);
        const u32 keys = menu_wait_input(BINDABLE_BUTTONS | PLAT_BTN_SELECT, 1);
        // Without SELECT, UP and DOWN move the cursor over count + 1 places, "Done" being the
        // last. With SELECT held they fall through and are bound like other buttons.
        if (!(keys & PLAT_BTN_SELECT)) {
            select_held = false;
            if (keys & (PLAT_BTN_UP | PLAT_BTN_DOWN)) {
                if (keys & PLAT_BTN_UP) cursor = cursor > 0 ? cursor - 1 : count;
                if (keys & PLAT_BTN_DOWN) cursor = cursor < count ? cursor + 1 : 0;
                continue;
            }
        }
        if (cursor == count) {
            // CIRCLE and CROSS leave the screen only from "Done"; on the other lines they are
            // buttons to bind.
            if (keys & (PLAT_BTN_CIRCLE | PLAT_BTN_CROSS)) return;
            continue;
        }
        const u32 bits = lines[cursor].bits;
        // Clears once per press of SELECT. Without select_held, each further input while it stays
        // down would wipe the UP or DOWN just bound.
        if ((keys & PLAT_BTN_SELECT) && !select_held) keybinds_clear_bits(bits);
        for (int j = 1; j < 32; j++) {
            if (!(keys & BINDABLE_BUTTONS & (1u << j))) continue;
            int bound = 0;
            // Counted anew for each pressed button, so two pressed together cannot pass the limit.
            // Below two the button is toggled; from two on it can only be taken off the line, and
            // a third one changes nothing.
            for (int i = 0; i < 32; i++) bound += bound_to(binds[i], bits, player);
            if (bound < 2) binds[j] ^= bits;
            else binds[j] &= ~bits;
            if (player >= 0 && (binds[j] & bits)) binds[j] = (binds[j] & ~PLAYER_FIELD) | (u32)player << 16;
        }
        select_held = keys & PLAT_BTN_SELECT;
    }
}
