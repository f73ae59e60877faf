// Fuzz target: the Sega CD machine running the test BIOS (MORVALUNE_FUZZ_BIOS,
// by default the build's tests/cd/bios/us_scd1_9210.bin) takes a sequence of
// register writes and accesses from the input: every 6-byte record is a CPU
// and size (byte 0), a 24-bit address (bytes 1-3, a gate-array register when
// byte 0 bit 7 is set) and a value (bytes 4-5, repeated for a long); a frame
// runs after every 16 records, and one at the end. The first byte chooses
// the options; each input starts from the machine 20 frames after a hard
// reset under them, both CPUs running.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cd/mcd.h"
#include "core/file.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "tests/fuzz/snapshot.h"

namespace {

constexpr u32 option_sets[] = {0x1c0f, 0x1c0f | KOPT_MCD_SYNC, 0x1c0f | KOPT_MCD_RAMCART,
                               KOPT_MCD_SYNC | KOPT_MCD_RAMCART | KOPT_FAST_RENDERER};
fuzz::snapshot running[4]; // by option set
s16 sound_out[2 * (44100 / 50 + 1)];

void access(u8 kind, u32 a, u32 v)
{
    const bool sub = kind & 1;
    if (kind & 0x80) a = sub ? 0xff8000 | (a & 0x1ff) : 0xa12000 | (a & 0x3f);
    switch ((kind >> 1) & 7) {
    case 0: sub ? s68k_write8(a, v) : mcd_write8(a, v); break;
    case 1: sub ? s68k_write16(a, v) : mcd_write16(a, v); break;
    case 2: sub ? s68k_write32(a, v) : mcd_write32(a, v); break;
    case 3: (void)(sub ? s68k_read8(a) : mcd_read8(a)); break;
    case 4: (void)(sub ? s68k_read16(a) : mcd_read16(a)); break;
    case 5: (void)(sub ? s68k_read32(a) : mcd_read32(a)); break;
    case 6: // raw record fields a savestate brings
        mcd()->s68k_regs[3] = u8(v);
        mcd()->pcm.bank = u8(v >> 8);
        mcd_wordram_remap(v & 0xff);
        break;
    default: KesuRunFrame(); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KesuInit();
    KesuSoundRate = 22050;
    KesuSoundOut = sound_out;
    const char *path = std::getenv("MORVALUNE_FUZZ_BIOS");
    if (!path || !*path) path = "build/release/tests/cd/bios/us_scd1_9210.bin";
    kesu_file *f = KesuFileOpen(path);
    u8 *record = nullptr;
    u32 size = 0;
    if (!f || KesuCartLoad(f, &record, &size) || !(KesuHwFlags & KHW_MCD)) {
        std::fprintf(stderr, "fuzz: cannot load the Sega CD BIOS %s\n", path);
        std::exit(1);
    }
    KesuFileClose(f);
    const std::vector<u8> bios(record, record + MCD_BIOS_SIZE); // register 6/7 writes change it
    for (int i = 0; i < 4; i++) {
        KesuOptions = option_sets[i];
        std::memcpy(record, bios.data(), MCD_BIOS_SIZE);
        KesuCartInsert(record, MCD_BIOS_SIZE);
        for (int frame = 0; frame < 20; frame++) KesuRunFrame();
        running[i] = fuzz::take_snapshot_keeping_memory();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    fuzz::run_from(running[size ? data[0] % 4 : 0], data, size, [&] {
        int n = 0;
        for (size_t i = 1; i + 6 <= size; i += 6) {
            const u32 a = u32(data[i + 1]) << 16 | u32(data[i + 2]) << 8 | data[i + 3];
            const u32 w = u32(data[i + 4]) << 8 | data[i + 5];
            access(data[i], a, w << 16 | w);
            if (++n % 16 == 0) KesuRunFrame();
        }
        KesuRunFrame();
    });
    return 0;
}
