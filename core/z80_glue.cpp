// The machine's Z80: Z80 RAM for fetching, the machine core's memory
// handlers, the (unconnected) I/O ports and the savestate record.

#include "core/z80_glue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/kesu.h"

z80cpu_context z80_cpu;

void z80_init(void)
{
    z80cpu_init(&z80_cpu);
    // 8 KB of Z80 RAM, mirrored once; everything else fetches 0xFF.
    z80cpu_map_fetch(&z80_cpu, 0x0000, 0x1FFF, Kesu.zram);
    z80cpu_map_fetch(&z80_cpu, 0x2000, 0x3FFF, Kesu.zram);
    z80cpu_set_read_cb(&z80_cpu, z80_mem_read);
    z80cpu_set_write_cb(&z80_cpu, z80_mem_write);
    z80cpu_set_port_in_cb(&z80_cpu, z80_port_in);
    z80cpu_set_port_out_cb(&z80_cpu, z80_port_out);
}

void z80_reset(void)
{
    z80cpu_reset(&z80_cpu);
    z80cpu_set_reg(&z80_cpu, Z80_REG_IX, 0xFFFF);
    z80cpu_set_reg(&z80_cpu, Z80_REG_IY, 0xFFFF);
    z80cpu_set_reg(&z80_cpu, Z80_REG_SP, 0x2000);
    Kesu.m.z80_fake_count = 0;
}

void z80_exit(void) {}

// Nothing of the machine answers on the Z80's I/O ports.
u8 z80_port_in(u16) { return 0xFF; }
void z80_port_out(u16, u8) {}

void z80_debug_text(char *out)
{
    std::sprintf(out, "Z80 state: PC: %04x SP: %04x\n", unsigned(z80cpu_get_reg(&z80_cpu, Z80_REG_PC)),
                 unsigned(z80cpu_get_reg(&z80_cpu, Z80_REG_SP)));
}

void z80_pack(void *rec)
{
    const z80cpu_context &c = z80_cpu;
    z80_state_record &r = *static_cast<z80_state_record *>(rec);
    le_put32(r.tag, Z80_STATE_TAG);
    le_put32(r.pc, z80cpu_get_reg(&c, Z80_REG_PC));
    le_put16(r.bc, c.bc);
    le_put16(r.de, c.de);
    le_put16(r.hl, c.hl);
    le_put16(r.af, c.af);
    le_put16(r.ix, c.ix);
    le_put16(r.iy, c.iy);
    le_put16(r.sp, c.sp);
    std::memcpy(r.unused14, c.unused14, 2);
    le_put32(r.pc_ptr, 0);  // a host address means nothing in a file
    le_put16(r.bc2, c.bc2);
    le_put16(r.de2, c.de2);
    le_put16(r.hl2, c.hl2);
    le_put16(r.af2, c.af2);
    r.r_reg = c.r_reg;
    r.r7 = c.r7;
    r.iff1 = c.iff1;
    r.iff2 = c.iff2;
    r.i_reg = c.i_reg;
    r.im = c.im;
    r.halt = c.halt;
    r.unused35 = c.unused35;
    le_put32(r.irq_vector, u32(c.irq_vector));
    le_put32(r.irq_state, u32(c.irq_state));
    le_put32(r.icount, u32(c.icount));
    le_put32(r.extra_cycles, u32(c.extra_cycles));
}

void z80_unpack(const void *rec)
{
    const z80_state_record &r = *static_cast<const z80_state_record *>(rec);
    if (le_get32(r.tag) != Z80_STATE_TAG) {
        // No usable record: a reset Z80 with its interrupt pending, taken
        // once the program enables interrupts.
        z80_reset();
        z80cpu_set_irq(&z80_cpu, 0, Z80_IRQ_HOLD);
        return;
    }
    z80cpu_context &c = z80_cpu;
    c.bc = le_get16(r.bc);
    c.de = le_get16(r.de);
    c.hl = le_get16(r.hl);
    c.af = le_get16(r.af);
    c.ix = le_get16(r.ix);
    c.iy = le_get16(r.iy);
    c.sp = le_get16(r.sp);
    std::memcpy(c.unused14, r.unused14, 2);
    c.bc2 = le_get16(r.bc2);
    c.de2 = le_get16(r.de2);
    c.hl2 = le_get16(r.hl2);
    c.af2 = le_get16(r.af2);
    c.r_reg = r.r_reg;
    c.r7 = r.r7;
    c.iff1 = r.iff1;
    c.iff2 = r.iff2;
    c.i_reg = r.i_reg;
    c.im = r.im;
    c.halt = r.halt;
    c.unused35 = r.unused35;
    c.irq_vector = s32(le_get32(r.irq_vector));
    c.irq_state = s32(le_get32(r.irq_state));
    c.icount = s32(le_get32(r.icount));
    // A damaged file must not make the next run's budget overflow.
    c.extra_cycles = std::clamp(s32(le_get32(r.extra_cycles)), s32(0), Z80_EXTRA_CYCLES_MAX);
    z80cpu_set_reg(&c, Z80_REG_PC, le_get32(r.pc));
}
