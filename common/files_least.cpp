// Least form of the game-loading road, the savestate and battery-RAM files
// and movie replay, standing in until they land: a cartridge is opened,
// loaded and inserted; battery RAM is kept raw in "srm/" + base + ".srm";
// savestates and movies are not available.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/config.h"
#include "common/loader.h"
#include "common/movie.h"
#include "common/savestate.h"
#include "core/file.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/menu.h"

char rom_file_name[512];
u8 *rom_data;
u32 rom_size;
int state_slot;
u8 *movie_data;

namespace {

void set_error(const char *text)
{
    std::snprintf(menu_error_msg, sizeof menu_error_msg, "%s", text);
}

// "srm/" + the game's file name without its directory and a three-letter
// extension + ".srm".
void battery_file_name(char *out, size_t size)
{
    const char *slash = std::strrchr(rom_file_name, '/');
    const char *base = slash ? slash + 1 : rom_file_name;
    size_t len = std::strlen(base);
    if (len >= 4 && base[len - 4] == '.') len -= 4;
    std::snprintf(out, size, "srm/%.*s.srm", (int)len, base);
}

}  // namespace

int emu_ReloadRom(void)
{
    log_printf("emu_ReloadRom(%s)\n", rom_file_name);
    char path[1024];
    kesu_file *f = plat_io_host_path(rom_file_name, path, sizeof path) == 0 ? KesuFileOpen(path) : nullptr;
    if (!f) {
        set_error("Failed to open rom.");
        return 0;
    }
    // The core's image goes with the buffer that holds it.
    Kesu.rom = nullptr;
    Kesu.rom_size = 0;
    std::free(rom_data);
    rom_data = nullptr;
    if (KesuCartLoad(f, &rom_data, &rom_size) != 0) {
        set_error("KesuCartLoad() failed.");
        log_printf("%s\n", menu_error_msg);
        KesuFileClose(f);
        return 0;
    }
    KesuFileClose(f);
    log_printf("KesuCartInsert(%p, %d);\n", (void *)rom_data, (int)rom_size);
    if (KesuCartInsert(rom_data, rom_size) != 0) {
        set_error("Failed to load ROM.");
        return 0;
    }
    Kesu.m.frame_counter = 0;
    std::snprintf(current_config.last_rom_file, sizeof current_config.last_rom_file, "%s", rom_file_name);
    KesuOptions &= ~KOPT_MOVIE;
    std::snprintf(notice_msg, sizeof notice_msg, "%s", Kesu.m.pal ? "PAL SYSTEM / 50 FPS" : "NTSC SYSTEM / 60 FPS");
    notice_timestamp();
    if (current_config.emu_opt & EOPT_USE_SRAM) emu_SaveLoad(1, 1);
    return 1;
}

int state_slot_used(int) { return 0; }

int emu_SaveLoad(int load, int battery)
{
    if (!battery) {
        std::snprintf(notice_msg, sizeof notice_msg, "%s", load ? "LOAD FAILED  " : "SAVE FAILED  ");
        notice_timestamp();
        return -1;
    }
    if (!KesuSram.data || !KesuSram.size) return 0;
    char name[600];
    battery_file_name(name, sizeof name);
    log_printf("saveLoad (%i, %i): %s\n", load, battery, name);
    FILE *f = std::fopen(name, load ? "rb" : "wb");
    if (!f) return -1;
    size_t done = load ? std::fread(KesuSram.data, 1, KesuSram.size, f) : std::fwrite(KesuSram.data, 1, KesuSram.size, f);
    std::fclose(f);
    return load || done == KesuSram.size ? 0 : -1;
}

void movie_frame_input(void) {}
