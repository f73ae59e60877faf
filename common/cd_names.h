#pragma once
// What recognises a Sega CD disc image and names its BIOS, shared by the
// game-loading road and the headless runner: the BIOS base names per region
// (tried with ".bin" and ".zip") and the disc test.

#include <cctype>
#include <cstddef>
#include <iterator>

#include "core/file.h"
#include "core/types.h"

constexpr const char *BIOS_USA[] = {"us_scd2_9306", "SegaCDBIOS9303", "us_scd1_9210"};
constexpr const char *BIOS_EUROPE[] = {"eu_mcd2_9306", "eu_mcd2_9303", "eu_mcd1_9210"};
constexpr const char *BIOS_JAPAN[] = {"jp_mcd1_9112", "jp_mcd1_9111"};

// The BIOS names of a region (1 or 2 Japan, 4 USA, 8 Europe) into *names
// and their count; 0 for any other region.
inline size_t bios_names(int region, const char *const **names)
{
    switch (region) {
    case 4: *names = BIOS_USA; return std::size(BIOS_USA);
    case 8: *names = BIOS_EUROPE; return std::size(BIOS_EUROPE);
    case 1:
    case 2: *names = BIOS_JAPAN; return std::size(BIOS_JAPAN);
    default: return 0;
    }
}

// The disc test of the image at path (plain, ZIP or CSO): 0 no Sega CD image
// (or unreadable), 1 ISO (2048-byte sectors), 2 BIN (raw 2352-byte sectors).
// The region into *region: from the region byte 1 Japan, 8 Europe, else 4
// USA.
inline int cd_disc_type(const char *path, int *region)
{
    auto starts = [](const char *text, const char *word) {
        for (; *word; text++, word++)
            if (std::toupper((unsigned char)*text) != std::toupper((unsigned char)*word)) return false;
        return true;
    };
    kesu_file *f = KesuFileOpen(path);
    if (!f) return 0;
    char head[32];
    int type = 0;
    int region_at = 0;
    if (KesuFileRead(head, sizeof head, f) == int(sizeof head)) {
        if (starts(head + 16, "SEGADISCSYSTEM")) type = 2, region_at = 0x21b;
        else if (starts(head, "SEGADISCSYSTEM")) type = 1, region_at = 0x20b;
    }
    u8 code = 0;
    if (type && KesuFileSeek(f, region_at, SEEK_SET) == region_at) KesuFileRead(&code, 1, f);
    KesuFileClose(f);
    *region = code == 0xa1 ? 1 : code == 0x64 ? 8 : 4;
    return type;
}
