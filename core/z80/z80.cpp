// The Z80 interpreter's context operations, shared tables, and the machine's
// instantiation of the executor.

#include "core/z80/z80.h"

#include <bit>
#include <cstring>

#include "core/kesu.h"
#include "core/z80/z80_run.h"

// Ties the templated Z80 executor to the machine's memory and keeps the context operations and
// flag tables that go with it. z80cpu_init has to come first: it fills the tables shared by all
// contexts and gives every fetch page a host address, and both are needed by z80cpu_exec.
// Registers, callbacks and the page map live in the context. The PC is held there as a host
// pointer, so changes to it go through z80cpu_jump.
u8 z80cpu_ff_page[4096];
u8 z80cpu_flags_sz[256];
u8 z80cpu_flags_szp[256];
u8 z80cpu_flags_bit[256];
u8 z80cpu_flags_inc[256];
u8 z80cpu_flags_dec[256];
u8 z80cpu_flags_add[65536];
u8 z80cpu_flags_adc[65536];
u8 z80cpu_flags_sub[65536];
u8 z80cpu_flags_sbc[65536];

// The machine's data-memory path: Z80 RAM (mirrored at 0x2000) inline below
// 0x4000, the machine core's handlers above.
struct z80cpu_machine_memory {
    static u8 read(u16 a)
    {
        if (a < 0x4000) return Kesu.zram[a & 0x1FFF];
        return u8(z80_mem_read(a));
    }
    static void write(u16 a, u8 v)
    {
        if (a < 0x4000) Kesu.zram[a & 0x1FFF] = v;
        else z80_mem_write(a, v);
    }
};

using z80cpu_machine = z80cpu_engine<z80cpu_machine_memory>;

int z80cpu_exec(z80cpu_context *ctx, int cycles) { return z80cpu_machine::exec(ctx, cycles); }

// With interrupts enabled, the entry happens inside this call: the PC is pushed through the
// machine's memory and the cost waits in extra_cycles. The pushed PC comes from the context, which
// a run in progress updates only when it ends or takes an interrupt.
void z80cpu_set_irq(z80cpu_context *ctx, int line, int state)
{
    z80cpu_machine::set_irq(ctx, line, state);
}

static void build_tables(void)
{
    std::memset(z80cpu_ff_page, 0xFF, sizeof z80cpu_ff_page);
    for (int v = 0; v < 256; v++) {
        u8 sz = u8((v & 0xA8) | (v == 0 ? Z80_ZF : 0));
        z80cpu_flags_sz[v] = sz;
        // Zero has no set bits, so it counts as even and gets Z and P/V together.
        z80cpu_flags_szp[v] = u8(sz | (std::popcount(unsigned(v)) % 2 == 0 ? Z80_PF : 0));
        z80cpu_flags_bit[v] = u8((v & 0xA8) | (v == 0 ? Z80_ZF | Z80_PF : 0));
        // The result alone tells the story: a low nibble of 0 means a carry out of bit 3, and 0x80
        // can only come from 0x7F, the signed overflow. C is left out because inc8 keeps the old
        // one.
        z80cpu_flags_inc[v] = u8(sz | ((v & 0x0F) == 0 ? Z80_HF : 0) | (v == 0x80 ? Z80_PF : 0));
        z80cpu_flags_dec[v] =
            u8(sz | Z80_NF | ((v & 0x0F) == 0x0F ? Z80_HF : 0) | (v == 0x7F ? Z80_PF : 0));
    }
    for (int old = 0; old < 256; old++) {
        for (int res = 0; res < 256; res++) {
            // The operand is not part of the index, since old and res determine it modulo 256.
            int i = old << 8 | res;
            u8 sz = z80cpu_flags_sz[res];
            int lo_old = old & 0x0F, lo_res = res & 0x0F;
            // Overflow: the operands agree in sign (add) or differ (sub) and
            // the result's sign differs from the old A's.
            auto add_overflow = [&](int x) { return (old ^ x ^ 0x80) & (old ^ res) & 0x80; };
            auto sub_overflow = [&](int x) { return (old ^ x) & (old ^ res) & 0x80; };

            // A sum that wrapped is smaller than the old value, in the byte for C and in the low
            // nibble for H. Example: 0x7F + 0x01 = 0x80 gives S, H and P/V, 0x94.
            z80cpu_flags_add[i] = u8(sz | (lo_res < lo_old ? Z80_HF : 0) | (res < old ? Z80_CF : 0) |
                                     (add_overflow((res - old) & 0xFF) ? Z80_PF : 0));
            // With a carry in, an equal result also means a wrap: only operand 0xFF gives res ==
            // old, hence <= here.
            z80cpu_flags_adc[i] = u8(sz | (lo_res <= lo_old ? Z80_HF : 0) | (res <= old ? Z80_CF : 0) |
                                     (add_overflow((res - old - 1) & 0xFF) ? Z80_PF : 0));
            z80cpu_flags_sub[i] = u8(sz | Z80_NF | (lo_res > lo_old ? Z80_HF : 0) |
                                     (res > old ? Z80_CF : 0) |
                                     (sub_overflow((old - res) & 0xFF) ? Z80_PF : 0));
            // Equality counts as a borrow, because operand 0xFF plus the borrow takes away 256.
            z80cpu_flags_sbc[i] = u8(sz | Z80_NF | (lo_res >= lo_old ? Z80_HF : 0) |
                                     (res >= old ? Z80_CF : 0) |
                                     (sub_overflow((old - res - 1) & 0xFF) ? Z80_PF : 0));
        }
    }
}

