#pragma once
// The root menu and the core's CD tray hook.

// The root menu's one-line message (empty: nothing to show).
extern char menu_error_msg[64];

// Returns after it has set another engine state.
void menu_loop_root(void);
// The core's KesuCdTrayClose hook: 1 when a new disc image was inserted.
int cd_tray_close(void);
