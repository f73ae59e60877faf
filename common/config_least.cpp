// Least form of the configuration files, standing in until they land: the
// record with its defaults, and the main file read and written whole (no
// profiles, no per-game files).

#include <cstdio>
#include <cstring>

#include "common/config.h"
#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "core/frontend.h"

// Keeps one settings record in memory and moves it between the main file and the core's variables.
// Reading fills the record, then pushes five of its fields out to the core; writing pulls those
// five back before the record is stored. Between the two calls the core's variables, not the
// record, hold the current values of these five.
emu_config current_config;

void emu_SetDefaultConfig(void)
{
    // Must come first: it also empties the last ROM path and leaves every key not bound below at
    // 0.
    std::memset(&current_config, 0, sizeof current_config);
    emu_config &c = current_config;
    // 0x69d is 0x400 + 0x200 + 0x80 + 0x10 + 0x8 + 0x4 + 0x1: battery RAM, sound, gzip saves, the
    // accurate renderer, save confirmation and CD LEDs, plus 0x10, which has no EOPT_ name.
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
    // Directions are bound twice, on bits 4-7 and again on 28-31.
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
    // Per-game requests fail before the record or the core is touched.
    if (game) return 0;
    if (!no_defaults) emu_SetDefaultConfig();
    log_printf("emu_ReadConfig: %s ", CONFIG_FILE_NAME);
    size_t got = 0;
    if (FILE *f = std::fopen(CONFIG_FILE_NAME, "rb")) {
        got = std::fread(&current_config, 1, sizeof current_config, f);
        std::fclose(f);
    }
    log_printf(got ? "(ok)\n" : "(failed)\n");

    // Runs without a file too, so that the defaults still reach the core.
    KesuOptions = current_config.kesu_opt;
    KesuSoundRate = current_config.sound_rate;
    KesuRegionOverride = current_config.region_override;
    KesuAutoRegionOrder = (s32)current_config.region_order;
    KesuCdBufferSize = current_config.cd_readahead;

    // An out-of-range clock becomes 200, not the default 333: 5 gives 200, while 4096 stays.
    if (current_config.cpu_clock < 10 || current_config.cpu_clock > 4096) current_config.cpu_clock = 200;
    if (current_config.gamma < -4 || current_config.gamma > 16) current_config.gamma = 0;
    if (current_config.volume < 0 || current_config.volume > 99) current_config.volume = 50;
    return got ? 1 : 0;
}

int emu_WriteConfig(int game)
{
    if (game) return 0;
    log_printf("emu_WriteConfig: %s ", CONFIG_FILE_NAME);
    FILE *f = std::fopen(CONFIG_FILE_NAME, "wb");
    if (!f) {
        log_printf("(failed)\n");
        return 0;
    }
    // Done only once the file is open, so a failed open leaves the record unchanged.
    current_config.kesu_opt = KesuOptions;
    current_config.sound_rate = KesuSoundRate;
    current_config.region_override = KesuRegionOverride;
    current_config.region_order = (u32)KesuAutoRegionOrder;
    current_config.cd_readahead = KesuCdBufferSize;
    size_t put = std::fwrite(&current_config, 1, sizeof current_config, f);
    std::fflush(f);
    std::fclose(f);
    log_printf(put == sizeof current_config ? "(ok)\n" : "(failed)\n");
    return put == sizeof current_config ? 1 : 0;
}
