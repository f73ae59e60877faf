// The 68000 interpreter's run loop: starting and ending a run, interrupt
// acceptance, the trace step, the deferred-cycles hand-back, the two-CPU
// interleave of the Sega CD, reset and the small queries.

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/m68k/ops.h"

using namespace m68k;

m68k_context m68k_main;
m68k_context *m68k_current = &m68k_main;

u32 m68k_opcode;
uintptr_t m68k_pc_host;
uintptr_t m68k_pc_base;
s32 m68k_cycles_deferred;
u32 m68k_flag_c, m68k_flag_v, m68k_flag_notz, m68k_flag_n, m68k_flag_x;
u32 m68k_flag_t, m68k_flag_s, m68k_flag_i;

// The 16.16 window of one interleaved line (488 main cycles) and the step of
// each of its 20 slices (488 / 20 cut to an integer).
constexpr s32 INTERLEAVE_WINDOW = 488 << 16;
constexpr s32 INTERLEAVE_STEP = 0x186666;

// Makes context x live: PC into the host pointer, SR into the flag globals.
// Returns false when the PC is odd, after taking the address error: an odd PC
// (from a loaded state) is never fetched from.
static bool run_begin(m68k_context *x, int cycles) {
    x->exec_flags |= M68K_FLAG_RUNNING;
    set_pc(x->pc);
    unpack_sr(x->sr);
    x->cycles_left = cycles;
    m68k_cycles_deferred = 0;
    if (x->pc & 1) {
        m68k_address_error(x->pc);
        return false;
    }
    return true;
}

// Packs the live state back into x; returns the cycles used of cycles.
static int run_end(m68k_context *x, int cycles) {
    x->sr = pack_sr();
    x->exec_flags &= ~M68K_FLAG_RUNNING;
    x->pc = live_pc();
    return cycles - x->cycles_left;
}

// Takes the interrupt level x presents through its autovector.
static void accept_interrupt(m68k_context *x) {
    int level = x->irq_level;
    if (x->irq_ack_callback)
        x->irq_ack_callback(level);
    else
        x->irq_level = 0;
    m68k_exception(24 + level, live_pc(), m68k_exception_cycles[24 + level]);
    m68k_flag_i = level;
}

// The trace exception after the one traced instruction; that instruction's
// own cost is dropped with the cycles it left. A traced STOP does not leave
// the CPU stopped: as on the chip, the exception ends the stopped state and
// the handler runs on.
static void take_trace(m68k_context *x) {
    x->cycles_left = m68k_cycles_deferred;
    m68k_cycles_deferred = 0;
    x->exec_flags = (x->exec_flags & ~(M68K_FLAG_TRACE_STEP | M68K_FLAG_STOPPED)) | M68K_FLAG_TRACE_TAKEN;
    m68k_exception(9, live_pc(), 34);
    m68k_flag_t = 0;
}

// The hot loop: at least one instruction, then while cycles are left.
static inline void dispatch(void) {
    do {
        uintptr_t p = m68k_pc_host;
        u32 op = host16(p);
        m68k_pc_host = p + 2;
        m68k_opcode = op;
        m68k_jump_table[op]();
    } while (m68k_current->cycles_left > 0);
}

static bool can_wake(const m68k_context *x) { return x->irq_level > ((x->sr >> 8) & 7); }

