// Least form of the root menu, standing in until the menus land. It starts
// the game named on the command line; while a game is loaded it resumes it
// once SELECT, CROSS and CIRCLE are released; without one it says why and
// quits on CROSS, CIRCLE or START (or an exit request).

#include "psp/menu.h"

#include <cstdio>
#include <cstring>

#include "common/loader.h"
#include "common/menu.h"
#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/psp.h"

char menu_error_msg[64];

namespace {

void draw_no_game_screen(void)
{
    std::memset(back_fb, 0, FB_PITCH * PLAT_SCREEN_HEIGHT * 2);
    char title[64];
    std::snprintf(title, sizeof title, "%s v%s", MORVALUNE_NAME, MORVALUNE_VERSION);
    text_out16(16, 16, title);
    text_out16(16, 40, menu_error_msg[0] ? menu_error_msg : "No game loaded.");
    text_out16(16, 56, "Start a game with: morvalune GAME-FILE");
    text_out16(16, 80, "X, O or START quits.");
    psp_video_flip(1);
}

}  // namespace

void menu_loop_root(void)
{
    static bool boot_rom_started;
    if (psp_boot_rom && !boot_rom_started) {
        boot_rom_started = true;
        std::snprintf(rom_file_name, sizeof rom_file_name, "%s", psp_boot_rom);
        engine_state = KGS_ReloadRom;
        return;
    }
    const u32 release = PLAT_BTN_SELECT | PLAT_BTN_CROSS | PLAT_BTN_CIRCLE;
    while (psp_pad_read(0) & release) {
        psp_msleep(50);
        if (engine_state != KGS_Menu) return;
    }
    if (rom_data) {
        menu_error_msg[0] = 0;
        engine_state = KGS_Running;
        return;
    }
    draw_no_game_screen();
    while (engine_state == KGS_Menu) {
        if (psp_pad_read(1) & (PLAT_BTN_CROSS | PLAT_BTN_CIRCLE | PLAT_BTN_START)) engine_state = KGS_Quit;
    }
}

int cd_tray_close(void) { return 0; }

void menu_romload_prepare(const char *) {}
void menu_romload_end(void) {}
