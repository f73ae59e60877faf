// Fuzz target: a savestate file loaded through the area hooks from memory,
// then two frames run from the state it gave. Byte 16 of the file (unused by
// the header check) chooses the machine's options, so that the state's
// layout can match any of them.
#include "tests/fuzz/machine_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_machine();
    fuzz::install_memory_area();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    KesuOptions = fuzz::options_for(size > 16 ? data[16] : 0);
    fuzz::reinsert_cartridge();
    fuzz::memory_area file{data, size, 0};
    if (KesuStateSaveLoad(6, &file) == 0) {
        KesuRunFrame();
        KesuRunFrame();
    }
    return 0;
}
