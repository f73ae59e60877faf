#pragma once
// The interleaved (".smd") file of a plain cartridge image.

#include <vector>

#include "core/types.h"

// A plain image whose size is a multiple of 16 KB as an interleaved file: a
// 512-byte header (block count, type 3, the 0xaa 0xbb signature), then per
// 16 KB block the bytes of the odd addresses and then those of the even ones.
inline std::vector<u8> interleave(const std::vector<u8> &plain)
{
    std::vector<u8> smd(0x200, 0);
    smd[0] = u8(plain.size() / 0x4000); // blocks, as copiers write it
    smd[1] = 3;
    smd[8] = 0xaa;
    smd[9] = 0xbb;
    for (size_t off = 0; off < plain.size(); off += 0x4000) {
        for (size_t i = 1; i < 0x4000; i += 2) smd.push_back(plain[off + i]);
        for (size_t i = 0; i < 0x4000; i += 2) smd.push_back(plain[off + i]);
    }
    return smd;
}
