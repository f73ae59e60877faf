// Fuzz target: a savestate file loaded through the area hooks from memory,
// then two frames run from the state it gave; a refused file must leave the
// machine as it was. Byte 16 of the file (unused by the header check)
// chooses the machine's options, so that the state's layout can match any
// of them; each input starts from the machine just after the cartridge's
// insertion under those options.
#include "tests/fuzz/machine_fuzz.h"
#include "tests/fuzz/snapshot.h"

namespace {
fuzz::snapshot inserted[4]; // by fuzz::options_for's index
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_machine();
    fuzz::install_memory_area();
    for (unsigned i = 0; i < 4; i++) {
        KesuOptions = fuzz::options_for(i);
        fuzz::reinsert_cartridge();
        inserted[i] = fuzz::take_snapshot_keeping_memory();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    const fuzz::snapshot &machine = inserted[(size > 16 ? data[16] : 0) % 4];
    fuzz::run_from(machine, data, size, [&] {
        fuzz::memory_area file{data, size, 0};
        if (KesuStateSaveLoad(6, &file) == 0) {
            KesuRunFrame();
            KesuRunFrame();
        } else {
            fuzz::require_unchanged(machine, "a refused state");
        }
    });
    return 0;
}
