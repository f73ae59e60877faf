#pragma once
// Helpers of the cartridge tests: loading bytes through a real file and the
// file layer, and the interleaved form of an image.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/cart.h"
#include "core/file.h"
#include "tests/core/file_fixture.h"

struct free_deleter {
    void operator()(u8 *p) const { std::free(p); }
};
using rom_buffer = std::unique_ptr<u8, free_deleter>;

struct loaded_image {
    int result = 1;
    rom_buffer rom;
    u32 size = 0;
};

// Opens path through the file layer and loads it.
inline loaded_image load_path(const std::string &path)
{
    loaded_image out;
    kesu_file *f = KesuFileOpen(path.c_str());
    EXPECT_NE(f, nullptr) << path;
    if (!f) return out;
    u8 *rom = nullptr;
    out.result = KesuCartLoad(f, &rom, &out.size);
    out.rom.reset(rom);
    KesuFileClose(f);
    return out;
}

inline loaded_image load_bytes(const std::vector<u8> &bytes, const char *name = "game.bin")
{
    temp_dir dir;
    write_file(dir.file(name), bytes);
    return load_path(dir.file(name));
}

// The interleaved image of a plain one whose size is a multiple of 16 KB: a
// 512-byte header, then per 16 KB block the bytes of the odd addresses and
// then those of the even ones.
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

// A file of `size` bytes that takes no room on disk (reads as zeros).
inline void write_sparse_file(const std::string &path, u64 size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), off_t(size)), 0);
    std::fclose(f);
}
