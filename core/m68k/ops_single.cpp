// Single-operand operations: NEGX, CLR, NEG, NOT, TST, TAS, NBCD on a data
// register or a data-alterable memory operand, EXT and SWAP on a data
// register.
//
// The read-modify-write forms compute the address once (stepping (An)+ or
// -(An) first), read with one callback, store the flags, write back with one
// callback of the same size and charge last. CLR only writes, TST only reads.
//
// Where this differs from the MC68000:
// - TAS on memory writes its byte back only on the sub 68000 (the main
//   console's bus does not complete the read-modify-write cycle); the flags
//   are set from the byte either way, and it costs 14 plus the
//   effective-address time (chip: 10 plus).
// - CLR on memory writes without reading the operand first.
// - NBCD leaves V unchanged, sets N from its result (also when operand and
//   X are both 0) and writes nothing when operand and X are both 0.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// The cost of a read-modify-write or write-only form: a register costs 4
// (6 for a long); memory 8 (12 for a long) plus the effective-address time.
template <class Ea, class S>
constexpr int rmw_cycles = Ea::mode == 0 ? (S::bytes == 4 ? 6 : 4) : (S::bytes == 4 ? 12 : 8) + ea_cycles<Ea, S>;

// The operations that read, compute and write back. Each apply() stores the
// flags and returns the result.
struct negx_op {
    static constexpr name_str mnemonic = "negx";
    static constexpr u16 base = 0x4000;
    template <class S> static u32 apply(u32 s) {
        const u32 x = x_in();
        const u32 r = 0 - s - x;
        if constexpr (S::bytes == 4)
            m68k_flag_c = (s | x) ? 0x100 : 0; // the borrow of the 33-bit sum s + x
        else
            m68k_flag_c = r >> S::nshift;
        m68k_flag_x = m68k_flag_c;
        m68k_flag_v = (s & r) >> S::nshift;
        m68k_flag_notz |= r & S::mask;
        m68k_flag_n = r >> S::nshift;
        return r;
    }
};
struct neg_op {
    static constexpr name_str mnemonic = "neg";
    static constexpr u16 base = 0x4400;
    template <class S> static u32 apply(u32 s) {
        const u32 r = 0 - s;
        flags_neg<S>(s, r);
        return r;
    }
};
struct not_op {
    static constexpr name_str mnemonic = "not";
    static constexpr u16 base = 0x4600;
    template <class S> static u32 apply(u32 s) {
        const u32 r = ~s;
        flags_logic<S>(r);
        return r;
    }
};

template <class Op, class S> struct unary {
    static constexpr auto name = name_join<"op_", Op::mnemonic, "_", S::tag>;
    static constexpr u16 match = Op::base | size_bits<S>, mask = 0xffc0;
    template <class Ea> static void run() {
        const auto o = ea_operand<Ea, S>(reg_lo());
        o.write(Op::template apply<S>(o.read()));
        charge(rmw_cycles<Ea, S>);
    }
};

template <class S> struct clr {
    static constexpr auto name = name_join<"op_clr_", S::tag>;
    static constexpr u16 match = 0x4200 | size_bits<S>, mask = 0xffc0;
    template <class Ea> static void run() {
        const auto o = ea_operand<Ea, S>(reg_lo());
        flags_logic<S>(0);
        o.write(0);
        charge(rmw_cycles<Ea, S>);
    }
};

template <class S> struct tst {
    static constexpr auto name = name_join<"op_tst_", S::tag>;
    static constexpr u16 match = 0x4a00 | size_bits<S>, mask = 0xffc0;
    template <class Ea> static void run() {
        flags_logic<S>(ea_operand<Ea, S>(reg_lo()).read());
        charge(4 + ea_cycles<Ea, S>);
    }
};

struct tas {
    static constexpr name_str name = "op_tas";
    static constexpr u16 match = 0x4ac0, mask = 0xffc0;
    template <class Ea> static void run() {
        const auto o = ea_operand<Ea, sz_b>(reg_lo());
        const u32 b = o.read();
        flags_logic<sz_b>(b);
        if constexpr (Ea::mode == 0) {
            o.write(b | 0x80);
            charge(4);
        } else {
            if (m68k_current == &m68k_sub) o.write(b | 0x80);
            charge(14 + ea_cycles<Ea, sz_b>);
        }
    }
};

// NBCD: the decimal 0 - s - X with borrow.
struct nbcd {
    static constexpr name_str name = "op_nbcd";
    static constexpr u16 match = 0x4800, mask = 0xffc0;
    template <class Ea> static void run() {
        const auto o = ea_operand<Ea, sz_b>(reg_lo());
        const s32 d = -(s32)o.read() - (s32)x_in();
        if (d == 0) {
            m68k_flag_c = m68k_flag_x = 0;
            m68k_flag_n = 0x9a;
        } else {
            u32 r = (u32)(d + 0x9a) & 0xff;
            if ((r & 0x0f) == 0x0a) r = ((r & 0xf0) + 0x10) & 0xff;
            m68k_flag_c = m68k_flag_x = 0x100;
            m68k_flag_n = r;
            m68k_flag_notz |= r;
            o.write(r);
        }
        charge(Ea::mode == 0 ? 6 : 8 + ea_cycles<Ea, sz_b>);
    }
};

void op_ext_w() {
    u32 &r = dreg(reg_lo());
    const u32 v = (u32)(u16)(s16)(s8)r;
    r = (r & 0xffff0000u) | v;
    flags_logic<sz_w>(v);
    charge(4);
}
void op_ext_l() {
    u32 &r = dreg(reg_lo());
    r = (u32)(s32)(s16)r;
    flags_logic<sz_l>(r);
    charge(4);
}
void op_swap() {
    u32 &r = dreg(reg_lo());
    r = (r >> 16) | (r << 16);
    flags_logic<sz_l>(r);
    charge(4);
}

template <class Op> constexpr auto unary_sizes() {
    return join(ops_over<unary<Op, sz_b>>(ea_data_alterable{}), ops_over<unary<Op, sz_w>>(ea_data_alterable{}),
                ops_over<unary<Op, sz_l>>(ea_data_alterable{}));
}

constexpr auto ops = join(unary_sizes<negx_op>(), unary_sizes<neg_op>(), unary_sizes<not_op>(),
                          ops_over<clr<sz_b>>(ea_data_alterable{}), ops_over<clr<sz_w>>(ea_data_alterable{}),
                          ops_over<clr<sz_l>>(ea_data_alterable{}), ops_over<tst<sz_b>>(ea_data_alterable{}),
                          ops_over<tst<sz_w>>(ea_data_alterable{}), ops_over<tst<sz_l>>(ea_data_alterable{}),
                          ops_over<tas>(ea_data_alterable{}), ops_over<nbcd>(ea_data_alterable{}),
                          std::array<m68k_op, 3>{{
                              {"op_ext_w", op_ext_w, 0x4880, 0xfff8, 0},
                              {"op_ext_l", op_ext_l, 0x48c0, 0xfff8, 0},
                              {"op_swap", op_swap, 0x4840, 0xfff8, 0},
                          }});
static_assert(ops.size() == 173);

} // namespace

m68k_op_list m68k_ops_single(void) { return ops; }
