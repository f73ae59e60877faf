// Least form of the core's cartridge loading and insertion, standing in
// until they land: a plain image is read whole into host word order and
// put into the memory map, then the machine is hard-reset. No interleaved
// images, no save-memory detection.

#include <cstdlib>

#include "core/file.h"
#include "core/kesu.h"
#include "core/memory.h"

int KesuCartLoad(kesu_file *f, u8 **rom, u32 *size)
{
    constexpr u32 CHUNK = 0x40000;
    if (!f || !rom || !size || f->size == 0 || f->size > 0x1000000) return 1;
    const u32 bytes = f->size;
    u8 *buf = static_cast<u8 *>(std::calloc(1, mem_rom_buffer_size(bytes)));
    if (!buf) return 1;
    for (u32 done = 0; done < bytes;) {
        const u32 n = bytes - done < CHUNK ? bytes - done : CHUNK;
        if (KesuFileRead(buf + done, n, f) != (int)n) {
            std::free(buf);
            return 1;
        }
        done += n;
        if (KesuCartLoadProgress) KesuCartLoadProgress((int)((u64)done * 100 / bytes));
    }
    // 68000 byte a is host byte a ^ 1.
    for (u32 a = 0; a < bytes; a += 2) {
        const u8 t = buf[a];
        buf[a] = buf[a + 1];
        buf[a + 1] = t;
    }
    *rom = buf;
    *size = bytes;
    return 0;
}

int KesuCartInsert(u8 *rom, u32 size)
{
    if (!rom || !size) return 1;
    Kesu.rom = rom;
    Kesu.rom_size = size;
    mem_setup();
    return KesuReset(1);
}
