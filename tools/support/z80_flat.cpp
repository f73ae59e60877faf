/*
 * Emits the one instantiation of the engine that the header's extern template refers to.
 */
#include "tools/support/z80_flat.h"

template struct z80cpu_engine<z80cpu_flat_memory>;
