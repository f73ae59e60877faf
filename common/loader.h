#pragma once
// The game-loading road: the chosen file, the loaded image and the loader.

#include "core/types.h"

// The path of the game to load (the file browser's choice); a path of the
// memory stick may begin with "ms0:/".
extern char rom_file_name[512];
// The loaded cartridge image (or BIOS) as KesuCartLoad returned it, owned
// by the frontend; NULL while nothing is loaded.
extern u8 *rom_data;
extern u32 rom_size;

// Loads rom_file_name and prepares it to run: 1, or 0 with the reason in
// menu_error_msg.
int emu_ReloadRom(void);
