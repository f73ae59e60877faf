#pragma once
// The game-loading road: the chosen file, the loaded image and the loader,
// with the small functions that recognise a Sega CD image and find its BIOS.

#include "core/types.h"

// Room for the longest host path.
constexpr int ROM_PATH_SIZE = 4096;

// The path of the game to load (the file browser's choice); a path of the
// memory stick may begin with "ms0:/". The loader may shorten it (a movie
// or patch file names its game by an extra extension); after a failed load
// that kept the running game it names that game again.
extern char rom_file_name[ROM_PATH_SIZE];
// The loaded cartridge image (or BIOS) as KesuCartLoad returned it, owned
// by the frontend; NULL while nothing is loaded.
extern u8 *rom_data;
extern u32 rom_size;

// Loads rom_file_name and prepares it to run: 1, or 0 with the reason in
// menu_error_msg. The new file is read and checked before the running game
// is given up: a failure up to then keeps that game (and the settings) as
// they were; a failure after it leaves no game loaded.
int emu_ReloadRom(void);

// Sega CD images: 0 not one, 1 ISO, 2 BIN (raw 2352-byte sectors), judged
// by rom_file_name's first sector; the region (1 Japan, 4 USA, 8 Europe)
// into *region_out when given.
int cd_image_detect(int *region_out);
// The BIOS file for a region (1 or 2 Japan, 4 USA, 8 Europe): 1 with its
// name in *path_out (valid until the next call), or 0 with menu_error_msg.
int find_bios(int region, const char **path_out);
// What a failed Insert_CD (its result) says to the user: the cause.
const char *cd_insert_failure(int code);
// The directory prefix of BIOS files: empty, the working directory.
void emu_GetBaseDir(char *buf, int len);
// The last four characters of name (all of it when shorter), lower-cased,
// into buf (5 bytes).
void file_ext4(const char *name, char *buf);
// Cuts rom_file_name at its last '.' (no '.': empty) and tells whether
// that file exists.
int rom_name_cut_ext(void);
