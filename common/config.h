#pragma once
// The frontend's configuration record, stored byte for byte in the
// configuration files, its option bits and the key binding bits.

#include <cstddef>
#include <string>

#include "core/types.h"

// Frontend option bits (emu_config::emu_opt).
constexpr u32 EOPT_USE_SRAM = 0x1;
constexpr u32 EOPT_SHOW_FPS = 0x2;
constexpr u32 EOPT_EN_SOUND = 0x4;
constexpr u32 EOPT_GZIP_SAVES = 0x8;
constexpr u32 EOPT_NO_LAST_ROM = 0x20;
constexpr u32 EOPT_ACC_RENDER = 0x80;
constexpr u32 EOPT_CONFIRM_SAVE = 0x200;
constexpr u32 EOPT_CD_LEDS = 0x400;
constexpr u32 EOPT_CONFIRM_LOAD = 0x800;
constexpr u32 EOPT_VSYNC = 0x2000;
constexpr u32 EOPT_VSYNC_ADAPT = 0x10000;
constexpr u32 EOPT_STATUS_LINE = 0x20000;
constexpr u32 EOPT_NO_FRMLIMIT = 0x40000;

// A key binding (emu_config::key_binds[i], i the button bit): bits 0-11 the
// console pad's buttons (KPAD_*), bit 16 sends them to pad 2, bits 24-30 the
// emulator's actions. KEYACT_REWIND also turns the volume up.
constexpr u32 KBIND_PLAYER2 = 0x00010000;
constexpr u32 KEYACT_NEXT_SLOT = 0x01000000;
constexpr u32 KEYACT_PREV_SLOT = 0x02000000;
constexpr u32 KEYACT_SWITCH_RENDERER = 0x04000000;
constexpr u32 KEYACT_SAVE_STATE = 0x08000000;
constexpr u32 KEYACT_LOAD_STATE = 0x10000000;
constexpr u32 KEYACT_REWIND = 0x20000000;
constexpr u32 KEYACT_VOLUME_DOWN = 0x40000000;

// 1208 bytes, little-endian, no header: the file format of "kesuconfig.bin",
// the profile files and the per-game files.
struct emu_config {
    char last_rom_file[512];
    u32 emu_opt;          // EOPT_*
    u32 kesu_opt;         // the core's options word (KOPT_*)
    s32 sound_rate;
    s32 region_override;
    s32 frameskip;        // -1 automatic, else frames skipped before each drawn one
    s32 cpu_clock;        // MHz
    u32 key_binds[32];
    s32 volume;
    s32 gamma;            // -4 .. 16
    u8 reserved[512];
    u32 region_order;
    s32 cd_readahead;
    s32 bilinear;
    float scale;
    float hscale32;
    float hscale40;
};
static_assert(sizeof(float) == 4);
static_assert(sizeof(emu_config) == 1208);
static_assert(offsetof(emu_config, emu_opt) == 512);
static_assert(offsetof(emu_config, kesu_opt) == 516);
static_assert(offsetof(emu_config, sound_rate) == 520);
static_assert(offsetof(emu_config, region_override) == 524);
static_assert(offsetof(emu_config, frameskip) == 528);
static_assert(offsetof(emu_config, cpu_clock) == 532);
static_assert(offsetof(emu_config, key_binds) == 536);
static_assert(offsetof(emu_config, volume) == 664);
static_assert(offsetof(emu_config, gamma) == 668);
static_assert(offsetof(emu_config, reserved) == 672);
static_assert(offsetof(emu_config, region_order) == 1184);
static_assert(offsetof(emu_config, cd_readahead) == 1188);
static_assert(offsetof(emu_config, bilinear) == 1192);
static_assert(offsetof(emu_config, scale) == 1196);
static_assert(offsetof(emu_config, hscale32) == 1200);
static_assert(offsetof(emu_config, hscale40) == 1204);

extern emu_config current_config;

// The profile chosen in the options menu (0 = none, else 1-9), and the one
// of the last successful read or write.
extern int config_profile;
extern int config_profile_loaded;

// The main configuration file; a profile n uses "kesuconfig.<n>.kbcfg".
// The per-game file is "cfg/" + the game's base name + ".kbcfg" (or
// ".<n>.kbcfg" with a profile).
constexpr const char *CONFIG_FILE_NAME = "kesuconfig.bin";

// The file names the configuration functions use: the main (or profile)
// file, and the per-game file (with the profile number when with_profile is
// set and a profile is chosen).
std::string config_main_name(void);
std::string config_game_name(bool with_profile);

// Zeroes the record and sets the defaults.
void emu_SetDefaultConfig(void);
// Reads the main (game 0) or the per-game configuration (game 1: the file
// of config_game_name(true), else the base name + ".kbcfg" in the working
// directory). Only a whole record is taken, each field checked; unless
// no_defaults is set, the main read starts from the defaults. Copies the
// core's five mirrored settings either way. 1 when a record was read.
int emu_ReadConfig(int game, int no_defaults);
// Writes the record, with the core's settings copied back first (without
// what a movie forces), to the main (game 0) or per-game file, replacing
// the old file only when all of it was written: 1, else 0.
int emu_WriteConfig(int game);
// At exit: the last ROM path into "kesuconfig.bin", whose other fields stay
// as they are in the file (a missing file gets the whole record through
// emu_WriteConfig(0); a damaged one the whole record as it is in memory).
int emu_WriteLastRom(void);
