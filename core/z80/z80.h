#pragma once
// The Z80 interpreter.

#include "core/types.h"

constexpr int Z80_NMI_LINE = 127;
constexpr int Z80_IRQ_CLEAR = 0;
constexpr int Z80_IRQ_ASSERT = 1; // the request stays set after it is taken
constexpr int Z80_IRQ_HOLD = 2;   // the request is cleared when it is taken

struct z80cpu_context;

// Runs for `cycles` T-states; returns the T-states used (at least the
// request; a halted CPU returns the request).
int z80cpu_exec(z80cpu_context *ctx, int cycles);
void z80cpu_set_irq(z80cpu_context *ctx, int line, int state);
