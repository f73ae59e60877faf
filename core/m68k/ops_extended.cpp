// Extended and decimal arithmetic: ADDX and SUBX (with the extend bit as
// carry or borrow), CMPM (memory with memory, both post-incremented), ABCD
// and SBCD (packed decimal bytes with X).
//
// Each exists in a register form Dy,Dx and a memory form -(Ay),-(Ax) (CMPM:
// (Ay)+,(Ax)+ only), with the source Ry in bits 0-2 and the destination Rx in
// bits 9-11. The memory forms have four handlers each, by whether Ay or Ax is
// A7, which a byte steps by 2. ADDX, SUBX, ABCD and SBCD can only clear Z:
// a chain of them over a wide number leaves Z set only if all of it is 0.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// ADDX and SUBX: r is the whole sum or difference, extend included, taken
// 64 bits wide so that bit s of it is the carry or borrow out of a long too.
template <class S> inline u32 flags_extended(u64 r, u32 v) {
    u32 r32 = (u32)r;
    m68k_flag_c = m68k_flag_x = (u32)(r >> (8 * S::bytes - 8));
    m68k_flag_v = v >> S::nshift;
    m68k_flag_n = r32 >> S::nshift;
    m68k_flag_notz |= r32 & S::mask;
    return r32;
}

struct addx_op {
    static constexpr name_str name = "op_addx";
    static constexpr bool sized = true, writes = true;
    static constexpr u16 line = 0xd100;
    template <class S> static constexpr int cost_reg = S::bytes == 4 ? 8 : 4;
    template <class S> static constexpr int cost_mem = S::bytes == 4 ? 30 : 18;
    template <class S> static u32 apply(u32 s, u32 d) {
        u64 r = (u64)d + s + x_in();
        u32 r32 = (u32)r;
        return flags_extended<S>(r, (s ^ r32) & (d ^ r32));
    }
};
struct subx_op {
    static constexpr name_str name = "op_subx";
    static constexpr bool sized = true, writes = true;
    static constexpr u16 line = 0x9100;
    template <class S> static constexpr int cost_reg = S::bytes == 4 ? 8 : 4;
    template <class S> static constexpr int cost_mem = S::bytes == 4 ? 30 : 18;
    template <class S> static u32 apply(u32 s, u32 d) {
        u64 r = (u64)d - s - x_in();
        u32 r32 = (u32)r;
        return flags_extended<S>(r, (s ^ d) & (d ^ r32));
    }
};
// CMPM sets the flags of CMP and keeps X.
struct cmpm_op {
    static constexpr name_str name = "op_cmpm";
    static constexpr bool sized = true, writes = false;
    static constexpr u16 line = 0xb100;
    template <class S> static constexpr int cost_mem = S::bytes == 4 ? 20 : 12;
    template <class S> static u32 apply(u32 s, u32 d) {
        u32 r = d - s;
        flags_cmp<S>(s, d, r);
        return r;
    }
};

// ABCD and SBCD: the decimal correction exactly as the chip's adder makes
// it, also for digits 0xA-0xF. V is kept; N is bit 7 of the result.
inline u32 flags_decimal(u32 r, bool carry) {
    m68k_flag_c = m68k_flag_x = carry ? 0x100 : 0;
    m68k_flag_n = r;
    m68k_flag_notz |= r & 0xff;
    return r;
}
struct abcd_op {
    static constexpr name_str name = "op_abcd";
    static constexpr bool sized = false, writes = true;
    static constexpr u16 line = 0xc100;
    template <class S> static constexpr int cost_reg = 6;
    template <class S> static constexpr int cost_mem = 18;
    template <class S> static u32 apply(u32 s, u32 d) {
        u32 lo = (d & 0x0f) + (s & 0x0f) + x_in();
        if (lo >= 10) lo += 6;
        u32 r = lo + (d & 0xf0) + (s & 0xf0);
        bool carry = r >= 0x9a;
        if (carry) r -= 0xa0;
        return flags_decimal(r, carry);
    }
};
struct sbcd_op {
    static constexpr name_str name = "op_sbcd";
    static constexpr bool sized = false, writes = true;
    static constexpr u16 line = 0x8100;
    template <class S> static constexpr int cost_reg = 6;
    template <class S> static constexpr int cost_mem = 18;
    template <class S> static u32 apply(u32 s, u32 d) {
        s32 lo = (s32)(d & 0x0f) - (s32)(s & 0x0f) - (s32)x_in();
        if (lo < 0 || lo >= 10) lo -= 6;
        s32 r = lo + (s32)(d & 0xf0) - (s32)(s & 0xf0);
        bool carry = r < 0 || r >= 0x9a;
        if (carry) r += 0xa0;
        return flags_decimal((u32)r, carry);
    }
};

