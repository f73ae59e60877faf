// Multiply and exchange: MULU and MULS (the low word of Dn times a word
// operand, the 32-bit product into all of Dn) and EXG of two whole
// registers.
//
// Where this differs from the MC68000: a multiplication costs 54 cycles plus
// the effective-address time whatever the operands (the chip: 38 plus 2 per
// bit pattern of the source).

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// Flags as logic sets them; X kept. The product of two 16-bit numbers is
// exact in 32 bits: unsigned at most 0xFFFE0001, signed -0x3FFF8000 to
// 0x40000000.
template <bool is_signed> struct mul_form {
    static constexpr auto name = is_signed ? name_str("op_muls") : name_str("op_mulu");
    static constexpr name_str suffix = "_dn";
    static constexpr u16 match = is_signed ? 0xc1c0 : 0xc0c0, mask = 0xf1c0;
    template <class Ea> static void run() {
        u32 s = ea_operand<Ea, sz_w>(reg_lo()).read();
        u32 &dn = dreg(reg_hi());
        u32 product;
        if constexpr (is_signed)
            product = (u32)((s32)(s16)s * (s32)(s16)dn);
        else
            product = (s & 0xffff) * (dn & 0xffff); // u32 x u32: no promotion to int
        dn = product;
        flags_logic<sz_l>(product);
        charge(54 + ea_cycles<Ea, sz_w>);
    }
};

// EXG Rx,Ry: Rx from bits 9-11, Ry from bits 0-2, each in the 16-register
// file (first + n); no flag changes.
template <u32 first_x, u32 first_y> void exg() {
    u32 &x = reg(first_x + reg_hi()), &y = reg(first_y + reg_lo());
    std::swap(x, y);
    charge(6);
}

constexpr auto ops = join(ops_over<mul_form<false>>(ea_data{}), ops_over<mul_form<true>>(ea_data{}),
                          std::array<m68k_op, 3>{{
                              {"op_exg_dn_dn", exg<0, 0>, 0xc140, 0xf1f8, 0},
                              {"op_exg_an_an", exg<8, 8>, 0xc148, 0xf1f8, 0},
                              {"op_exg_dn_an", exg<0, 8>, 0xc188, 0xf1f8, 0},
                          }});
static_assert(ops.size() == 13 + 13 + 3);

} // namespace

m68k_op_list m68k_ops_mulexg(void) { return ops; }
