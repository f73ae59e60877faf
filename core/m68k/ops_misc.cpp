// Address, stack-frame and status moves: LEA, PEA, LINK, UNLK, NOP, MOVE
// from SR and MOVE to CCR.
//
// Where this differs from the MC68000:
// - MOVE from SR to memory writes without reading the destination first
//   (it is unprivileged, as on the MC68000).
// - UNLK A7 loads A7 from the long at A7 and adds nothing afterwards.
// - LINK A7 pushes the decremented stack pointer as two word writes, low
//   word first; every other push is one long write.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// The address-calculation time of a control mode in LEA: (d8,An,Xn) and
// (d8,PC,Xn) cost 12, the others what a word operand's address costs.
template <class Ea> constexpr int lea_cycles = Ea::time_bw == 10 ? 12 : Ea::time_bw;

struct lea {
    static constexpr name_str name = "op_lea";
    static constexpr name_str suffix = "_an";
    static constexpr u16 match = 0x41c0, mask = 0xf1c0;
    template <class Ea> static void run() {
        const u32 e = ea_address<Ea>(reg_lo());
        areg(reg_hi()) = e;
        charge(lea_cycles<Ea>);
    }
};

// The address is formed from the registers as they are, A7 before the push.
struct pea {
    static constexpr name_str name = "op_pea";
    static constexpr u16 match = 0x4840, mask = 0xffc0;
    template <class Ea> static void run() {
        push32(ea_address<Ea>(reg_lo()));
        charge(8 + lea_cycles<Ea>);
    }
};

void op_link_an() {
    m68k_context *x = m68k_current;
    u32 &an = x->areg[reg_lo()];
    push32(an);
    an = x->areg[7];
    x->areg[7] += fetch16s();
    charge(16);
}

// LINK A7: the decremented A7 is pushed, as two word writes.
void op_link_a7() {
    m68k_context *x = m68k_current;
    const u32 sp = x->areg[7] - 4;
    x->areg[7] = sp;
    x->write_word(sp + 2, sp & 0xffff);
    x->write_word(sp, sp >> 16);
    x->areg[7] = sp + fetch16s();
    charge(16);
}

void op_unlk_an() {
    m68k_context *x = m68k_current;
    u32 &an = x->areg[reg_lo()];
    const u32 a = an;
    x->areg[7] = a + 4;
    an = x->read_long(a);
    charge(12);
}

void op_unlk_a7() {
    m68k_context *x = m68k_current;
    x->areg[7] = x->read_long(x->areg[7]);
    charge(12);
}

void op_nop() { charge(4); }

struct move_from_sr {
    static constexpr name_str name = "op_move_from_sr";
    static constexpr u16 match = 0x40c0, mask = 0xffc0;
    template <class Ea> static void run() {
        ea_operand<Ea, sz_w>(reg_lo()).write(pack_sr());
        charge(Ea::mode == 0 ? 6 : 8 + ea_cycles<Ea, sz_w>);
    }
};

// Only the five condition codes change: no interrupt can become unmasked.
struct move_to_ccr {
    static constexpr name_str name = "op_move_to_ccr";
    static constexpr u16 match = 0x44c0, mask = 0xffc0;
    template <class Ea> static void run() {
        unpack_ccr(ea_operand<Ea, sz_w>(reg_lo()).read());
        charge(12 + ea_cycles<Ea, sz_w>);
    }
};

// LINK and UNLK on A0-A6 leave register 7 to their A7 forms.
constexpr auto ops = join(ops_over<lea>(ea_control{}), ops_over<pea>(ea_control{}),
                          ops_over<move_from_sr>(ea_data_alterable{}), ops_over<move_to_ccr>(ea_data{}),
                          std::array<m68k_op, 5>{{
                              {"op_link_an", op_link_an, 0x4e50, 0xfff8, M68K_OPW_NOT_R7_LOW},
                              {"op_link_a7", op_link_a7, 0x4e57, 0xffff, 0},
                              {"op_unlk_an", op_unlk_an, 0x4e58, 0xfff8, M68K_OPW_NOT_R7_LOW},
                              {"op_unlk_a7", op_unlk_a7, 0x4e5f, 0xffff, 0},
                              {"op_nop", op_nop, 0x4e71, 0xffff, 0},
                          }});
static_assert(ops.size() == 42);

} // namespace

m68k_op_list m68k_ops_misc(void) { return ops; }
