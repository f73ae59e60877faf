// Fuzz target: a Sega CD savestate loaded through the area hooks from
// memory into a running Sega CD machine, then two frames run from the state
// it gave. A refused file must leave the machine running as it was.
#include "tests/fuzz/cd_machine_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::cd_start_machine();
    fuzz::install_memory_area();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    fuzz::cd_reinsert();
    KesuRunFrame();
    fuzz::memory_area file{data, size, 0};
    if (KesuCdLoadState(&file) == 0) KesuRunFrame();
    KesuRunFrame();
    file.pos = 0;
    KesuCdLoadStateGfx(&file);
    return 0;
}
