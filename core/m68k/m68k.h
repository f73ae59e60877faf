#pragma once
// The 68000 interpreter's public face: the CPU context record, its two
// instances, the run-time globals a running context lives in, and the calls
// that run, reset and query a context.
//
// One interpreter serves both 68000s of the machine (the console's main CPU
// and, in Sega CD mode, the sub CPU). It always works on the context that
// m68k_current designates.

#include <cstddef>

#include "core/types.h"

// Execution-state bits of m68k_context::exec_flags.
constexpr u16 M68K_FLAG_RUNNING = 0x01;       // m68k_run is executing this context
constexpr u16 M68K_FLAG_ADDRESS_ERROR = 0x02; // an address error was taken
constexpr u16 M68K_FLAG_TRACE_STEP = 0x08;    // one traced instruction is armed
constexpr u16 M68K_FLAG_TRACE_TAKEN = 0x10;   // the trace exception was taken
constexpr u16 M68K_FLAG_STOPPED = 0x80;       // stopped until an interrupt wakes it

// Modes of m68k_run.
constexpr int M68K_RUN_SINGLE = 0;     // run m68k_current for a number of cycles
constexpr int M68K_RUN_INTERLEAVE = 1; // run main and sub CPU in slices (Sega CD)

typedef u32 (*m68k_read_fn)(u32 address);
typedef void (*m68k_write_fn)(u32 address, u32 value);

struct m68k_context {
    // Data accesses. Reads return the value in the low 8, 16 or 32 bits;
    // writes use the low bits of the value. Addresses arrive unmasked.
    m68k_read_fn read_byte;
    m68k_read_fn read_word;
    m68k_read_fn read_long;
    m68k_write_fn write_byte;
    m68k_write_fn write_word;
    m68k_write_fn write_long;
    void (*reset_callback)(void);       // RESET instruction; may be null
    int (*irq_ack_callback)(int level); // interrupt accepted; may be null

    // D0-D7 then A0-A7, areg directly after dreg: the sixteen registers
    // form one file, register k (0-15, as the index field of an extension
    // word names it) is m68k_reg(context, k). A7 is the active stack pointer.
    u32 dreg[8];
    u32 areg[8];
    u32 other_sp;  // the inactive stack pointer (USP in supervisor mode, SSP in user mode)
    u32 pc;        // authoritative between runs only
    u8 irq_level;  // interrupt level the machine presents, 0 = none
    u16 sr;        // authoritative between runs only
    u16 exec_flags;
    s32 cycles_left;

    // Instruction-fetch map: the host address of the instruction word at
    // 68000 address a is fetch_bank[(a >> 16) & 0xff] + (a & 0xffffff).
    // Entries are host addresses that may lie outside any object, so they
    // are kept as integers.
    uintptr_t fetch_bank[256];
};

static_assert(offsetof(m68k_context, areg) == offsetof(m68k_context, dreg) + 8 * sizeof(u32));

// Register k (0-15) of the file: D0-D7 for 0-7, A0-A7 for 8-15, the array
// chosen by table, without a branch.
inline constexpr u32 (m68k_context::*m68k_reg_file[2])[8] = {&m68k_context::dreg, &m68k_context::areg};
inline u32 &m68k_reg(m68k_context &c, u32 k) { return (c.*m68k_reg_file[k >> 3])[k & 7]; }
inline u32 m68k_reg(const m68k_context &c, u32 k) { return (c.*m68k_reg_file[k >> 3])[k & 7]; }

extern m68k_context m68k_main;
extern m68k_context m68k_sub;
extern m68k_context *m68k_current;

// Run-time globals of the running context.
extern u32 m68k_opcode;          // the opword being executed, zero-extended
extern uintptr_t m68k_pc_host;   // host address of the next instruction word
extern uintptr_t m68k_pc_base;   // the 68000 PC is (u32)(m68k_pc_host - m68k_pc_base)
extern s32 m68k_cycles_deferred; // cycles set aside to stop after this instruction

// Live condition flags, unnormalised (see the flag encodings).
extern u32 m68k_flag_c;    // carry: bit 8
extern u32 m68k_flag_v;    // overflow: bit 7
extern u32 m68k_flag_notz; // zero when Z is set
extern u32 m68k_flag_n;    // negative: bit 7
extern u32 m68k_flag_x;    // extend: bit 8
extern u32 m68k_flag_t;    // trace bit in place (0 or 0x8000)
extern u32 m68k_flag_s;    // supervisor bit in place (0 or 0x2000)
extern u32 m68k_flag_i;    // interrupt mask 0-7

typedef void (*m68k_handler)(void);
extern m68k_handler m68k_jump_table[65536];
extern int m68k_table_built;

// Runs the current context (mode 0) or both Sega CD CPUs (mode 1).
int m68k_run(int cycles, int mode);
// Resets the current context from the reset vectors; 1 while it is running.
int m68k_reset(void);
// Builds the opcode table once.
void m68k_init(void);
// The current context's interrupt level when it is above the live mask, else 0.
int m68k_pending_irq(void);
// The PC of a context, live while it runs.
u32 m68k_get_pc(const m68k_context *ctx);
