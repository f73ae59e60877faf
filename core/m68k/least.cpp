// Least form of the 68000 interpreter, standing in until it lands.

#include "core/m68k/m68k.h"

// Holds the interpreter's globals with inert entry points: a run executes nothing yet reports its
// whole cycle budget as used, reset leaves the context untouched, and no interrupt is reported
// pending.
m68k_context m68k_main;
m68k_context *m68k_current = &m68k_main;
u32 m68k_opcode;
uintptr_t m68k_pc_host;
uintptr_t m68k_pc_base;
s32 m68k_cycles_deferred;
u32 m68k_flag_c, m68k_flag_v, m68k_flag_notz, m68k_flag_n, m68k_flag_x;
u32 m68k_flag_t, m68k_flag_s, m68k_flag_i;
m68k_handler m68k_jump_table[65536];
int m68k_table_built;

int m68k_run(int cycles, int) { return cycles; }
int m68k_reset(void) { return 0; }
void m68k_init(void) {}
int m68k_pending_irq(void) { return 0; }
u32 m68k_get_pc(const m68k_context *ctx) { return ctx->pc; }
