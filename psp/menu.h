#pragma once
// The menus: the root menu with its small screens (controls, credits,
// patches, machine state), the ROM-load screen, the CD tray dialog, the
// options menus, the key configuration, the savestate slot menu and the
// file browser.

#include <string>

#include "common/port.h"
#include "core/types.h"

// menu_error_msg and set_error, the root menu's and the CD tray dialog's
// one-line message: common/port.h.

// ---------------------------------------------------------------------------
// Root menu.

// Returns after it has set engine_state to KGS_Running, KGS_ReloadRom or
// KGS_Quit (or when the program is to quit).
void menu_loop_root(void);
void menu_root_draw(int selection);

// The ROM-load screen (menu_romload_prepare, menu_romload_end:
// common/port.h) installs the core's two load-progress hooks.
void rom_load_progress(int percent);
void cd_load_progress(int percent);

// The core's KesuCdTrayClose hook: 1 when a new disc image was inserted,
// 0 when the drive stays empty.
int cd_tray_close(void);
void cd_tray_dialog_draw(int selection);

// ---------------------------------------------------------------------------
// Options menus.

// 0 when left normally (or with engine_state = KGS_ReloadRom after a BIOS
// test), 1 after a configuration was saved or loaded (menu_error_msg says
// how it went).
int menu_loop_options(void);
// The display options' background: the game's own picture or a built-in
// one of a 256-pixel (low_res) or 320-pixel screen.
void menu_gfx_preview(int low_res);

// ---------------------------------------------------------------------------
// Key configuration.

struct key_config_line {
    const char *name;  // padded with blanks to the width of its screen
    u32 bits;          // the binding bits of the line
};
// The pad's 12 buttons, then the 6 emulator actions.
constexpr int KEY_CONFIG_PAD_LINES = 12;
constexpr int KEY_CONFIG_ACTION_LINES = 6;
extern const key_config_line key_config_lines[KEY_CONFIG_PAD_LINES + KEY_CONFIG_ACTION_LINES];

// The binding screen of player 0 or 1 (pad lines) or -1 (emulator lines).
void menu_key_config(const key_config_line *lines, int count, int player);

// ---------------------------------------------------------------------------
// Savestate slot menu.

// load 0 saves, 1 loads: 0 when a state was saved or loaded, 1 when the
// user went back or it failed ("Save failed" / "Load failed").
int menu_loop_savestate(int load);

// The game's video state (VRAM, CRAM, VSRAM, the VDP record), 65856 bytes
// in this order; NULL when there is no memory for it.
constexpr int PREVIEW_STATE_BYTES = 65536 + 128 + 128 + 64;
u8 *preview_backup(void);
// Puts the copy back into the machine and frees it.
void preview_restore(u8 *copy);
// Copies a video state of that layout into the machine.
void preview_state_load(const u8 *state);

// ---------------------------------------------------------------------------
// File browser.

// One listed name: the low byte of its attributes (0x10 directory, 0x20
// file) and the name, NUL-terminated.
struct browser_entry {
    u8 attr;
    char name[];  // allocated to the name's length
};
typedef int (*scandir_filter_f)(const browser_entry *entry);
typedef int (*scandir_compare_f)(const browser_entry *a, const browser_entry *b);

// Reads the directory into a new listing (entries 0 and 1 are "." and
// ".."); the number of entries, or negative when no listing was made.
int scandir(const char *dir, browser_entry ***list, scandir_filter_f filter, scandir_compare_f compare);
void scandir_free(browser_entry **list, int count);
int scandir_filter(const browser_entry *entry);
int scandir_compare(const browser_entry *a, const browser_entry *b);

// Lets the user choose a file, starting at path (a file or a directory;
// cut to its directory): the chosen file's full path, or NULL when the user
// backed out. The text lives until the next call.
const char *menu_file_browser(std::string &path);
