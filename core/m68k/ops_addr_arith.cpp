// Address-register arithmetic: ADDA, SUBA and CMPA. The operation is always
// 32 bits wide, a word source being sign-extended first; ADDA and SUBA set
// no flag, CMPA sets those of a long compare and writes nothing.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

enum class addr_op { adda, suba, cmpa };
constexpr name_str<8> addr_op_name[3] = {"op_adda", "op_suba", "op_cmpa"};
constexpr u16 addr_op_line[3] = {0xd0c0, 0x90c0, 0xb0c0};

// Opword: line + An << 9 + size << 8 (0 word, 1 long) + source mode; the
// destination An is read after the source, so (An)+ / -(An) of the same
// register is already stepped.
template <addr_op Op, class S> struct addr_form {
    static constexpr auto name = name_join<addr_op_name[(int)Op], "_", S::tag>;
    static constexpr name_str suffix = "_an";
    static constexpr u16 match = (u16)(addr_op_line[(int)Op] | (S::bytes == 4 ? 0x100 : 0));
    static constexpr u16 mask = 0xf1c0;
    template <class Ea> static void run() {
        u32 s = ea_operand<Ea, S>(reg_lo()).read();
        if constexpr (S::bytes == 2) s = (u32)(s32)(s16)s;
        u32 &an = areg(reg_hi());
        if constexpr (Op == addr_op::adda) an += s;
        if constexpr (Op == addr_op::suba) an -= s;
        if constexpr (Op == addr_op::cmpa) flags_cmp<sz_l>(s, an, an - s);
        charge(cost<Ea>);
    }
    // ADDA and SUBA: 8 (word) or 6 (long) plus the effective-address time,
    // a long from a register or an immediate 8 plus it; CMPA: 6 plus it.
    template <class Ea>
    static constexpr int cost = Op == addr_op::cmpa ? 6 + ea_cycles<Ea, S>
                                : S::bytes == 2     ? 8 + ea_cycles<Ea, S>
                                                    : cost_ea_dn<Ea, S, true>;
};

template <addr_op Op> constexpr auto both_sizes() {
    return join(ops_over<addr_form<Op, sz_w>>(ea_all{}), ops_over<addr_form<Op, sz_l>>(ea_all{}));
}

constexpr auto ops = join(both_sizes<addr_op::adda>(), both_sizes<addr_op::suba>(), both_sizes<addr_op::cmpa>());
static_assert(ops.size() == 84);

} // namespace

m68k_op_list m68k_ops_addr_arith(void) { return ops; }
