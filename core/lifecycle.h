#pragma once
// The main 68000's context set-up and reset (KesuInit and KesuReset, in
// core/kesu.h, call them).

int cpu_init_main(void);
// 1 when nothing is inserted (Kesu.rom NULL), else 0 after the reset.
int cpu_reset_main(void);
