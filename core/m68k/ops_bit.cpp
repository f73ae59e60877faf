// Bit operations BTST, BCHG, BCLR, BSET, with the bit number in an extension
// word (static forms) or in a data register (dynamic forms), and MOVEP.
//
// A bit operation on a data register works on all 32 bits (bit number
// modulo 32), on memory or an immediate on one byte (modulo 8). Z is the
// tested bit's value before the change; no other flag is touched. On a
// register the cost does not depend on the bit number: BCHG, BCLR and BSET
// take their longest time. Everything else is as the MC68000 does it.

#include <type_traits>

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

enum class bit_kind { tst, chg, clr, set };

template <bit_kind K> struct bit_op;
template <> struct bit_op<bit_kind::tst> {
    static constexpr name_str name = "op_btst";
    static constexpr u16 field = 0;
};
template <> struct bit_op<bit_kind::chg> {
    static constexpr name_str name = "op_bchg";
    static constexpr u16 field = 1;
};
template <> struct bit_op<bit_kind::clr> {
    static constexpr name_str name = "op_bclr";
    static constexpr u16 field = 2;
};
template <> struct bit_op<bit_kind::set> {
    static constexpr name_str name = "op_bset";
    static constexpr u16 field = 3;
};

// Where the bit number comes from. The static forms cost 4 more than the
// dynamic ones.
struct bit_from_imm {
    static constexpr name_str tag = "imm";
    static constexpr u16 match = 0x0800, mask = 0xffc0;
    static constexpr int extra_cycles = 4;
    static u32 bit() { return fetch16(); }
};
struct bit_from_dn {
    static constexpr name_str tag = "dn";
    static constexpr u16 match = 0x0100, mask = 0xf1c0;
    static constexpr int extra_cycles = 0;
    static u32 bit() { return dreg(reg_hi()); }
};

template <bit_kind K> u32 change(u32 v, u32 bit) {
    if constexpr (K == bit_kind::chg) return v ^ bit;
    if constexpr (K == bit_kind::clr) return v & ~bit;
    return v | bit; // set
}

// Dynamic times: on a register BTST 6, BCHG and BSET 8, BCLR 10; on memory
// BTST 4 + EA, the others 8 + EA.
template <bit_kind K, class Src, class Ea> constexpr int bit_cycles() {
    int dynamic;
    if constexpr (std::is_same_v<Ea, ea_dn>)
        dynamic = K == bit_kind::tst ? 6 : K == bit_kind::clr ? 10 : 8;
    else
        dynamic = (K == bit_kind::tst ? 4 : 8) + ea_cycles<Ea, sz_b>;
    return dynamic + Src::extra_cycles;
}

template <bit_kind K, class Src> struct bit_form {
    static constexpr auto name = bit_op<K>::name;
    static constexpr auto src_tag = Src::tag;
    static constexpr u16 match = Src::match | bit_op<K>::field << 6, mask = Src::mask;
    template <class Ea> static void run() {
        u32 n = Src::bit(); // before the operand: BCHG D3,D3 uses the old D3
        if constexpr (std::is_same_v<Ea, ea_dn>) {
            u32 &r = dreg(reg_lo());
            u32 bit = 1u << (n & 31);
            m68k_flag_notz = r & bit;
            if constexpr (K != bit_kind::tst) r = change<K>(r, bit);
        } else {
            auto operand = ea_operand<Ea, sz_b>(reg_lo());
            u32 bit = 1u << (n & 7);
            u32 v = operand.read();
            m68k_flag_notz = v & bit;
            if constexpr (K != bit_kind::tst) operand.write(change<K>(v, bit));
        }
        charge(bit_cycles<K, Src, Ea>());
    }
};

// Named op_<mnemonic>_<l on a register, b on memory>_<source>_<operand>.
template <class Ea> constexpr name_str<3> size_tag = std::is_same_v<Ea, ea_dn> ? name_str("_l") : name_str("_b");
template <class F, class... E> constexpr auto bit_ops(ea_list<E...>) {
    return std::array<m68k_op, sizeof...(E)>{
        m68k_op{op_name<F::name, size_tag<E>, "_", F::src_tag, "_", E::tag>, &F::template run<E>,
                (u16)(F::match | ea_match_lo<E>), (u16)(F::mask | ea_mask_lo<E>), ea_flags_lo<E>}...};
}

// A static BTST reads any data operand but an immediate; a dynamic one also
// an immediate byte. BCHG, BCLR and BSET write back, so data-alterable only.
using ea_btst_static = ea_list<ea_dn, ea_aind, ea_ainc, ea_adec, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_pcd16, ea_pcd8x,
                               ea_a7inc, ea_a7dec>;

template <class Src> constexpr auto bit_family() {
    return join(bit_ops<bit_form<bit_kind::tst, Src>>(
                    std::conditional_t<std::is_same_v<Src, bit_from_imm>, ea_btst_static, ea_data>{}),
                bit_ops<bit_form<bit_kind::chg, Src>>(ea_data_alterable{}),
                bit_ops<bit_form<bit_kind::clr, Src>>(ea_data_alterable{}),
                bit_ops<bit_form<bit_kind::set, Src>>(ea_data_alterable{}));
}

// MOVEP: a word or long between Dx and every other byte from Ay + d16, most
// significant byte first, in rising address order. A read form writes Dx
// once after all its reads; Ay and the flags are untouched.
template <class S, bool to_memory> void movep() {
    u32 a = areg(reg_lo()) + fetch16s();
    u32 &dx = dreg(reg_hi());
    m68k_context *x = m68k_current;
    if constexpr (to_memory) {
        u32 v = dx;
        for (int shift = 8 * ((int)S::bytes - 1); shift >= 0; shift -= 8, a += 2) x->write_byte(a, (v >> shift) & 0xff);
    } else {
        u32 v = 0;
        for (u32 i = 0; i < S::bytes; i++, a += 2) v = (v << 8) | (x->read_byte(a) & 0xff);
        dx = (dx & ~S::mask) | v;
    }
    charge(S::bytes == 2 ? 16 : 24);
}

constexpr auto ops = join(bit_family<bit_from_imm>(), bit_family<bit_from_dn>(),
                          std::array<m68k_op, 4>{{
                              {"op_movep_w_ad16_dn", movep<sz_w, false>, 0x0108, 0xf1f8, 0},
                              {"op_movep_l_ad16_dn", movep<sz_l, false>, 0x0148, 0xf1f8, 0},
                              {"op_movep_w_dn_ad16", movep<sz_w, true>, 0x0188, 0xf1f8, 0},
                              {"op_movep_l_dn_ad16", movep<sz_l, true>, 0x01c8, 0xf1f8, 0},
                          }});

} // namespace

m68k_op_list m68k_ops_bit(void) { return ops; }