// One run of m68k_current for the given cycles (mode 0, and each slice of
// the interleave).
static int run_context(int cycles) {
    m68k_context *x = m68k_current;
    m68k_flag_i = (x->sr >> 8) & 7;
    if (x->exec_flags & M68K_FLAG_STOPPED) {
        if (x->irq_level <= m68k_flag_i) return cycles;
        x->exec_flags &= ~M68K_FLAG_STOPPED;
    }
    if (!run_begin(x, cycles)) return run_end(x, cycles);

    if (!(x->exec_flags & M68K_FLAG_TRACE_STEP)) {
        if (x->irq_level > m68k_flag_i) {
            accept_interrupt(x);
            if (x->cycles_left <= 0) return run_end(x, cycles);
        } else if (m68k_flag_t) {
            x->exec_flags |= M68K_FLAG_TRACE_STEP;
            m68k_cycles_deferred = x->cycles_left;
            x->cycles_left = 0;
        }
    }

    for (;;) {
        dispatch();
        if (x->exec_flags & M68K_FLAG_TRACE_STEP) {
            take_trace(x);
            if (x->cycles_left <= 0) break;
        } else if (m68k_cycles_deferred != 0) {
            x->cycles_left = m68k_cycles_deferred;
            m68k_cycles_deferred = 0;
            if (x->irq_level > m68k_flag_i) accept_interrupt(x);
            if (m68k_flag_t || x->cycles_left <= 0) break;
        } else {
            break;
        }
    }
    return run_end(x, cycles);
}

// One slice of the interleave for x: runs it for n cycles, or, when it is
// stopped with nothing to wake it, counts the slice as done without running.
// Leaves n and cycles_left so that n - cycles_left is the time it ran.
static void interleave_slice(m68k_context *x, s32 &n, s32 &done) {
    m68k_current = x;
    if (n > 0 && (!(x->exec_flags & M68K_FLAG_STOPPED) || can_wake(x))) {
        run_context(n);
        return;
    }
    if (n > 0) done += n;
    x->cycles_left = 0;
    n = 0;
}

// Runs both Sega CD CPUs to their targets in 20 slices; the sub CPU's
// offsets are the main CPU's scaled by 1.625.
static void run_interleaved(void) {
    m68k_current = &m68k_sub;
    m68k_sub.cycles_left = 0;
    s32 n = 0;
    s32 r = INTERLEAVE_WINDOW;
    for (;;) {
        s68k_cycles_done += n - m68k_sub.cycles_left;
        r -= INTERLEAVE_STEP;
        if (r < 0) return;
        n = cpu_cycles_aim - cpu_cycles_done - (r >> 16);
        interleave_slice(&m68k_main, n, cpu_cycles_done);
        cpu_cycles_done += n - m68k_main.cycles_left;
        n = s68k_cycles_aim - s68k_cycles_done - ((r + r / 2 + r / 8) >> 16);
        interleave_slice(&m68k_sub, n, s68k_cycles_done);
    }
}

int m68k_run(int cycles, int mode) {
    if (!m68k_table_built) {
        m68k_build_table();
        return 0;
    }
    if (mode == M68K_RUN_INTERLEAVE) {
        run_interleaved();
        return 0;
    }
    return run_context(cycles);
}

int m68k_execute_one(void) {
    m68k_context *x = m68k_current;
    if (!m68k_table_built) m68k_build_table();
    if (run_begin(x, 0)) {
        u32 op = host16(m68k_pc_host);
        m68k_pc_host += 2;
        m68k_opcode = op;
        m68k_jump_table[op]();
    }
    return run_end(x, 0);
}

void m68k_init(void) {
    if (!m68k_table_built) m68k_run(0, M68K_RUN_SINGLE);
}

int m68k_reset(void) {
    m68k_init();
    m68k_context *x = m68k_current;
    if (x->exec_flags & M68K_FLAG_RUNNING) return 1;
    x->irq_level = 0;
    x->exec_flags = 0;
    x->sr = (u16)((x->sr & 0xff) | 0x2700);
    x->other_sp = 0;
    x->areg[7] = x->read_long(0);
    // An odd reset PC is never fetched from: instructions start at even addresses.
    x->pc = x->read_long(4) & ~1u;
    return 0;
}

int m68k_pending_irq(void) {
    u32 level = m68k_current->irq_level;
    return level > m68k_flag_i ? (int)level : 0;
}

u32 m68k_get_pc(const m68k_context *ctx) {
    if (ctx->exec_flags & M68K_FLAG_RUNNING) return live_pc();
    return ctx->pc;
}
