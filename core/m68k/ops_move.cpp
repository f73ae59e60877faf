// MOVE and MOVEA: one handler per size, source mode and destination mode,
// 438 in all, generated from one description each.
//
// Order, as the memory callbacks see it: the source's extension words are
// consumed and its (An)+ / -(An) stepped, then the source is read; the flags
// are stored; then the destination's extension words and register step, and
// the write. The cost is charged last, so a change a callback made to
// cycles_left stands and the instruction's cost comes on top of it.
//
// A long stored to -(An) is two word writes, the low word first at the
// higher address; every other access is one callback of the operand size.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// A destination's effective-address time: -(An) as a destination costs what
// (An) costs.
template <class Dst, class S>
constexpr int move_dst_cycles = Dst::mode == 4 ? ea_cycles<ea_aind, S> : ea_cycles<Dst, S>;
template <class Src, class Dst, class S> constexpr int move_cycles = 4 + ea_cycles<Src, S> + move_dst_cycles<Dst, S>;

// Opword size field of lines 1-3.
template <class S> constexpr u16 move_size_bits = S::bytes == 1 ? 0x1000 : S::bytes == 2 ? 0x3000 : 0x2000;

template <class S> struct move {
    static constexpr auto name = name_join<"op_move_", S::tag>;
    static constexpr u16 match = move_size_bits<S>, mask = 0xf000;
    template <class Src, class Dst> static void run() {
        const u32 v = ea_operand<Src, S>(reg_lo()).read();
        flags_logic<S>(v);
        const auto dst = ea_operand<Dst, S>(reg_hi());
        if constexpr (S::bytes == 4 && Dst::mode == 4) {
            m68k_context *x = m68k_current;
            x->write_word(dst.addr + 2, v & 0xffff);
            x->write_word(dst.addr, v >> 16);
        } else {
            dst.write(v);
        }
        charge(move_cycles<Src, Dst, S>);
    }
};

// MOVEA: the whole address register, a word sign-extended; no flags.
template <class S> struct movea {
    static constexpr auto name = name_join<"op_movea_", S::tag>;
    static constexpr u16 match = move_size_bits<S>, mask = 0xf000;
    template <class Src, class Dst> static void run() {
        u32 v = ea_operand<Src, S>(reg_lo()).read();
        if constexpr (S::bytes == 2) v = (u32)(s32)(s16)v;
        areg(reg_hi()) = v;
        charge(move_cycles<Src, ea_dn, S>);
    }
};

// There is no byte move from an address register.
constexpr auto ops = join(ops_over2<move<sz_b>>(ea_data{}, ea_data_alterable{}),
                          ops_over2<move<sz_w>>(ea_all{}, ea_data_alterable{}),
                          ops_over2<move<sz_l>>(ea_all{}, ea_data_alterable{}),
                          ops_over2<movea<sz_w>>(ea_all{}, ea_list<ea_an>{}),
                          ops_over2<movea<sz_l>>(ea_all{}, ea_list<ea_an>{}));
static_assert(ops.size() == 438);

} // namespace

m68k_op_list m68k_ops_move(void) { return ops; }
