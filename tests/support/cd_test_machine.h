#pragma once
// A small Sega CD machine of the tests' own, without a test framework (the
// fuzz targets use it too): a BIOS image in which the main CPU releases the
// sub CPU and counts at 0xff0000, and a sub program in PRG RAM that counts
// at 0x1000; and savestate area hooks over memory.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/cd/mcd.h"
#include "core/file.h"
#include "core/kesu.h"
#include "core/memory.h"

// 68000 words at 68000 address a of a host-order image.
inline void cd_test_words(u8 *image, u32 a, std::initializer_list<u16> ws)
{
    for (u16 w : ws) {
        mem_store16(image + a, w);
        a += 2;
    }
}

// Puts the BIOS into record (a Sega CD record of MCD_STATE_SIZE bytes),
// inserts it in Sega CD mode (a hard reset) and writes the sub program.
// Returns KesuCartInsert's result.
inline int cd_test_machine_insert(u8 *record)
{
    KesuHwFlags |= KHW_MCD;
    std::memset(record, 0, MCD_BIOS_SIZE);
    cd_test_words(record, 0, {0x00ff, 0xff00, 0x0000, 0x0200});
    cd_test_words(record, 0x200, {0x13fc, 0x0001, 0x00a1, 0x2001, // move.b #1,$a12001
                                  0x52b9, 0x00ff, 0x0000,         // addq.l #1,$ff0000
                                  0x60f8});                       // bra.s  *-6
    const int r = KesuCartInsert(record, MCD_BIOS_SIZE);
    mcd_state *st = mcd();
    if (!st) return 1;
    cd_test_words(st->prg_ram, 0, {0x0007, 0xfff0, 0x0000, 0x0200});
    cd_test_words(st->prg_ram, 0x200, {0x52b9, 0x0000, 0x1000, 0x60f8}); // addq.l #1,$1000; bra.s
    return r;
}

// Loads the BIOS image at path (the test BIOS of tests/cd/bios) and inserts
// it (Sega CD mode, a hard reset). Returns the record, which the caller
// frees, or null.
inline u8 *cd_test_bios_insert(const char *path)
{
    kesu_file *f = KesuFileOpen(path);
    if (!f) return nullptr;
    u8 *image = nullptr;
    u32 size = 0;
    const int failed = KesuCartLoad(f, &image, &size);
    KesuFileClose(f);
    if (failed || !(KesuHwFlags & KHW_MCD) || KesuCartInsert(image, size) != 0) {
        std::free(image);
        return nullptr;
    }
    return image;
}

// A savestate file in memory, through the core's area hooks.
struct memory_file {
    std::vector<u8> data;
    size_t pos = 0;

    static size_t read(void *buf, size_t size, size_t count, void *file)
    {
        memory_file &f = *static_cast<memory_file *>(file);
        const size_t want = size * count, left = f.data.size() - f.pos, n = want < left ? want : left;
        if (n) std::memcpy(buf, f.data.data() + f.pos, n);
        f.pos += n;
        return size ? n / size : 0;
    }
    static size_t write(const void *buf, size_t size, size_t count, void *file)
    {
        memory_file &f = *static_cast<memory_file *>(file);
        const u8 *p = static_cast<const u8 *>(buf);
        const size_t n = size * count;
        if (f.data.size() < f.pos + n) f.data.resize(f.pos + n);
        std::memcpy(f.data.data() + f.pos, p, n);
        f.pos += n;
        return count;
    }
    static int eof(void *file)
    {
        const memory_file &f = *static_cast<memory_file *>(file);
        return f.pos >= f.data.size();
    }
    static int seek(void *file, long offset, int whence)
    {
        memory_file &f = *static_cast<memory_file *>(file);
        const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? long(f.pos) : long(f.data.size());
        if (base + offset < 0) return -1;
        f.pos = size_t(base + offset);
        if (f.pos > f.data.size()) f.pos = f.data.size();
        return 0;
    }
    static int close(void *) { return 0; }
    static void install()
    {
        areaRead = read;
        areaWrite = write;
        areaEof = eof;
        areaSeek = seek;
        areaClose = close;
    }
};

