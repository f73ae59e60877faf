// Scc: 0xFF into a byte when the condition holds, 0x00 when it does not; one
// handler per condition and destination mode.
//
// Where this differs from the MC68000: a memory destination is written
// without being read first. A register costs 6 when the condition holds and
// 4 when not; memory costs the same either way.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

template <int cc> struct scc {
    static constexpr auto name = name_join<"op_s", cc_tag[cc]>;
    static constexpr u16 match = (u16)(0x50c0 | cc << 8), mask = 0xffc0;
    template <class Ea> static void run() {
        const bool holds = cond<cc>();
        ea_operand<Ea, sz_b>(reg_lo()).write(holds ? 0xff : 0x00);
        if constexpr (Ea::mode == 0)
            charge(holds ? 6 : 4);
        else
            charge(8 + ea_cycles<Ea, sz_b>);
    }
};

template <int... cc> constexpr auto every_condition(std::integer_sequence<int, cc...>) {
    return join(ops_over<scc<cc>>(ea_data_alterable{})...);
}

constexpr auto ops = every_condition(std::make_integer_sequence<int, 16>{});
static_assert(ops.size() == 160);

} // namespace

m68k_op_list m68k_ops_scc(void) { return ops; }
