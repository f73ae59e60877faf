// The game-loading road: from the file the user chose to a game ready to
// run. The chosen file may be a cartridge image (plain, interleaved, in a
// ZIP), a Sega CD disc image (booted through the BIOS of its region), a GMV
// movie or a patch list (each naming its game by an extra extension).
//
// The new image is read and checked before the running game is given up,
// so a file that turns out to be unusable leaves that game as it was, with
// its name and settings; once the old game is gone, a failure leaves no
// game at all rather than a half-inserted one.

#include "common/loader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "common/cd_names.h"
#include "common/config.h"
#include "common/files.h"
#include "common/movie.h"
#include "common/port.h"
#include "common/savestate.h"
#include "core/cart.h"
#include "core/cd/mcd.h"
#include "core/file.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/patch.h"
#include "core/sound/sound.h"

char rom_file_name[ROM_PATH_SIZE];
u8 *rom_data;
u32 rom_size;

namespace {

// The file of the game loaded now (empty: none).
std::string loaded_name;
std::string bios_path;


const char *region_name(int region) { return region == 4 ? "USA" : region == 8 ? "EU" : "JAP"; }

void set_name(const std::string &name) { std::snprintf(rom_file_name, sizeof rom_file_name, "%s", name.c_str()); }

bool names_a_bios(const char *path)
{
    auto any_in = [path](const auto &names) {
        for (const char *n : names)
            if (std::strstr(path, n)) return true;
        return false;
    };
    return any_in(BIOS_USA) || any_in(BIOS_EUROPE) || any_in(BIOS_JAPAN);
}

// What a load that fails before the running game is given up puts back:
// the configuration the new game's files were read into, the core's
// settings and the name of the running game.
struct settings_snapshot {
    emu_config config;
    int profile_loaded;
    u32 options, hw_flags;
    s32 sound_rate, region_override, region_order, cd_buffer;

    void take()
    {
        config = current_config;
        profile_loaded = config_profile_loaded;
        options = KesuOptions;
        hw_flags = KesuHwFlags;
        sound_rate = KesuSoundRate;
        region_override = KesuRegionOverride;
        region_order = KesuAutoRegionOrder;
        cd_buffer = KesuCdBufferSize;
    }
    int restore() const
    {
        current_config = config;
        config_profile_loaded = profile_loaded;
        KesuOptions = options;
        KesuHwFlags = hw_flags;
        KesuSoundRate = sound_rate;
        KesuRegionOverride = region_override;
        KesuAutoRegionOrder = region_order;
        KesuCdBufferSize = cd_buffer;
        if (rom_data) set_name(loaded_name);
        return 0;
    }
};

// The running game given up: its disc out of the drive, its image freed.
void tear_down_game(u32 old_flags)
{
    const u32 flags = KesuHwFlags;
    KesuHwFlags = old_flags;
    if ((KesuHwFlags & KHW_MCD) && Kesu.rom) KesuCdUnload();
    KesuHwFlags = flags;
    Kesu.rom = nullptr;
    Kesu.rom_size = 0;
    std::free(rom_data);
    rom_data = nullptr;
    rom_size = 0;
    loaded_name.clear();
}

// A failure after the old game was given up: nothing stays loaded.
int drop_game(void)
{
    tear_down_game(KesuHwFlags);
    KesuHwFlags &= ~KHW_MCD;
    KesuPatchesFree();
    movie_release();
    return 0;
}

// The per-game configuration, else the main one again, so that one game's
// options do not carry over to the next.
void read_game_config(void)
{
    if (!emu_ReadConfig(1, 1)) emu_ReadConfig(0, 1);
}

// A movie or patch file names its game by an extra extension: game.bin.gmv
// plays game.bin, game.gmv plays game.
bool find_named_game(void) { return rom_name_cut_ext() || rom_name_cut_ext(); }

}  // namespace

void emu_GetBaseDir(char *buf, int len)
{
    if (len > 0) buf[0] = 0;
}

void file_ext4(const char *name, char *buf)
{
    const size_t len = std::strlen(name);
    const char *tail = len > 4 ? name + len - 4 : name;
    size_t i = 0;
    for (; tail[i]; i++) buf[i] = (char)std::tolower((unsigned char)tail[i]);
    buf[i] = 0;
}

int rom_name_cut_ext(void)
{
    char *dot = std::strrchr(rom_file_name, '.');
    if (dot) *dot = 0;
    else rom_file_name[0] = 0;
    return rom_file_name[0] ? file_exists(rom_file_name) : 0;
}

int cd_image_detect(int *region_out)
{
    int region = 4;
    const int type = cd_disc_type(host_path(rom_file_name).c_str(), &region);
    if (!type) return 0;
    log_printf("detected %s Sega/Mega CD image with %s region\n", type == 2 ? "BIN" : "ISO", region_name(region));
    if (region_out) *region_out = region;
    return type;
}

const char *cd_insert_failure(int code)
{
    return code == CDD_LOAD_NO_DATA ? "no data sectors in the image" : "can't open the disc image";
}

