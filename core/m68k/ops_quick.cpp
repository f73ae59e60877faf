// ADDQ and SUBQ (a quick value of 1 to 8 from bits 9-11, 0 meaning 8) on a
// data register, an address register or memory, and MOVEQ.
//
// A memory operand is read once and written back once to the same address,
// after the flags are stored. On an address register the whole 32 bits
// change, for the word size too, and no flag is touched.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

inline u32 quick() { return ((reg_hi() - 1) & 7) + 1; }

template <bool subtract, class S> struct quick_op {
    static constexpr auto name = name_join < subtract ? name_str("op_subq_") : name_str("op_addq_"), S::tag > ;
    static constexpr u16 match = (u16)(0x5000 | (subtract ? 0x100 : 0) | size_bits<S>), mask = 0xf1c0;
    template <class Ea> static void run() {
        const u32 q = quick();
        if constexpr (Ea::mode == 1) {
            u32 &an = areg(reg_lo());
            an = subtract ? an - q : an + q;
            charge(8);
        } else {
            const auto o = ea_operand<Ea, S>(reg_lo());
            const u32 d = o.read();
            u32 r;
            if constexpr (subtract) {
                r = d - q;
                flags_sub<S>(q, d, r);
            } else {
                r = d + q;
                flags_add<S>(q, d, r);
            }
            o.write(r);
            if constexpr (Ea::mode == 0)
                charge(S::bytes == 4 ? 8 : 4);
            else
                charge((S::bytes == 4 ? 12 : 8) + ea_cycles<Ea, S>);
        }
    }
};

template <bool subtract> constexpr auto quick_forms() {
    return join(ops_over<quick_op<subtract, sz_b>>(ea_data_alterable{}),
                ops_over<quick_op<subtract, sz_w>>(ea_alterable{}), ops_over<quick_op<subtract, sz_l>>(ea_alterable{}));
}

// MOVEQ: the sign-extended byte replaces all of Dn; C and V cleared, X kept.
void op_moveq() {
    const u32 v = (u32)(s32)(s8)m68k_opcode;
    dreg(reg_hi()) = v;
    m68k_flag_c = 0;
    m68k_flag_v = 0;
    m68k_flag_notz = v;
    m68k_flag_n = v;
    charge(4);
}

constexpr auto ops = join(quick_forms<false>(), quick_forms<true>(),
                          std::array<m68k_op, 1>{{{"op_moveq", op_moveq, 0x7000, 0xf100, 0}}});
static_assert(ops.size() == 65);

} // namespace

m68k_op_list m68k_ops_quick(void) { return ops; }
