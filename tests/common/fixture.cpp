/*
 * Puts process-wide emulator state back between tests and moves whole files in and out of the
 * memory stick directory. The helpers join their names to dir, except load, which hands its name
 * to the loader as it stands.
 */
#include "tests/common/fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/loader.h"
#include "common/movie.h"
#include "common/savestate.h"
#include "core/kesu.h"
#include "core/patch.h"
#include "tests/support/testdata.h"

void Files::TearDown()
{
    Frontend::TearDown();
    // The core's pointer is cleared before the buffer is freed, so nothing is left pointing at
    // released memory. A null rom_data is fine for free.
    Kesu.rom = nullptr;
    Kesu.rom_size = 0;
    std::free(rom_data);
    rom_data = nullptr;
    rom_size = 0;
    movie_release();
    KesuPatchesFree();
    KesuHwFlags = 0;
    rom_file_name[0] = 0;
    config_profile = config_profile_loaded = 0;
    state_slot = 0;
}

void Files::put_rom(const std::string &name, const char *test_rom)
{
    std::filesystem::copy_file(testdata_path(test_rom), dir + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
}

int Files::load(const std::string &name)
{
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", name.c_str());
    return emu_ReloadRom();
}

std::vector<u8> Files::bytes_of(const std::string &name)
{
    const std::string text = read_file(dir + "/" + name);
    return std::vector<u8>(text.begin(), text.end());
}

bool Files::exists(const std::string &name) { return std::filesystem::exists(dir + "/" + name); }

void Files::put_bytes(const std::string &name, const std::vector<u8> &bytes)
{
    write_file(dir + "/" + name, bytes.data(), bytes.size());
}

std::vector<u8> record_bytes(const emu_config &c)
{
    // The bytes are copied as they lie in memory, padding included, with no conversion.
    const u8 *p = reinterpret_cast<const u8 *>(&c);
    return std::vector<u8>(p, p + sizeof c);
}