int find_bios(int region, const char **path_out)
{
    const char *const *names = nullptr;
    const size_t count = bios_names(region, &names);
    if (!count) {
        set_error("no BIOS for region %i", region);
        log_printf("%s\n", menu_error_msg);
        return 0;
    }
    char base[256];
    emu_GetBaseDir(base, sizeof base);
    for (size_t i = 0; i < count; i++) {
        for (const char *ext : {".bin", ".zip"}) {
            bios_path = std::string(base) + names[i] + ext;
            if (FILE *f = fopen_host(bios_path.c_str(), "rb")) {
                log_printf("using bios: %s\n", bios_path.c_str());
                std::fclose(f);
                if (path_out) *path_out = bios_path.c_str();
                return 1;
            }
        }
    }
    set_error("no %s BIOS files found, read docs", region_name(region));
    log_printf("%s\n", menu_error_msg);
    return 0;
}

int emu_ReloadRom(void)
{
    log_printf("emu_ReloadRom(%s)\n", rom_file_name);
    settings_snapshot before;
    before.take();
    char ext[5];
    file_ext4(rom_file_name, ext);

    // Battery RAM and savestate files (gzip ones too) are no games.
    if (!std::strcmp(ext, ".srm") || !std::strcmp(ext, "s.gz") || !std::strcmp(ext, ".mds")) {
        set_error("Not a ROM selected.");
        return before.restore();
    }

    KesuPatchesFree();
    movie_release();

    if (!std::strcmp(ext, ".gmv")) {
        if (!movie_load(rom_file_name)) return before.restore();
        if (!find_named_game()) {
            movie_release();
            set_error("Could't find a ROM for movie.");
            return before.restore();
        }
        file_ext4(rom_file_name, ext);
    } else if (!std::strcmp(ext, ".pat")) {
        KesuPatchesLoad(host_path(rom_file_name).c_str());
        if (!find_named_game()) {
            // The list belongs to a game that is not there.
            KesuPatchesFree();
            set_error("Could't find a ROM to patch.");
            return before.restore();
        }
        file_ext4(rom_file_name, ext);
    }

    // A Sega CD disc boots through the BIOS of its region; the per-game
    // settings come first, so that their region override chooses it.
    int region = 0;
    const int type = cd_image_detect(&region);
    std::string path = rom_file_name;
    if (type > 0) {
        read_game_config();
        if (KesuRegionOverride != 0) {
            region = KesuRegionOverride;
            log_printf("overrided region to %s\n", region_name(region));
        }
        const char *bios;
        if (!find_bios(region, &bios)) return before.restore();
        path = bios;
        KesuHwFlags |= KHW_MCD;
    } else {
        KesuHwFlags &= ~KHW_MCD;
    }

    kesu_file *h = KesuFileOpen(host_path(path.c_str()).c_str());
    if (!h) {
        set_error("Failed to open rom.");
        return before.restore();
    }
    menu_romload_prepare(path.c_str());
    u8 *image = nullptr;
    u32 size = 0;
    const int load_failed = KesuCartLoad(h, &image, &size);
    KesuFileClose(h);
    if (load_failed) {
        set_error("KesuCartLoad() failed.");
        log_printf("%s\n", menu_error_msg);
        menu_romload_end();
        return before.restore();
    }
    if (!cart_image_plausible(image, size)) {  // the reason is in the log
        std::free(image);
        set_error("Not a ROM selected.");
        menu_romload_end();
        return before.restore();
    }

    // The new image is good: the running game is given up.
    tear_down_game(before.hw_flags);
    rom_data = image;
    rom_size = size;

    if (type == 0) read_game_config();
    log_printf("KesuCartInsert(%p, %d);\n", (void *)rom_data, (int)rom_size);
    if (KesuCartInsert(rom_data, rom_size) != 0) {
        set_error("Failed to load ROM.");
        menu_romload_end();
        return drop_game();
    }
    Kesu.m.frame_counter = 0;
    const int inserted = type > 0 ? Insert_CD(host_path(rom_file_name).c_str(), type == 2) : 0;
    if (inserted != 0) {
        set_error("Insert_CD() failed: %s", cd_insert_failure(inserted));
        log_printf("%s\n", menu_error_msg);
        menu_romload_end();
        return drop_game();
    }
    menu_romload_end();

    // A BIOS loaded on its own is not remembered as the last game.
    if (!names_a_bios(rom_file_name))
        std::snprintf(current_config.last_rom_file, sizeof current_config.last_rom_file, "%s", rom_file_name);
    if (KesuPatches) {
        KesuPatchesPrepare();
        KesuPatchesApply();
    }
    if (movie_data) {
        movie_start();
    } else {
        KesuOptions &= ~KOPT_MOVIE;
        std::snprintf(notice_msg, sizeof notice_msg, "%s", Kesu.m.pal ? "PAL SYSTEM / 50 FPS" : "NTSC SYSTEM / 60 FPS");
    }
    notice_timestamp();
    loaded_name = rom_file_name;
    if (current_config.emu_opt & EOPT_USE_SRAM) emu_SaveLoad(1, 1);
    return 1;
}
