#pragma once
// The root menu and the core's CD tray hook.

// The root menu's one-line message (empty: nothing to show).
extern char menu_error_msg[64];

// Returns after it has set another engine state.
void menu_loop_root(void);
// The ROM-load screen around a game load (emu_ReloadRom): prepare shows
// the file at path and installs the progress hooks, end removes them.
void menu_romload_prepare(const char *path);
void menu_romload_end(void);
// The core's KesuCdTrayClose hook: 1 when a new disc image was inserted.
int cd_tray_close(void);
