// The configuration record and its files: the main file, the profile files
// and the per-game files all hold the raw 1208-byte record. A file is taken
// only whole, and every field of it is checked before use; a file is
// replaced only once the whole new record is written.

#include "common/config.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/files.h"
#include "common/movie.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/sound/sound.h"

emu_config current_config;
int config_profile;
int config_profile_loaded;

namespace {

// Options of the core that live only while a game runs.
constexpr u32 TRANSIENT_KOPTS = KOPT_MOVIE | KOPT_MENU_PREVIEW;
// The automatic region orders the options menu offers.
constexpr u32 REGION_ORDERS[] = {0x148, 0x184, 0x814, 0x418, 0x841, 0x481};
constexpr s32 MAX_READAHEAD = 8192;  // sectors, the options menu's top
constexpr float MAX_SCALE = 10.0f;

std::string profile_ext(void)
{
    char ext[24];
    std::snprintf(ext, sizeof ext, ".%i.kbcfg", config_profile);
    return ext;
}

bool one_of(s32 v, std::initializer_list<s32> values)
{
    for (s32 x : values)
        if (v == x) return true;
    return false;
}

void check_scale(float &v, float fallback)
{
    if (!std::isfinite(v) || v <= 0.0f || v > MAX_SCALE) v = fallback;
}

// Brings every field of a record read from a file into what the program
// can use; a field out of range takes its default.
void config_check(emu_config &c)
{
    c.last_rom_file[sizeof c.last_rom_file - 1] = 0;
    c.kesu_opt &= ~TRANSIENT_KOPTS;
    if (!one_of(c.sound_rate, {11025, 22050, 44100})) c.sound_rate = 22050;
    if (!one_of(c.region_override, {0, 1, 2, 4, 8})) c.region_override = 0;
    bool known_order = false;
    for (u32 order : REGION_ORDERS) known_order |= c.region_order == order;
    if (!known_order) c.region_order = 0x184;
    if (c.frameskip < -1 || c.frameskip > 16) c.frameskip = -1;
    if (c.cd_readahead < 0 || c.cd_readahead > MAX_READAHEAD) c.cd_readahead = 64;
    check_scale(c.scale, 1.2f);
    check_scale(c.hscale32, 1.56f);
    check_scale(c.hscale40, 1.25f);
}

// The three values the program always brings into range, file or not.
void config_repair(emu_config &c)
{
    if (c.cpu_clock < 10 || c.cpu_clock > 4096) c.cpu_clock = 200;
    if (c.gamma < -4 || c.gamma > 16) c.gamma = 0;
    if (c.volume < 0 || c.volume > 99) c.volume = 50;
}

// A whole record from f, no more and no less.
bool read_record(FILE *f, emu_config *out)
{
    const size_t got = std::fread(out, 1, sizeof *out, f);
    return got == sizeof *out && std::fgetc(f) == EOF;
}

void config_to_core(void)
{
    const emu_config &c = current_config;
    KesuOptions = c.kesu_opt;
    KesuSoundRate = c.sound_rate;
    KesuRegionOverride = c.region_override;
    KesuAutoRegionOrder = (s32)c.region_order;
    KesuCdBufferSize = c.cd_readahead;
}

void config_from_core(void)
{
    emu_config &c = current_config;
    u32 options = KesuOptions;
    s32 region = KesuRegionOverride;
    movie_unforced(&options, &region);
    c.kesu_opt = options & ~TRANSIENT_KOPTS;
    c.sound_rate = KesuSoundRate;
    c.region_override = region;
    c.region_order = (u32)KesuAutoRegionOrder;
    c.cd_readahead = KesuCdBufferSize;
}

// Writes current_config whole to name through a temporary file; from_core
// copies the core's settings into it once the file is open.
bool write_record(const std::string &name, bool from_core)
{
    FILE *f = fopen_host(begin_temp(name).c_str(), "wb");
    if (!f) return false;
    if (from_core) config_from_core();
    bool ok = std::fwrite(&current_config, 1, sizeof current_config, f) == sizeof current_config;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return commit_temp(name, ok);
}

}  // namespace

