#pragma once
// The machine's Z80: the one interpreter context and the glue that maps its
// memory and ports and packs its state record.

#include <cstddef>

#include "core/z80/z80.h"

extern z80cpu_context z80_cpu;

// The Z80's 96-byte savestate record, little-endian, no padding.
constexpr u32 Z80_STATE_TAG = 0x7651;
struct z80_state_record {
    u8 tag[4];
    u8 pc[4];
    u8 bc[2], de[2], hl[2], af[2], ix[2], iy[2], sp[2];
    u8 unused14[2];
    u8 pc_ptr[4];      // a host pointer in the original layout: written as 0, never read
    u8 bc2[2], de2[2], hl2[2], af2[2];
    u8 r_reg, r7, iff1, iff2, i_reg, im, halt, unused35;
    u8 irq_vector[4];
    u8 irq_state[4];
    u8 icount[4];
    u8 extra_cycles[4];
    u8 reserved[36];   // zero
};
static_assert(sizeof(z80_state_record) == 96);
static_assert(offsetof(z80_state_record, pc) == 4);
static_assert(offsetof(z80_state_record, bc) == 8);
static_assert(offsetof(z80_state_record, af) == 14);
static_assert(offsetof(z80_state_record, sp) == 20);
static_assert(offsetof(z80_state_record, unused14) == 22);
static_assert(offsetof(z80_state_record, pc_ptr) == 24);
static_assert(offsetof(z80_state_record, bc2) == 28);
static_assert(offsetof(z80_state_record, af2) == 34);
static_assert(offsetof(z80_state_record, r_reg) == 36);
static_assert(offsetof(z80_state_record, iff1) == 38);
static_assert(offsetof(z80_state_record, im) == 41);
static_assert(offsetof(z80_state_record, halt) == 42);
static_assert(offsetof(z80_state_record, irq_vector) == 44);
static_assert(offsetof(z80_state_record, irq_state) == 48);
static_assert(offsetof(z80_state_record, icount) == 52);
static_assert(offsetof(z80_state_record, extra_cycles) == 56);
static_assert(offsetof(z80_state_record, reserved) == 60);

// A loaded record's pending interrupt-entry T-states are kept within this
// bound (a genuine record holds a few entries' worth at most).
constexpr s32 Z80_EXTRA_CYCLES_MAX = 1024;

void z80_init(void);
void z80_reset(void);
void z80_exit(void);
u8 z80_port_in(u16 port);
void z80_port_out(u16 port, u8 value);
void z80_debug_text(char *out);
void z80_pack(void *rec);         // fills bytes 0-59 of a 96-byte record
void z80_unpack(const void *rec);