// The pages must be mapped before the final jump, which resolves the fetch pointer through page 0.
void z80cpu_init(z80cpu_context *ctx)
{
    *ctx = z80cpu_context{};
    build_tables();
    // Each page on its own onto the 4 KB 0xFF page.
    for (u32 p = 0; p < 16; p++) z80cpu_map_fetch(ctx, p << 12, p << 12, z80cpu_ff_page);
    ctx->irq_ack_cb = z80cpu_default_irq_ack;
    ctx->ix = ctx->iy = 0xFFFF;
    ctx->af = Z80_ZF;
    z80cpu_jump(*ctx, 0);
}

// The page map and callbacks survive, while a pending interrupt request and uncharged entry cycles
// are dropped.
void z80cpu_reset(z80cpu_context *ctx)
{
    z80cpu_context &c = *ctx;
    c.extra_cycles = 0;
    c.bc = c.de = c.hl = c.af = c.ix = c.iy = c.sp = 0;
    c.unused14[0] = c.unused14[1] = 0;
    c.bc2 = c.de2 = c.hl2 = c.af2 = 0;
    c.r_reg = c.r7 = c.iff1 = c.iff2 = c.i_reg = c.im = c.halt = c.unused35 = 0;
    c.irq_vector = c.irq_state = c.icount = 0;
    z80cpu_set_reg(ctx, Z80_REG_PC, 0);
}

// Both ends are inclusive, so an end of 0x4000 also maps page 4. Example: start 0x2000 stores base
// - 0x2000, and address 0x2005 then reads base[5]. The current fetch pointer keeps its old page
// until the next jump, page crossing or start of a run.
void z80cpu_map_fetch(z80cpu_context *ctx, u32 start, u32 end, const u8 *base)
{
    uintptr_t entry = reinterpret_cast<uintptr_t>(base) - (start & ~0xFFFu);
    for (u32 p = start >> 12; p <= (end >> 12) && p < 16; p++) ctx->fetch_page[p] = entry;
}

u32 z80cpu_get_reg(const z80cpu_context *ctx, int id)
{
    const z80cpu_context &c = *ctx;
    switch (id) {
    case Z80_REG_PC: return z80cpu_pc(c);
    case Z80_REG_SP: return c.sp;
    case Z80_REG_AF: return c.af;
    case Z80_REG_BC: return c.bc;
    case Z80_REG_DE: return c.de;
    case Z80_REG_HL: return c.hl;
    case Z80_REG_IX: return c.ix;
    case Z80_REG_IY: return c.iy;
    case Z80_REG_AF2: return c.af2;
    case Z80_REG_BC2: return c.bc2;
    case Z80_REG_DE2: return c.de2;
    case Z80_REG_HL2: return c.hl2;
    // Bit 7 is kept apart because the count in r_reg is masked to seven bits after each run.
    case Z80_REG_R: return (c.r_reg & 0x7Fu) | c.r7;
    case Z80_REG_I: return c.i_reg;
    case Z80_REG_IM: return c.im;
    case Z80_REG_IFF1: return c.iff1;
    case Z80_REG_IFF2: return c.iff2;
    case Z80_REG_HALT: return c.halt;
    case Z80_REG_IRQ: return u32(c.irq_state);
    default: return 0;
    }
}

void z80cpu_set_reg(z80cpu_context *ctx, int id, u32 value)
{
    z80cpu_context &c = *ctx;
    u16 w = u16(value);
    u8 b = u8(value);
    switch (id) {
    case Z80_REG_PC: z80cpu_jump(c, value); break;
    case Z80_REG_SP: c.sp = w; break;
    case Z80_REG_AF: c.af = w; break;
    case Z80_REG_BC: c.bc = w; break;
    case Z80_REG_DE: c.de = w; break;
    case Z80_REG_HL: c.hl = w; break;
    case Z80_REG_IX: c.ix = w; break;
    case Z80_REG_IY: c.iy = w; break;
    case Z80_REG_AF2: c.af2 = w; break;
    case Z80_REG_BC2: c.bc2 = w; break;
    case Z80_REG_DE2: c.de2 = w; break;
    case Z80_REG_HL2: c.hl2 = w; break;
    case Z80_REG_R:
        c.r_reg = b & 0x7F;
        c.r7 = b & 0x80;
        break;
    case Z80_REG_I: c.i_reg = b; break;
    case Z80_REG_IM: c.im = b; break;
    case Z80_REG_IFF1: c.iff1 = b; break;
    // Stored unconverted, so pass 0 or Z80_IFF_ON: LD A,I ORs this value into F, where a 1 would
    // set carry.
    case Z80_REG_IFF2: c.iff2 = b; break;
    case Z80_REG_HALT: c.halt = b; break;
    // Only stores the state; unlike z80cpu_set_irq it never enters the interrupt itself.
    case Z80_REG_IRQ: c.irq_state = s32(value); break;
    default: break;
    }
}

void z80cpu_set_read_cb(z80cpu_context *ctx, z80cpu_read_fn fn) { ctx->read_cb = fn; }
void z80cpu_set_write_cb(z80cpu_context *ctx, z80cpu_write_fn fn) { ctx->write_cb = fn; }
// With a null handler, port reads give 0xFF.
void z80cpu_set_port_in_cb(z80cpu_context *ctx, z80cpu_port_in_fn fn) { ctx->port_in_cb = fn; }
void z80cpu_set_port_out_cb(z80cpu_context *ctx, z80cpu_port_out_fn fn) { ctx->port_out_cb = fn; }
void z80cpu_set_irq_ack_cb(z80cpu_context *ctx, z80cpu_irq_ack_fn fn) { ctx->irq_ack_cb = fn; }

int z80cpu_default_irq_ack(int) { return 0xFF; }
