#pragma once
// Shared parts of the fuzz targets of the frontend's file readers: the
// frontend started on the headless stand-in in a memory stick directory of
// its own (no "log.txt", so logging is off), with a cartridge inserted under
// the name "game.bin", and each input written where the frontend looks.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/loader.h"
#include "core/kesu.h"
#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/psp.h"
#include "tests/fuzz/machine_fuzz.h"

namespace fuzz {

// The memory stick directory, the working directory of the frontend.
inline std::string ms_dir;

inline void start_frontend(void)
{
    ms_dir = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/morvalune-fuzz-ms-" +
             std::to_string(getpid());
    mkdir(ms_dir.c_str(), 0777);
    for (const char *sub : {"/mds", "/srm", "/cfg", "/skin"}) mkdir((ms_dir + sub).c_str(), 0777);
    PlatOptions options;
    options.headless = true;
    options.audio_instant = true;
    options.ms_dir = ms_dir.c_str();
    if (plat_startup_with(options) != 0) std::exit(1);
    psp_init();
    emu_ReadConfig(0, 0);
    emu_Init();
    insert_fuzz_cartridge();
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", "game.bin");
}

// Writes the input to the file name of the memory stick (relative).
inline void put_file(const char *name, const u8 *data, size_t size)
{
    write_input(ms_dir + "/" + name, data, size);
}

inline void drop_file(const char *name) { std::remove((ms_dir + "/" + name).c_str()); }

}  // namespace fuzz

namespace fuzz {

// With MORVALUNE_FUZZ_SEEDS=DIR the target writes its seeds there (through
// seed_file) and exits instead of fuzzing.
inline const char *seed_dir(void) { return std::getenv("MORVALUNE_FUZZ_SEEDS"); }

inline void seed_file(const std::string &name, const std::vector<u8> &bytes)
{
    write_input(std::string(seed_dir()) + "/" + name, bytes.data(), bytes.size());
}

// A seed of a target whose first byte chooses what the rest is.
inline std::vector<u8> seed_choice(u8 choice, const std::vector<u8> &rest)
{
    std::vector<u8> s{choice};
    s.insert(s.end(), rest.begin(), rest.end());
    return s;
}

// The bytes of a file of the memory stick (empty when there is none).
inline std::vector<u8> ms_bytes(const std::string &name)
{
    std::vector<u8> bytes;
    FILE *f = std::fopen((ms_dir + "/" + name).c_str(), "rb");
    if (!f) return bytes;
    u8 buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace fuzz
