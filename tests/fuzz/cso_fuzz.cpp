// Fuzz target: a CSO image opened and read through the file layer.
#include "tests/fuzz/file_layer_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    fuzz::run_file_layer(data, size, "cso");
    return 0;
}
