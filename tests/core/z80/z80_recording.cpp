// The engine over the tests' recording memory, compiled once for all tests.

#include "tests/core/z80/z80_fixture.h"

template struct z80cpu_engine<z80_recording_memory>;
