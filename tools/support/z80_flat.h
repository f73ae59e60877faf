#pragma once
// The Z80 engine over a flat 64 KB memory, for the harnesses and tests. It
// is compiled once, in z80_flat.cpp (library morvalune_z80_flat): the
// engine's tables make every instantiation costly to build.

#include "core/z80/z80_run.h"

extern template struct z80cpu_engine<z80cpu_flat_memory>;
