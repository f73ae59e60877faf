// The root menu and its small screens (machine state, controls, credits,
// patches), the ROM-load screen with its progress bar, and the dialog the
// emulated Sega CD drive opens when it closes its tray.

#include <cstdio>
#include <cstring>
#include <string>

#include "common/config.h"
#include "common/files.h"
#include "common/loader.h"
#include "common/menu.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/patch.h"
#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/menu.h"
#include "psp/mp3.h"
#include "psp/psp.h"

// Runs the PSP front end's root menu, its sub-screens, the ROM-load progress display and the CD
// tray dialog. The interactive loops redraw, wait for input and act, and stop early once
// menu_leave_requested() is true. Outcomes travel through shared state: engine_state says what to
// do next, rom_file_name which game or disc to use, and menu_error_msg holds the text shown at the
// bottom of the root menu and the tray dialog. On the load screen, menu_romload_prepare must come
// first, since it installs the progress callbacks and sets the row they draw at; menu_romload_end
// removes them.
char menu_error_msg[64];

namespace {

constexpr u32 BTN_SELECT = PLAT_BTN_SELECT, BTN_UP = PLAT_BTN_UP, BTN_DOWN = PLAT_BTN_DOWN;
constexpr u32 BTN_LEFT = PLAT_BTN_LEFT, BTN_RIGHT = PLAT_BTN_RIGHT, BTN_L = PLAT_BTN_L, BTN_R = PLAT_BTN_R;
// CIRCLE confirms on these screens, while CROSS backs out or, in the root menu with a game loaded,
// resumes play.
constexpr u32 BTN_CIRCLE = PLAT_BTN_CIRCLE, BTN_CROSS = PLAT_BTN_CROSS;

// The ids tie a menu line to its action. The loop looks them up through me_index2id, because
// disabled entries shift the cursor positions.
constexpr int MID_RESUME_GAME = 2;
constexpr int MID_SAVE_STATE = 3;
constexpr int MID_LOAD_STATE = 4;
constexpr int MID_RESET_GAME = 5;
constexpr int MID_LOAD_ROM = 6;
constexpr int MID_OPTIONS = 7;
constexpr int MID_CONTROLS = 8;
constexpr int MID_CREDITS = 9;
constexpr int MID_PATCHES = 10;
constexpr int MID_EXIT = 11;

// Not const: menu_loop_root enables and disables entries by id each time the menu opens.
menu_entry root_entries[] = {
    {"Resume game", ME_ACTION, MID_RESUME_GAME, nullptr, 0, 0, 0, 1},
    {"Save State", ME_ACTION, MID_SAVE_STATE, nullptr, 0, 0, 0, 1},
    {"Load State", ME_ACTION, MID_LOAD_STATE, nullptr, 0, 0, 0, 1},
    {"Reset game", ME_ACTION, MID_RESET_GAME, nullptr, 0, 0, 0, 1},
    {"Load new ROM/ISO", ME_ACTION, MID_LOAD_ROM, nullptr, 0, 0, 0, 1},
    {"Change options", ME_ACTION, MID_OPTIONS, nullptr, 0, 0, 0, 1},
    {"Configure controls", ME_ACTION, MID_CONTROLS, nullptr, 0, 0, 0, 1},
    {"Credits", ME_ACTION, MID_CREDITS, nullptr, 0, 0, 0, 1},
    {"Patches / GameGenie", ME_ACTION, MID_PATCHES, nullptr, 0, 0, 0, 1},
    {"Exit", ME_ACTION, MID_EXIT, nullptr, 0, 0, 0, 1},
};
constexpr int ROOT_COUNT = sizeof root_entries / sizeof root_entries[0];

// Current text row of the load screen, 10 pixels per row; the callbacks move it down as stages are
// added.
int romload_row;

// Where the file browser starts: the last game when it can still be read,
// else the working directory.
std::string browser_start_path(void)
{
    // Opening the file is only a test that it can still be read; the descriptor is closed at once.
    const int fd = plat_io_open(current_config.last_rom_file, PLAT_O_RDONLY, 0);
    if (fd >= 0) {
        plat_io_close(fd);
        return current_config.last_rom_file;
    }
    std::string cwd(1024, '\0');
    // A failed call is retried with a buffer twice as large, from 1024 bytes up to 1 MiB. If that
    // size fails too, the memory stick root is used, so the loop ends whatever the cause of the
    // failure.
    while (plat_io_getcwd(cwd.data(), (int)cwd.size()) != 0) {
        if (cwd.size() >= (1u << 20)) return "ms0:/";
        cwd.resize(cwd.size() * 2);
    }
    // Cuts the string at the terminator, so the unused NULs of the buffer do not count as part of
    // the path.
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd;
}

// The browser's choice as the game to load: false (with the reason in
// menu_error_msg) when the path does not fit.
bool take_file_name(const char *chosen)
{
    // Equal length is refused as well, since the terminator needs a byte. On refusal rom_file_name
    // keeps its old value.
    if (std::strlen(chosen) >= sizeof rom_file_name) {
        set_error("File name too long.");
        log_printf("%s: %s\n", menu_error_msg, chosen);
        return false;
    }
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", chosen);
    return true;
}

// Waits for CROSS or CIRCLE.
void wait_cross_or_circle(void)
{
    // The result is masked again, so a return without either button keeps waiting; a request to
    // leave the menu ends the wait too.
    while (!(menu_wait_input(BTN_CROSS | BTN_CIRCLE, 0) & (BTN_CROSS | BTN_CIRCLE)) && !menu_leave_requested()) {
    }
}

// Moves a cursor by one line within 0..last, wrapping at both ends.
int wrap_step(int cursor, u32 keys, int last)
{
    if (keys & BTN_UP) cursor = cursor > 0 ? cursor - 1 : last;
    if (keys & BTN_DOWN) cursor = cursor < last ? cursor + 1 : 0;
    return cursor;
}

// L+R: the core's description of the machine.
void machine_state_screen(void)
{
    const char *text = KesuDebugDump();
    menu_bg_draw();
    // At most 24 lines are shown, 10 pixels apart. Each is copied into its own string because the
    // drawing call takes a C string and the source lines end in a newline.
    for (int n = 0; n < 24 && *text; n++) {
        const char *end = std::strchr(text, '\n');
        const int len = end ? (int)(end - text) : (int)std::strlen(text);
        std::string line(text, (size_t)len);
        text_out_small_len(1, 10 * n, line.c_str(), 0xffff, 55);
        // Steps over the newline only if there was one. For "ab\ncd" the pointer moves by 3, then
        // by 2, and lands on the terminator, which ends the loop.
        text += len + (end ? 1 : 0);
    }
    menu_flip();
    wait_cross_or_circle();
}

// CIRCLE opens the chosen key editor, or finishes on "Done", and in each case returns to the root
// menu. CROSS returns without writing the configuration.
void controls_screen(void)
{
    static const char *const lines[] = {"Player 1", "Player 2", "Emulator controls", "Done"};
    int sel = 3;
    while (!menu_leave_requested()) {
        menu_bg_draw();
        menu_draw_selection(129, 76 + 10 * sel, 138);
        for (int i = 0; i < 4; i++) text_out16_fmt(145, 76 + 10 * i, "%s", lines[i]);
        menu_flip();
        const u32 keys = menu_wait_input(BTN_CROSS | BTN_CIRCLE | BTN_UP | BTN_DOWN, 0);
        sel = wrap_step(sel, keys, 3);
        if (keys & BTN_CIRCLE) {
            switch (sel) {
            case 0:
            case 1:
                // The six-button option exposes 12 lines of the table instead of 8. The cursor row
                // doubles as the player index, 0 or 1; the emulator controls below pass -1
                // instead.
                menu_key_config(key_config_lines, (current_config.kesu_opt & KOPT_6BUTTON) ? 12 : 8, sel);
                break;
            case 2:
                menu_key_config(key_config_lines + KEY_CONFIG_PAD_LINES, KEY_CONFIG_ACTION_LINES, -1);
                break;
            default:
                // New bindings survive in the configuration file; with a
                // game loaded they are saved through the options menu.
                if (!rom_data) emu_WriteConfig(0);
                break;
            }
            return;
        }
        if (keys & BTN_CROSS) return;
    }
}

void credits_screen(void)
{
    static const char *const acknowledgements[10] = {
        "Morvalune: an emulator of the",
        "Sega Mega Drive / Genesis and",
        "its Sega CD / Mega CD add-on.",
        "",
        "Built on these libraries:",
        " zlib, by Jean-loup Gailly",
        "   and Mark Adler",
        " libpng, the PNG reference library",
        " SDL2, Simple DirectMedia Layer",
        " libmpg123, the MPEG audio decoder",
    };
    menu_bg_draw();
    text_out16_fmt(95, 36, "%s v%s", MORVALUNE_NAME, MORVALUNE_VERSION);
    text_out16_fmt(95, 80, "Credits:");
    for (int i = 0; i < 10; i++) text_out16_fmt(95, 90 + 10 * i, "%s", acknowledgements[i]);
    menu_flip();
    // The half-second pause comes before input is read, so the credits stay up at least that long.
    psp_msleep(500);
    wait_cross_or_circle();
}

// The list scrolls under a fixed ">" marker. The cursor c runs from 0 to count, where count stands
// for the "done" line. Every way out of the loop, including a request to leave, goes on to apply
// the patches.
void patches_screen(void)
{
    const int count = KesuPatchCount;  // the "done" line
    int c = 0;
    while (!menu_leave_requested()) {
        menu_bg_draw();
        // Entry i lands on row 13 - c + i, so the selected one is always at row 13, pixel 130,
        // beside the marker. With c = 20 the first row is -7, and entries 0 to 6 are skipped as
        // off-screen.
        int row = 13 - c;
        for (int i = 0; i < count && row < 27; i++, row++) {
            if (row < 0) continue;
            const kesu_patch &p = KesuPatches[i];
            const int color = p.active ? 0xfff6 : 0xffff;
            text_out_small_len(14, 10 * row, p.active ? "ON " : "OFF", color, 3);
            text_out_small_len(38, 10 * row, p.name, color, 47);
        }
        // After the loop, row is where the line after the last patch belongs, unless the screen
        // filled up first and row reached 27.
        if (row >= 0 && row < 27) text_out_small_len(14, 10 * row, "done", 0xffff, 4);
        text_out16_fmt(5, 130, ">");
        menu_flip();

        const u32 keys =
            menu_wait_input(BTN_CROSS | BTN_CIRCLE | BTN_L | BTN_R | BTN_UP | BTN_DOWN | BTN_LEFT | BTN_RIGHT, 0);
        c = wrap_step(c, keys, count);
        // Page jumps stop at the ends instead of wrapping. With 15 patches, 3 goes to 13, and 8
        // goes to 15, the "done" line.
        if (keys & (BTN_LEFT | BTN_L)) c = c > 10 ? c - 10 : 0;
        if (keys & (BTN_RIGHT | BTN_R)) c = c + 10 < count ? c + 10 : count;
        // CIRCLE toggles while on a patch; on "done" it leaves, as CROSS does from any line.
        if ((keys & BTN_CIRCLE) && c < count) {
            KesuPatches[c].active = !KesuPatches[c].active;
        } else if (keys & (BTN_CIRCLE | BTN_CROSS)) {
            break;
        }
    }
    KesuPatchesApply();
    set_error("Patches applied");
}

// A white bar 8 rows high from the ROM-load screen's current row.
void draw_progress_bar(int percent)
{
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // Multiplying before dividing matters in integer arithmetic: percent / 100 would stay 0 until
    // the very end. The bar is only painted, not erased, so a lower percentage does not shorten
    // it.
    const int width = percent * PLAT_SCREEN_WIDTH / 100;
    const int y = 10 * romload_row;
    for (int r = y; r < y + 8 && r < PLAT_SCREEN_HEIGHT; r++)
        for (int x = 0; x < width; x++) back_fb[r * FB_PITCH + x] = 0xffff;
}

}  // namespace

