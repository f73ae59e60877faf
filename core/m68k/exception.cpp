// Exception processing: the standard 6-byte frame entry and the address-error
// entry with its 14-byte frame.
//
// Where this differs from the MC68000: T is kept on entry (only the trace
// exception clears it); the vector is read before the frame is written; a
// vector with bit 0 set is used with bit 0 cleared; the address-error frame
// has the chip's layout but fixed contents; there is no bus error and no
// halted state.

#include "core/m68k/ops.h"

using namespace m68k;

// Enters supervisor mode's stack: a user-mode exception swaps A7 with the
// supervisor stack pointer kept in other_sp.
static void enter_supervisor_stack(void) {
    if (!m68k_flag_s) swap_sp();
}

void m68k_exception(int vector, u32 pushed_pc, int cost) {
    m68k_context *x = m68k_current;
    x->cycles_left -= cost;
    u16 sr = pack_sr();
    u32 new_pc = x->read_long((u32)vector * 4);
    enter_supervisor_stack();
    push32(pushed_pc);
    push16(sr);
    set_pc(new_pc & ~1u);
    m68k_flag_s = 0x2000;
}

void m68k_address_error(u32 target) {
    m68k_context *x = m68k_current;
    x->exec_flags |= M68K_FLAG_ADDRESS_ERROR;
    x->cycles_left -= 50;
    u32 new_pc = x->read_long(12);
    enter_supervisor_stack();
    push32(0);
    push16(0x0012);
    m68k_flag_s = 0x2000;
    push16(0);
    push32(0);
    push16(target & 0xffff);
    set_pc(new_pc & ~1u);
    // The slice counts as used: the run ends after this instruction.
    m68k_current->cycles_left = 0;
}
