// Least form of the Z80 and its glue, standing in until they land.

#include <cstdio>
#include <cstring>

#include "core/kesu.h"
#include "core/z80_glue.h"

struct z80cpu_context {
    u16 pc, sp;
};

z80cpu_context z80_cpu;

int z80cpu_exec(z80cpu_context *, int cycles) { return cycles; }
void z80cpu_set_irq(z80cpu_context *, int, int) {}

void z80_init(void) { z80_cpu = {}; }
void z80_reset(void)
{
    z80_cpu = {};
    z80_cpu.sp = 0x2000;
    Kesu.m.z80_fake_count = 0;
}
void z80_exit(void) {}
void z80_debug_text(char *out)
{
    std::sprintf(out, "Z80 state: PC: %04x SP: %04x\n", z80_cpu.pc, z80_cpu.sp);
}
void z80_pack(void *rec) { std::memset(rec, 0, 60); }
void z80_unpack(const void *) { z80_reset(); }
