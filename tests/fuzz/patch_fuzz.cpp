// Fuzz target: a patch file loaded, prepared and applied to the inserted
// cartridge, switched partly off and applied again; each input starts from
// the machine just after the insertion.
#include "core/patch.h"
#include "tests/fuzz/machine_fuzz.h"
#include "tests/fuzz/snapshot.h"

namespace {
fuzz::snapshot inserted;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_machine();
    inserted = fuzz::take_snapshot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    static const std::string path = fuzz::input_path("pat");
    if (!fuzz::write_input(path, data, size)) return 0;
    fuzz::run_from(inserted, data, size, [&] {
        if (KesuPatchesLoad(path.c_str()) == 0 && KesuPatches) {
            KesuPatchesPrepare();
            KesuPatchesApply();
            for (s32 i = 0; i < KesuPatchCount; i += 2) KesuPatches[i].active ^= 1;
            KesuPatchesApply();
        }
        KesuPatchesFree();
    });
    return 0;
}
