#pragma once
// A whole Sega CD machine for the tests: KesuInit, a BIOS image inserted in
// Sega CD mode, and savestate area hooks over memory.
//
// The BIOS here is a small one of the test's own: the main CPU releases the
// sub CPU and counts in work RAM; the sub CPU's program in PRG RAM counts
// in PRG RAM. Tests that want more put it there themselves.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/memory.h"
#include "core/sound/sound.h"
#include "core/z80_glue.h"

// A savestate file in memory, through the core's area hooks.
struct memory_file {
    std::vector<u8> data;
    size_t pos = 0;

    static size_t read(void *buf, size_t size, size_t count, void *file)
    {
        memory_file &f = *static_cast<memory_file *>(file);
        const size_t want = size * count, left = f.data.size() - f.pos, n = want < left ? want : left;
        std::memcpy(buf, f.data.data() + f.pos, n);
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

struct cd_machine_test : ::testing::Test {
    u8 *bios = nullptr;
    std::vector<s16> sound = std::vector<s16>(2 * 1000);

    static constexpr u32 DEFAULT_OPTIONS = 0x1c0f; // the frontend's defaults

    // 68000 words at 68000 address a of a host-order image.
    static void words(u8 *image, u32 a, std::initializer_list<u16> ws)
    {
        for (u16 w : ws) {
            mem_store16(image + a, w);
            a += 2;
        }
    }

    void SetUp() override
    {
        KesuInit();
        KesuOptions = DEFAULT_OPTIONS;
        KesuHwFlags = KHW_MCD;
        KesuSoundRate = 22050;
        KesuSoundOut = sound.data();
        KesuWriteSound = nullptr;
        KesuStateProgress = nullptr;
        cpu_cycles_done = cpu_cycles_aim = 0;
        s68k_cycles_done = s68k_cycles_aim = 0;
        bios = static_cast<u8 *>(std::calloc(MCD_STATE_SIZE, 1));
        // Vectors; at 0x200: release the sub CPU, then count at 0xff0000.
        words(bios, 0, {0x00ff, 0xff00, 0x0000, 0x0200});
        words(bios, 0x200, {0x13fc, 0x0001, 0x00a1, 0x2001,   // move.b #1,$a12001
                            0x52b9, 0x00ff, 0x0000,           // addq.l #1,$ff0000
                            0x60f8});                         // bra.s  *-6
        ASSERT_EQ(KesuCartInsert(bios, MCD_BIOS_SIZE), 0);
        // The sub program: vectors, then count at 0x1000 of PRG RAM.
        words(st().prg_ram, 0, {0x0007, 0xfff0, 0x0000, 0x0200});
        words(st().prg_ram, 0x200, {0x52b9, 0x0000, 0x1000, 0x60f8});
        memory_file::install();
    }
    void TearDown() override
    {
        KesuExit();
        KesuHwFlags = 0;
        Kesu.rom = nullptr;
        std::free(bios);
        KesuSoundOut = nullptr;
        KesuStateProgress = nullptr;
    }

    mcd_state &st() { return *mcd(); }
    void frames(int n)
    {
        for (int i = 0; i < n; i++) KesuRunFrame();
    }
    static memory_file save()
    {
        memory_file f;
        EXPECT_EQ(KesuCdSaveState(&f), 0);
        f.pos = 0;
        return f;
    }
    static int load(memory_file f)
    {
        f.pos = 0;
        return KesuCdLoadState(&f);
    }
};
