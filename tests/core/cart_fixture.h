#pragma once
// Helpers of the cartridge tests: loading bytes through a real file and the
// file layer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/cart.h"
#include "core/file.h"
#include "tests/core/file_fixture.h"
#include "tests/support/interleave.h"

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


// A file of `size` bytes that takes no room on disk (reads as zeros).
inline void write_sparse_file(const std::string &path, u64 size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), off_t(size)), 0);
    std::fclose(f);
}
