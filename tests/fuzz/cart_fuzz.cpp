// Fuzz target: a cartridge image loaded through the file layer and inserted,
// then byte and word accesses about the save-memory window it declared. One
// input in eight is loaded in Sega CD mode (as a BIOS image). Each input
// starts from the machine started with the fuzz cartridge, taken out again
// (what the machine builds once at its first insertion is built).
#include <zlib.h>

#include <cstdlib>

#include "core/sram.h"
#include "tests/fuzz/machine_fuzz.h"
#include "tests/fuzz/snapshot.h"

namespace {

void ignore_progress(int) {}
fuzz::snapshot started;

// Takes the cartridge out, with the save memory it brought.
void take_out(void)
{
    Kesu.rom = nullptr;
    Kesu.rom_size = 0;
    sram_remove();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_machine();
    take_out();
    started = fuzz::take_snapshot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    static const std::string path = fuzz::input_path("bin");
    if (!fuzz::write_input(path, data, size)) return 0;
    fuzz::run_from(started, data, size, [&] {
        u32 h = u32(crc32(0, data, uInt(size)));
        KesuHwFlags = (h & 7) == 0 ? KHW_MCD : 0;
        KesuCartLoadProgress = (h & 8) ? ignore_progress : nullptr;

        kesu_file *f = KesuFileOpen(path.c_str());
        if (!f) return;
        u8 *rom = nullptr;
        u32 rom_size = 0;
        const int failed = KesuCartLoad(f, &rom, &rom_size);
        KesuFileClose(f);
        if (failed) return;

        // The Sega CD's own memory map is not part of this target.
        if (!(KesuHwFlags & KHW_MCD)) {
            KesuCartInsert(rom, rom_size);
            cpu_cycles_aim = 0;
            const u32 start = KesuSram.start, span = KesuSram.end >= start ? KesuSram.end - start + 1 : 1;
            for (int i = 0; i < 64; i++) {
                h = h * 1103515245u + 12345u;
                const u32 a = start + (h >> 4) % (span + 16) - 8;
                cpu_cycles_aim += 8; // let the EEPROM see its lines change over time
                switch (h & 3) {
                case 0: mem_write8(a, h >> 24); break;
                case 1: mem_write16(a & ~1u, h >> 16); break;
                case 2: mem_read8(a); break;
                default: mem_read16(a & ~1u); break;
                }
            }
            take_out();
        }
        std::free(rom);
    });
    return 0;
}
