// Fuzz target: a configuration file as the frontend reads it. The first
// byte chooses the file (the main one, a profile's, the game's in "cfg/" or
// beside it, the game's of a profile); the rest is its content. The record
// read is applied to the core and the menus, and at the end the last ROM
// path is written back into the main file as at exit.
#include "common/menu.h"
#include "tests/fuzz/frontend_fuzz.h"

namespace {

struct config_file {
    const char *name;
    int profile;
    int game;
};
constexpr config_file files[] = {
    {"kesuconfig.bin", 0, 0},       {"kesuconfig.3.kbcfg", 3, 0}, {"cfg/game.kbcfg", 0, 1},
    {"game.kbcfg", 0, 1},           {"cfg/game.7.kbcfg", 7, 1},
};
constexpr int FILES = sizeof files / sizeof files[0];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_frontend();
    if (fuzz::seed_dir()) {
        emu_SetDefaultConfig();
        emu_WriteConfig(0);
        const std::vector<u8> record = fuzz::ms_bytes("kesuconfig.bin");
        for (int i = 0; i < FILES; i++)
            fuzz::seed_file("file" + std::to_string(i), fuzz::seed_choice(u8(i), record));
        std::vector<u8> shorter(record.begin(), record.end() - 1);
        fuzz::seed_file("short", fuzz::seed_choice(0, shorter));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    if (size == 0) return 0;
    const config_file &file = files[data[0] % FILES];
    fuzz::drop_file("kesuconfig.bin");
    fuzz::put_file(file.name, data + 1, size - 1);
    config_profile = file.profile;
    emu_ReadConfig(file.game, file.game);
    menu_apply_config();
    config_profile = 0;
    if (!file.game) emu_WriteLastRom();
    fuzz::drop_file(file.name);
    fuzz::drop_file("kesuconfig.bin");
    emu_SetDefaultConfig();
    menu_apply_config();
    return 0;
}
