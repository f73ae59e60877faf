// Fuzz target: a Sega CD savestate loaded through the area hooks from memory
// into a running Sega CD machine, then a frame run from the state it gave;
// a refused file must leave the machine as it was. Then the file is read
// again for the slot menu's preview. Each input starts from the machine one
// frame after its insertion.
#include "tests/fuzz/cd_machine_fuzz.h"
#include "tests/fuzz/snapshot.h"

namespace {
fuzz::snapshot running;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::cd_start_machine();
    fuzz::install_memory_area();
    KesuRunFrame();
    running = fuzz::take_snapshot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    fuzz::run_from(running, data, size, [&] {
        fuzz::memory_area file{data, size, 0};
        if (KesuCdLoadState(&file) == 0) KesuRunFrame();
        else fuzz::require_unchanged(running, "a refused state");
        file.pos = 0;
        KesuCdLoadStateGfx(&file);
    });
    return 0;
}
