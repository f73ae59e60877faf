#pragma once
// Savestate and battery-RAM files of the loaded game, all named after it:
//   savestates   "mds/" + base + slot part + ".mds" (".mds.gz" with
//                EOPT_GZIP_SAVES); the slot part is ".<n>" for slots 1-9,
//                empty for slot 0;
//   save RAM     "srm/" + base + ".srm" (cartridge SRAM or EEPROM);
//   backup RAM   "brm/" + base + ".brm" (Sega CD, with the RAM cartridge
//                appended when it is on).
// The base is rom_file_name after its last '/', a three-letter extension
// cut. When loading, the same names in the working directory are looked
// for too (and, with gzip on, the uncompressed savestate names).

#include <cstddef>
#include <string>

// The current savestate slot, 0-9.
extern int state_slot;

// dir (may be NULL) + the game's base name + ext (may be NULL).
std::string rom_derived_name(const char *dir, const char *ext);

// The savestate (battery 0) or battery-RAM file name: with must_exist 0 the
// primary name, with must_exist 1 the first candidate that exists, or NULL.
// The text lives until the next call.
const char *state_file_name(int must_exist, int battery, int slot);
// 1 when a savestate file exists for the slot.
int state_slot_used(int slot);

// Installs the core's savestate file operations (areaRead ... areaClose):
// gz 0 over a stdio FILE *, gz 1 over a zlib gzFile. areaSeek returns 0 or
// -1 for both kinds.
void set_state_callbacks(int gz);
size_t gz_area_read(void *buf, size_t size, size_t n, void *file);
size_t gz_area_write(const void *buf, size_t size, size_t n, void *file);

// Saves (load 0) or loads (load 1) the savestate of state_slot, or with
// battery set the battery-RAM file: 0 done (or nothing to do), -1 failed.
// Savestate results are shown as the notice. Files are written to a
// temporary file first and replace the old one only when complete. A
// battery save clears KesuSram.changed when done and keeps it set (with a
// notice and menu_error_msg) when the write failed.
int emu_SaveLoad(int load, int battery);

// The preview of a savestate file: its VRAM, CRAM, VSRAM and VDP record
// read into the machine (in Sega CD mode through the Sega CD's reader).
// 0 when the file opened, -1 when it did not (the machine is untouched).
// The caller saves and restores the game's own video state around it.
int state_preview_read(const char *name);
