// Logic operations: OR and AND from an effective address into a data
// register and from a data register into memory; EOR from a data register
// into a data register or memory. C and V are cleared, X is kept.

#include <functional>

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// The operation F (std::bit_or, bit_and, bit_xor) as a two-operand form.
template <name_str Name, u16 Line, class F> struct logic_op {
    static constexpr auto name = Name;
    static constexpr u16 line = Line;
    static constexpr bool writes = true, long_extra = true;
    template <class S> static u32 apply(u32 s, u32 d) {
        u32 r = F{}(d, s);
        flags_logic<S>(r);
        return r;
    }
};
using or_op = logic_op<"op_or", 0x8000, std::bit_or<u32>>;
using and_op = logic_op<"op_and", 0xc000, std::bit_and<u32>>;
using eor_op = logic_op<"op_eor", 0xb000, std::bit_xor<u32>>;

// OR and AND: <ea>,Dn from any data mode, Dn,<ea> to alterable memory
// (their register and An modes are SBCD, ABCD and EXG).
template <class Op, class S> constexpr auto both_directions() {
    return join(ops_over<form_ea_dn<Op, S>>(ea_data{}), ops_over<form_dn_ea<Op, S>>(ea_memory_alterable{}));
}
// EOR: Dn,<ea> only, to any data-alterable mode (EOR Dn,Dy writes Dy).
template <class S> constexpr auto eor_forms() { return ops_over<form_dn_ea<eor_op, S>>(ea_data_alterable{}); }

constexpr auto ops = join(both_directions<or_op, sz_b>(), both_directions<or_op, sz_w>(),
                          both_directions<or_op, sz_l>(), both_directions<and_op, sz_b>(),
                          both_directions<and_op, sz_w>(), both_directions<and_op, sz_l>(), eor_forms<sz_b>(),
                          eor_forms<sz_w>(), eor_forms<sz_l>());
static_assert(ops.size() == 66 + 66 + 30);

} // namespace

m68k_op_list m68k_ops_logic(void) { return ops; }
