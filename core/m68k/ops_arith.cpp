// Add, subtract and compare: ADD and SUB from an effective address into a
// data register and from a data register into memory, and CMP of an
// effective address with a data register. CMP writes nothing and keeps X.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

struct add_op {
    static constexpr name_str name = "op_add";
    static constexpr u16 line = 0xd000;
    static constexpr bool writes = true, long_extra = true;
    template <class S> static u32 apply(u32 s, u32 d) {
        u32 r = d + s;
        flags_add<S>(s, d, r);
        return r;
    }
};
struct sub_op {
    static constexpr name_str name = "op_sub";
    static constexpr u16 line = 0x9000;
    static constexpr bool writes = true, long_extra = true;
    template <class S> static u32 apply(u32 s, u32 d) {
        u32 r = d - s;
        flags_sub<S>(s, d, r);
        return r;
    }
};
// A long compare from a register or an immediate costs no more than from
// memory's base (6, not 8).
struct cmp_op {
    static constexpr name_str name = "op_cmp";
    static constexpr u16 line = 0xb000;
    static constexpr bool writes = false, long_extra = false;
    template <class S> static u32 apply(u32 s, u32 d) {
        u32 r = d - s;
        flags_cmp<S>(s, d, r);
        return r;
    }
};

// <ea>,Dn takes every mode; An only as a word or long source.
template <class Op, class S> constexpr auto ea_to_dn() {
    if constexpr (S::bytes == 1)
        return ops_over<form_ea_dn<Op, S>>(ea_data{});
    else
        return ops_over<form_ea_dn<Op, S>>(ea_all{});
}
// ADD and SUB also write to alterable memory (their Dn and An modes in this
// direction are ADDX and SUBX).
template <class Op, class S> constexpr auto both_directions() {
    return join(ea_to_dn<Op, S>(), ops_over<form_dn_ea<Op, S>>(ea_memory_alterable{}));
}

constexpr auto ops = join(both_directions<add_op, sz_b>(), both_directions<add_op, sz_w>(),
                          both_directions<add_op, sz_l>(), both_directions<sub_op, sz_b>(),
                          both_directions<sub_op, sz_w>(), both_directions<sub_op, sz_l>(),
                          ea_to_dn<cmp_op, sz_b>(), ea_to_dn<cmp_op, sz_w>(), ea_to_dn<cmp_op, sz_l>());
static_assert(ops.size() == 68 + 68 + 41);

} // namespace

m68k_op_list m68k_ops_arith(void) { return ops; }
