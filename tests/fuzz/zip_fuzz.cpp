// Fuzz target: a ZIP archive opened and read through the file layer.
#include "tests/fuzz/file_layer_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    fuzz::run_file_layer(data, size, "zip");
    return 0;
}