// ---------------------------------------------------------------------------
// Root menu.

void menu_root_draw(int selection)
{
    menu_bg_draw();
    if (current_config.emu_opt & EOPT_STATUS_LINE)
        if (const char *status = psp_status_line()) text_out16_fmt(287, 12, "%s", status);
    text_out16_fmt(156, 48, "%s v%s", MORVALUNE_NAME, MORVALUNE_VERSION);
    menu_draw_selection(140, 86 + 10 * selection, 146);
    me_draw(root_entries, ROOT_COUNT, 156, 86, nullptr, nullptr);
    if (menu_error_msg[0]) text_out16_fmt(10, 252, "%s", menu_error_msg);
    menu_flip();
}

void menu_loop_root(void)
{
    // A game named on the command line starts at once, the first time.
    static bool boot_rom_started;
    // The flag is set before the name is checked, so a name that is too long is tried once and
    // then the menu opens with the error.
    if (psp_boot_rom && !boot_rom_started) {
        boot_rom_started = true;
        if (take_file_name(psp_boot_rom)) {
            engine_state = KGS_ReloadRom;
            return;
        }
    }

    // Static, so the cursor is where it was when the menu opens again. It counts enabled entries
    // only, not positions in root_entries.
    static int sel;
    menu_session_begin();
    menu_bg_refresh();
    const int game = rom_data != nullptr;
    for (int id : {MID_RESUME_GAME, MID_SAVE_STATE, MID_LOAD_STATE, MID_RESET_GAME})
        me_enable(root_entries, ROOT_COUNT, id, game);
    me_enable(root_entries, ROOT_COUNT, MID_PATCHES, KesuPatches != nullptr);
    const int count = me_count_enabled(root_entries, ROOT_COUNT);
    // Fewer entries may be enabled than last time. With no game and no patches 5 of the 10 remain,
    // so a cursor left at 9 becomes 4, which is "Exit" in both cases.
    if (sel >= count) sel = count - 1;

    if (mp3_error == -1) set_error("Unsupported mp3 format, use 44kHz stereo");
    else if (mp3_error)
        set_error("mp3 init failed, code %08x", (u32)mp3_error);
    // Cleared once turned into a message, so the same failure is not reported at the next opening.
    mp3_error = 0;

    // The press that opened the menu does not act in it.
    menu_root_draw(sel);
    menu_wait_release(BTN_CROSS | BTN_CIRCLE | BTN_SELECT);

    while (!menu_leave_requested()) {
        menu_root_draw(sel);
        const u32 keys = menu_wait_input(BTN_CROSS | BTN_CIRCLE | BTN_L | BTN_R | BTN_UP | BTN_DOWN | BTN_SELECT, 0);
        sel = wrap_step(sel, keys, count - 1);
        // Both shoulder buttons must be down together; one alone does nothing here.
        if ((keys & (BTN_L | BTN_R)) == (BTN_L | BTN_R)) machine_state_screen();
        if ((keys & (BTN_CROSS | BTN_SELECT)) && game) {
            // Waits for release so that the press closing the menu is not still held when the game
            // resumes.
            menu_wait_release(BTN_CROSS | BTN_SELECT);
            engine_state = KGS_Running;
            menu_error_msg[0] = 0;
            return;
        }
        if (!(keys & BTN_CIRCLE)) continue;
        menu_error_msg[0] = 0;
        switch (me_index2id(root_entries, ROOT_COUNT, sel)) {
        case MID_RESUME_GAME:
            menu_wait_release(BTN_CIRCLE);
            engine_state = KGS_Running;
            return;
        case MID_SAVE_STATE:
        case MID_LOAD_STATE:
            // A result of 0 resumes the game; otherwise the root menu stays open.
            if (menu_loop_savestate(me_index2id(root_entries, ROOT_COUNT, sel) == MID_LOAD_STATE) == 0) {
                engine_state = KGS_Running;
                return;
            }
            break;
        case MID_RESET_GAME:
            emu_ResetGame();
            engine_state = KGS_Running;
            return;
        case MID_LOAD_ROM: {
            std::string path = browser_start_path();
            const char *chosen = menu_file_browser(path);
            if (chosen && take_file_name(chosen)) {
                log_printf("selected file: %s\n", rom_file_name);
                engine_state = KGS_ReloadRom;
                return;
            }
            break;
        }
        case MID_OPTIONS:
            // The options screen can itself ask for a reload, in which case this loop must return
            // for it to take place.
            if (menu_loop_options() != 1 && engine_state == KGS_ReloadRom) return;
            break;
        case MID_CONTROLS:
            controls_screen();
            break;
        case MID_CREDITS:
            credits_screen();
            break;
        case MID_PATCHES:
            if (KesuPatches) patches_screen();
            break;
        case MID_EXIT:
            engine_state = KGS_Quit;
            return;
        default:
            log_printf("%s: something unknown selected\n", "menu_loop_root");
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// ROM-load screen.

void menu_romload_prepare(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    // The slash itself is kept: "ms0:/roms/a.bin" is shown as "/a.bin".
    const char *name = slash ? slash : path;
    psp_fb_reset();
    // The menu background is used only with a game loaded; otherwise the buffer is cleared to
    // black, at 2 bytes per pixel.
    if (rom_data) menu_bg_draw();
    else std::memset(back_fb, 0, FB_PITCH * PLAT_SCREEN_HEIGHT * 2);
    text_out_small(1, 1, "Loading", 0xffff);
    text_out_small_len(1, 10, name, 0xffff, 80);
    KesuCartLoadProgress = rom_load_progress;
    KesuCdLoadProgress = cd_load_progress;
    // Rows 0 and 1 hold the two text lines, so the first bar starts at row 2, pixel 20.
    romload_row = 2;
}

void rom_load_progress(int percent)
{
    draw_progress_bar(percent);
}

// The first call adds the CD heading at row 3 and the file name at row 4, then moves the bar to
// row 5, leaving the cartridge bar at row 2 untouched. Later calls find the row past 2 and only
// draw the bar.
void cd_load_progress(int percent)
{
    if (romload_row < 3) {
        text_out_small(1, 10 * (romload_row + 1), "Processing CD image / MP3s", 0xffff);
        romload_row += 2;
        text_out_small_len(1, 10 * romload_row, rom_file_name, 0xffff, 80);
        romload_row++;
    }
    draw_progress_bar(percent);
}

void menu_romload_end(void)
{
    KesuCartLoadProgress = nullptr;
    KesuCdLoadProgress = nullptr;
    // Moves below the last bar: to row 3 after a cartridge load alone, or row 6 if the CD stage
    // ran.
    romload_row++;
    text_out_small(1, 10 * romload_row, "Starting emulation...", 0xffff);
}

// ---------------------------------------------------------------------------
// CD tray dialog.

void cd_tray_dialog_draw(int selection)
{
    menu_bg_draw();
    text_out16_fmt(70, 20, "The unit is about to");
    text_out16_fmt(70, 30, "close the CD tray.");
    text_out16_fmt(70, 90, "Load new CD image");
    text_out16_fmt(70, 100, "Insert nothing");
    text_out16_fmt(54, 90 + 10 * selection, ">");
    if (menu_error_msg[0]) text_out16_fmt(5, 226, "%s", menu_error_msg);
    menu_flip();
}

// Returns 1 if a new disc went in, 0 if the tray closes empty or the menu is being left. After a
// failed load the dialog stays open with the reason; backing out of the browser also leads back to
// it.
int cd_tray_close(void)
{
    menu_session_begin();
    menu_bg_refresh();
    std::string path = browser_start_path();
    int sel = 0;
    cd_tray_dialog_draw(sel);
    menu_wait_release(BTN_CIRCLE);

    while (!menu_leave_requested()) {
        cd_tray_dialog_draw(sel);
        const u32 keys = menu_wait_input(BTN_CIRCLE | BTN_UP | BTN_DOWN, 0);
        // With two lines, up and down both just switch to the other one.
        if (keys & (BTN_UP | BTN_DOWN)) sel ^= 1;
        if (!(keys & BTN_CIRCLE)) {
            // Any return without CIRCLE clears the last error, so it does not linger while the
            // cursor moves.
            menu_error_msg[0] = 0;
            continue;
        }
        if (sel == 1) {
            engine_state = KGS_RestartRun;
            return 0;
        }
        const char *chosen = menu_file_browser(path);
        if (!chosen) continue;

        // The old disc's backup RAM goes into the old disc's file before
        // the drive takes the new name.
        const std::string old_name = rom_file_name;
        if ((current_config.emu_opt & EOPT_USE_SRAM) && KesuSram.changed) emu_SaveLoad(0, 1);
        if (take_file_name(chosen)) {
            const int type = cd_image_detect(nullptr);
            const int inserted = type ? Insert_CD(host_path(rom_file_name).c_str(), type == 2) : 0;
            if (type && inserted == 0) {
                engine_state = KGS_RestartRun;
                return 1;
            }
            // Puts the previous name back, so rom_file_name does not name a disc that was not
            // inserted.
            std::snprintf(rom_file_name, sizeof rom_file_name, "%s", old_name.c_str());
            if (!type) set_error("Load failed, invalid CD image?");
            else set_error("Load failed: %s", cd_insert_failure(inserted));
            log_printf("%s\n", menu_error_msg);
        }
    }
    return 0;
}
