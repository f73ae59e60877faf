#pragma once
// The Z80 interpreter: a self-contained Z80 whose whole state lives in one
// context record. The machine's instance and its wiring are in
// core/z80_glue.h; the executor itself is in core/z80/z80_run.h.

#include <cstdint>

#include "core/types.h"

constexpr int Z80_NMI_LINE = 127;  // the line number of the non-maskable interrupt
constexpr int Z80_IRQ_CLEAR = 0;
constexpr int Z80_IRQ_ASSERT = 1;  // the request stays set after it is taken
constexpr int Z80_IRQ_HOLD = 2;    // the request is cleared when it is taken

// Register ids of z80cpu_get_reg / z80cpu_set_reg.
enum {
    Z80_REG_PC = 1,
    Z80_REG_SP,
    Z80_REG_AF,
    Z80_REG_BC,
    Z80_REG_DE,
    Z80_REG_HL,
    Z80_REG_IX,
    Z80_REG_IY,
    Z80_REG_AF2,
    Z80_REG_BC2,
    Z80_REG_DE2,
    Z80_REG_HL2,
    Z80_REG_R,
    Z80_REG_I,
    Z80_REG_IM,
    Z80_REG_IFF1,
    Z80_REG_IFF2,
    Z80_REG_HALT,
    Z80_REG_IRQ,
};

// Flag bits of F.
constexpr u8 Z80_SF = 0x80;
constexpr u8 Z80_ZF = 0x40;
constexpr u8 Z80_YF = 0x20;  // undocumented bit 5
constexpr u8 Z80_HF = 0x10;
constexpr u8 Z80_XF = 0x08;  // undocumented bit 3
constexpr u8 Z80_PF = 0x04;  // parity / overflow
constexpr u8 Z80_NF = 0x02;
constexpr u8 Z80_CF = 0x01;

// Interrupt enable flip-flops hold 0 or 4, the P/V bit, so that LD A,I and
// LD A,R can OR iff2 straight into F.
constexpr u8 Z80_IFF_ON = 0x04;

typedef u32 (*z80cpu_read_fn)(u32 address);
typedef void (*z80cpu_write_fn)(u32 address, u8 value);
typedef u8 (*z80cpu_port_in_fn)(u16 port);
typedef void (*z80cpu_port_out_fn)(u16 port, u8 value);
typedef int (*z80cpu_irq_ack_fn)(int line);

// One Z80. Register pairs are 16-bit words (the high register, B D H A, in
// bits 8-15). The fields from bc through extra_cycles are the stored part
// that the savestate record carries, packed field by field by the glue.
struct z80cpu_context {
    u16 bc, de, hl, af, ix, iy, sp;
    u8 unused14[2];        // zero after reset, carried by the state record
    const u8 *pc_ptr;      // the next opcode byte in host memory
    u16 bc2, de2, hl2, af2;
    u8 r_reg;              // R bits 0-6 as of the end of the last run
    u8 r7;                 // R bit 7: 0x80 or 0, written only by LD R,A
    u8 iff1, iff2;         // 0 or Z80_IFF_ON
    u8 i_reg;
    u8 im;                 // interrupt mode 0, 1 or 2; other values act as 0
    u8 halt;               // 1 from HALT until an interrupt is taken
    u8 unused35;
    s32 irq_vector;        // line of the last request, passed to irq_ack_cb
    s32 irq_state;         // Z80_IRQ_CLEAR, Z80_IRQ_ASSERT or Z80_IRQ_HOLD
    s32 icount;            // T-states left in the current run
    s32 extra_cycles;      // interrupt-entry T-states charged to the next run

    // Not stored.
    // Host addresses are kept as integers: a page entry is the host address
    // that Z80 address 0 would have through that page, so the host address
    // of Z80 address a is fetch_page[a >> 12] + a; only addresses inside the
    // page's block are ever turned into pointers.
    uintptr_t pc_base;         // fetch_page entry pc_ptr was resolved from
    uintptr_t fetch_page[16];  // one entry per 4 KB page
    z80cpu_read_fn read_cb;    // stored, never called: data goes to the machine
    z80cpu_write_fn write_cb;  // core directly
    z80cpu_port_in_fn port_in_cb;
    z80cpu_port_out_fn port_out_cb;
    z80cpu_irq_ack_fn irq_ack_cb;  // low 8 bits: the byte on the data bus
};

// Shared read-only tables, built by z80cpu_init.
extern u8 z80cpu_ff_page[4096];        // fetch source of unmapped pages
extern u8 z80cpu_flags_sz[256];        // S, Z, bits 5 and 3 of a value
extern u8 z80cpu_flags_szp[256];       // the same plus even parity
extern u8 z80cpu_flags_bit[256];       // BIT of a masked value
extern u8 z80cpu_flags_inc[256];       // by the result of INC
extern u8 z80cpu_flags_dec[256];       // by the result of DEC
// Indexed by (old A << 8) | result.
extern u8 z80cpu_flags_add[65536];     // ADD, and ADC with carry clear
extern u8 z80cpu_flags_adc[65536];     // ADC with carry set
extern u8 z80cpu_flags_sub[65536];     // SUB, CP, NEG, and SBC with carry clear
extern u8 z80cpu_flags_sbc[65536];     // SBC with carry set

void z80cpu_init(z80cpu_context *ctx);
void z80cpu_reset(z80cpu_context *ctx);
// Maps Z80 pages start >> 12 .. end >> 12 onto the host block at base (the
// first byte of start's page is base[0]).
void z80cpu_map_fetch(z80cpu_context *ctx, u32 start, u32 end, const u8 *base);
u32 z80cpu_get_reg(const z80cpu_context *ctx, int id);
void z80cpu_set_reg(z80cpu_context *ctx, int id, u32 value);

void z80cpu_set_read_cb(z80cpu_context *ctx, z80cpu_read_fn fn);
void z80cpu_set_write_cb(z80cpu_context *ctx, z80cpu_write_fn fn);
void z80cpu_set_port_in_cb(z80cpu_context *ctx, z80cpu_port_in_fn fn);
void z80cpu_set_port_out_cb(z80cpu_context *ctx, z80cpu_port_out_fn fn);
void z80cpu_set_irq_ack_cb(z80cpu_context *ctx, z80cpu_irq_ack_fn fn);
int z80cpu_default_irq_ack(int line);  // 0xFF: RST 38h, or vector (I << 8) | 0xFF

// Runs for `cycles` T-states; returns the T-states used (at least the
// request; a halted CPU returns the request).
int z80cpu_exec(z80cpu_context *ctx, int cycles);
// Raises (state ASSERT or HOLD) or withdraws (CLEAR) the maskable request of
// `line`, or takes the NMI when line is Z80_NMI_LINE.
void z80cpu_set_irq(z80cpu_context *ctx, int line, int state);
