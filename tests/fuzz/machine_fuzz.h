#pragma once
// Shared parts of the fuzz targets that need a running machine: the machine
// set up with a cartridge (the image named by MORVALUNE_FUZZ_ROM, else a
// built-in loop), fuzz input written to a file of its own, and savestate
// area hooks over a memory buffer.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/kesu.h"
#include "core/memory.h"
#include "core/sound/sound.h"

namespace fuzz {

// The cartridge every input runs against, as it was loaded.
inline std::vector<u8> pristine_image;
inline u8 *cart_rom;
inline u32 cart_size;
inline s16 sound_out[2 * (44100 / 50 + 1)];

// Options of the machine, chosen per input by `index`.
inline u32 options_for(unsigned index)
{
    static constexpr u32 sets[] = {
        0x1c0f,                                                  // the frontend's default
        0x1c0f | KOPT_FAST_RENDERER,                             // fast renderer
        0x1c0f | KOPT_ACC_TIMING | KOPT_ACC_SPRITES | KOPT_6BUTTON, // per-line frame always
        KOPT_STEREO,                                             // no FM, PSG or Z80
    };
    return sets[index % 4];
}

// A file for this process's inputs, ending in the extension.
inline std::string input_path(const char *extension)
{
    return std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/morvalune-fuzz-" +
           std::to_string(getpid()) + "." + extension;
}

inline bool write_input(const std::string &path, const u8 *data, size_t size)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    return true;
}

// A program that sets up no hardware and waits in a loop.
inline std::vector<u8> builtin_image()
{
    std::vector<u8> image(0x10000, 0);
    const u8 vectors[8] = {0x00, 0xff, 0xfe, 0x00, 0x00, 0x00, 0x02, 0x00}; // SSP, PC 0x200
    std::memcpy(image.data(), vectors, sizeof vectors);
    const u8 loop[6] = {0x4e, 0xf9, 0x00, 0x00, 0x02, 0x00};                  // jmp 0x200
    std::memcpy(image.data() + 0x200, loop, sizeof loop);
    return image;
}

// The cartridge loaded and inserted; exits when the named image cannot be
// used.
inline void insert_fuzz_cartridge(void)
{
    const char *rom_path = std::getenv("MORVALUNE_FUZZ_ROM");
    if (rom_path && *rom_path) {
        kesu_file *f = KesuFileOpen(rom_path);
        if (!f || KesuCartLoad(f, &cart_rom, &cart_size)) {
            std::fprintf(stderr, "fuzz: cannot load %s\n", rom_path);
            std::exit(1);
        }
        KesuFileClose(f);
    } else {
        const std::vector<u8> image = builtin_image();
        cart_size = u32(image.size());
        cart_rom = static_cast<u8 *>(std::calloc(mem_rom_buffer_size(cart_size), 1));
        for (u32 a = 0; a < cart_size; a += 2) mem_store16(cart_rom + a, u32(image[a] << 8 | image[a + 1]));
    }
    pristine_image.assign(cart_rom, cart_rom + cart_size);
    KesuCartInsert(cart_rom, cart_size);
}

// KesuInit and the cartridge.
inline void start_machine(void)
{
    KesuInit();
    KesuOptions = options_for(0);
    KesuSoundRate = 22050;
    KesuSoundOut = sound_out;
    insert_fuzz_cartridge();
}

// Puts back the image as loaded (patches write into it) and inserts it again.
inline void reinsert_cartridge(void)
{
    std::memcpy(cart_rom, pristine_image.data(), cart_size);
    KesuCartInsert(cart_rom, cart_size);
}

// Savestate area hooks over a memory buffer; writes fail.
struct memory_area {
    const u8 *data;
    size_t size, pos;
};

inline size_t area_read(void *buf, size_t size, size_t count, void *file)
{
    memory_area *m = static_cast<memory_area *>(file);
    const size_t want = size * count, left = m->size - m->pos, n = want < left ? want : left;
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return size ? n / size : 0;
}
inline size_t area_write(const void *, size_t, size_t, void *) { return 0; }
inline int area_eof(void *file)
{
    const memory_area *m = static_cast<memory_area *>(file);
    return m->pos >= m->size;
}
inline int area_seek(void *file, long offset, int whence)
{
    memory_area *m = static_cast<memory_area *>(file);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? long(m->pos) : long(m->size);
    if (offset < -base || base + offset > long(m->size)) return -1;
    m->pos = size_t(base + offset);
    return 0;
}
inline int area_close(void *) { return 0; }

// The savestate write hook over a stdio file, for the seed writers.
inline size_t file_write(const void *buf, size_t size, size_t count, void *file)
{
    return std::fwrite(buf, size, count, static_cast<FILE *>(file));
}

inline void install_memory_area(void)
{
    areaRead = area_read;
    areaWrite = area_write;
    areaEof = area_eof;
    areaSeek = area_seek;
    areaClose = area_close;
}

} // namespace fuzz