// Op Src,Dst: the source operand is formed and read completely (step,
// read), then the destination; the flags are stored before the result is
// written to the destination.
template <class Op, class S> struct pair_form {
    static constexpr auto name = [] {
        if constexpr (Op::sized)
            return name_join<Op::name, "_", S::tag>;
        else
            return Op::name;
    }();
    static constexpr u16 match = (u16)(Op::line | size_field<S> << 6), mask = 0xf1f8;
    template <class Src, class Dst> static void run() {
        u32 s = ea_operand<Src, S>(reg_lo()).read();
        auto dst = ea_operand<Dst, S>(reg_hi());
        u32 r = Op::template apply<S>(s, dst.read());
        if constexpr (Op::writes) dst.write(r);
        if constexpr (Src::mode == 0)
            charge(Op::template cost_reg<S>);
        else
            charge(Op::template cost_mem<S>);
    }
};

// The record of F over Src in bits 0-2 and Dst in bits 9-11; bit 3 tells
// the memory form from the register form. Each register is A0-A6, A7, or
// any of D0-D7.
template <class Ea> constexpr u16 reg_match = Ea::fixed_reg >= 0 ? 7 : 0;
template <class Ea> constexpr u16 reg_mask = Ea::fixed_reg >= 0 ? 7 : 0;
template <class F, class Src, class Dst> constexpr m68k_op pair_record() {
    return {op_name<F::name, "_", Src::tag, "_", Dst::tag>, &F::template run<Src, Dst>,
            (u16)(F::match | (Src::mode ? 8 : 0) | reg_match<Src> | reg_match<Dst> << 9),
            (u16)(F::mask | reg_mask<Src> | reg_mask<Dst> << 9),
            (u8)((Src::not_r7 ? M68K_OPW_NOT_R7_LOW : 0) | (Dst::not_r7 ? M68K_OPW_NOT_R7_HIGH : 0))};
}
// The memory form's four handlers: A0-A6 or A7 for either register.
template <class F, class Any, class A7> constexpr auto memory_records() {
    return std::array<m68k_op, 4>{pair_record<F, Any, Any>(), pair_record<F, A7, Any>(),
                                  pair_record<F, Any, A7>(), pair_record<F, A7, A7>()};
}
template <class F> constexpr auto register_and_memory() {
    return join(std::array<m68k_op, 1>{pair_record<F, ea_dn, ea_dn>()}, memory_records<F, ea_adec, ea_a7dec>());
}

template <class Op> constexpr auto every_size() {
    return join(register_and_memory<pair_form<Op, sz_b>>(), register_and_memory<pair_form<Op, sz_w>>(),
                register_and_memory<pair_form<Op, sz_l>>());
}

constexpr auto ops = join(every_size<addx_op>(), every_size<subx_op>(),
                          register_and_memory<pair_form<abcd_op, sz_b>>(),
                          register_and_memory<pair_form<sbcd_op, sz_b>>(),
                          memory_records<pair_form<cmpm_op, sz_b>, ea_ainc, ea_a7inc>(),
                          memory_records<pair_form<cmpm_op, sz_w>, ea_ainc, ea_a7inc>(),
                          memory_records<pair_form<cmpm_op, sz_l>, ea_ainc, ea_a7inc>());
static_assert(ops.size() == 15 + 15 + 5 + 5 + 12);

} // namespace

m68k_op_list m68k_ops_extended(void) { return ops; }
