#pragma once
// What recognises a Sega CD disc image and names its BIOS, shared by the
// game-loading road and the headless runner: the BIOS base names per region
// (tried with ".bin" and ".zip") and the disc's first-sector test.

#include <cctype>
#include <cstddef>
#include <iterator>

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

// A disc's first 32 bytes: 0 no Sega CD image, 1 ISO (2048-byte sectors),
// 2 BIN (raw 2352-byte sectors); the file offset of its region byte into
// *region_at.
inline int cd_header_type(const char *head, long *region_at)
{
    auto starts = [](const char *text, const char *word) {
        for (; *word; text++, word++)
            if (std::toupper((unsigned char)*text) != std::toupper((unsigned char)*word)) return false;
        return true;
    };
    if (starts(head + 16, "SEGADISCSYSTEM")) {
        *region_at = 0x21b;
        return 2;
    }
    if (starts(head, "SEGADISCSYSTEM")) {
        *region_at = 0x20b;
        return 1;
    }
    return 0;
}

// The region of a disc's region byte: 1 Japan, 8 Europe, else 4 USA.
inline int cd_region_of(u8 code) { return code == 0xa1 ? 1 : code == 0x64 ? 8 : 4; }