std::string config_main_name(void)
{
    if (!config_profile) return CONFIG_FILE_NAME;
    const std::string main = CONFIG_FILE_NAME;
    return main.substr(0, main.rfind('.')) + profile_ext();
}

std::string config_game_name(bool with_profile)
{
    return rom_derived_name("cfg/", with_profile && config_profile ? profile_ext().c_str() : ".kbcfg");
}

void emu_SetDefaultConfig(void)
{
    std::memset(&current_config, 0, sizeof current_config);
    emu_config &c = current_config;
    c.emu_opt = 0x69d;
    c.kesu_opt = 0x1c0f;
    c.sound_rate = 22050;
    c.region_override = 0;
    c.frameskip = -1;
    c.cpu_clock = 333;
    c.key_binds[3] = KPAD_START;
    c.key_binds[4] = KPAD_UP;
    c.key_binds[5] = KPAD_RIGHT;
    c.key_binds[6] = KPAD_DOWN;
    c.key_binds[7] = KPAD_LEFT;
    c.key_binds[8] = KEYACT_SAVE_STATE;
    c.key_binds[9] = KEYACT_LOAD_STATE;
    c.key_binds[12] = KEYACT_SWITCH_RENDERER;
    c.key_binds[13] = KPAD_C;
    c.key_binds[14] = KPAD_B;
    c.key_binds[15] = KPAD_A;
    c.key_binds[28] = KPAD_UP;
    c.key_binds[29] = KPAD_RIGHT;
    c.key_binds[30] = KPAD_DOWN;
    c.key_binds[31] = KPAD_LEFT;
    c.volume = 50;
    c.gamma = 0;
    c.region_order = 0x184;
    c.cd_readahead = 64;
    c.bilinear = 1;
    c.scale = 1.2f;
    c.hscale32 = 1.56f;
    c.hscale40 = 1.25f;
}

int emu_ReadConfig(int game, int no_defaults)
{
    std::string name;
    FILE *f = nullptr;
    if (game) {
        name = config_game_name(true);
        f = fopen_host(name.c_str(), "rb");
        if (!f) {
            name = rom_derived_name(nullptr, ".kbcfg");
            f = fopen_host(name.c_str(), "rb");
        }
    } else {
        if (!no_defaults) emu_SetDefaultConfig();
        name = config_main_name();
        f = fopen_host(name.c_str(), "rb");
    }

    log_printf("emu_ReadConfig: %s ", name.c_str());
    emu_config record;
    bool read = false;
    if (f) {
        read = read_record(f, &record);
        std::fclose(f);
    }
    if (read) {
        config_check(record);
        current_config = record;
    }
    log_printf(read ? "(ok)\n" : "(failed)\n");

    config_to_core();
    config_repair(current_config);
    if (read) config_profile_loaded = config_profile;
    return read ? 1 : 0;
}

int emu_WriteConfig(int game)
{
    const std::string name = game ? config_game_name(true) : config_main_name();
    log_printf("emu_WriteConfig: %s ", name.c_str());
    const bool written = write_record(name, true);
    log_printf(written ? "(ok)\n" : "(failed)\n");
    if (written) config_profile_loaded = config_profile;
    return written ? 1 : 0;
}

int emu_WriteLastRom(void)
{
    FILE *f = fopen_host(CONFIG_FILE_NAME, "rb");
    if (!f) return emu_WriteConfig(0);
    emu_config file;
    const bool whole = read_record(f, &file);
    std::fclose(f);
    if (whole) {
        // Everything after the path as the file has it.
        config_check(file);
        config_repair(file);
        constexpr size_t from = offsetof(emu_config, emu_opt);
        std::memcpy(reinterpret_cast<u8 *>(&current_config) + from, reinterpret_cast<const u8 *>(&file) + from,
                    sizeof file - from);
    }
    const bool written = write_record(CONFIG_FILE_NAME, false);
    if (!written) log_printf("emu_WriteLastRom: %s (failed)\n", CONFIG_FILE_NAME);
    return written ? 1 : 0;
}
