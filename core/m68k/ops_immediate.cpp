// Immediate operations: ORI, ANDI, SUBI, ADDI, EORI, CMPI in three sizes
// over every data-alterable destination, and ORI, ANDI, EORI to CCR. The SR
// forms are system instructions (ops_system.cpp).
//
// The immediate comes first, then the destination's extension words; the
// destination is read once, and written back to the same address (CMPI
// writes nothing). Results, flags and cycle counts are the MC68000's.

#include <type_traits>

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

enum class imm_kind { logic, add, sub, cmp };

struct op_or {
    static constexpr name_str name = "op_ori";
    static constexpr u16 base = 0x0000;
    static constexpr imm_kind kind = imm_kind::logic;
    static u32 calc(u32 d, u32 s) { return d | s; }
};
struct op_and {
    static constexpr name_str name = "op_andi";
    static constexpr u16 base = 0x0200;
    static constexpr imm_kind kind = imm_kind::logic;
    static u32 calc(u32 d, u32 s) { return d & s; }
};
struct op_sub {
    static constexpr name_str name = "op_subi";
    static constexpr u16 base = 0x0400;
    static constexpr imm_kind kind = imm_kind::sub;
    static u32 calc(u32 d, u32 s) { return d - s; }
};
struct op_add {
    static constexpr name_str name = "op_addi";
    static constexpr u16 base = 0x0600;
    static constexpr imm_kind kind = imm_kind::add;
    static u32 calc(u32 d, u32 s) { return d + s; }
};
struct op_eor {
    static constexpr name_str name = "op_eori";
    static constexpr u16 base = 0x0a00;
    static constexpr imm_kind kind = imm_kind::logic;
    static u32 calc(u32 d, u32 s) { return d ^ s; }
};
struct op_cmp {
    static constexpr name_str name = "op_cmpi";
    static constexpr u16 base = 0x0c00;
    static constexpr imm_kind kind = imm_kind::cmp;
    static u32 calc(u32 d, u32 s) { return d - s; }
};

// The published times: a data register 8 (long 16; ANDI.L and CMPI.L 14);
// memory 12 + EA (long 20 + EA), CMPI 8 + EA (long 12 + EA).
template <class Op, class S, class Ea> constexpr int imm_cycles() {
    constexpr bool is_long = S::bytes == 4, is_cmp = Op::kind == imm_kind::cmp;
    if constexpr (std::is_same_v<Ea, ea_dn>) {
        if (!is_long) return 8;
        return is_cmp || std::is_same_v<Op, op_and> ? 14 : 16;
    } else {
        return (is_cmp ? (is_long ? 12 : 8) : (is_long ? 20 : 12)) + ea_cycles<Ea, S>;
    }
}

template <class Op, class S> struct imm_form {
    static constexpr auto name = name_join<Op::name, "_", S::tag>;
    static constexpr u16 match = Op::base | size_bits<S>, mask = 0xffc0;
    template <class Ea> static void run() {
        u32 s = ea_operand<ea_imm, S>(0).read();
        auto dst = ea_operand<Ea, S>(reg_lo());
        u32 d = dst.read();
        u32 r = Op::calc(d, s);
        if constexpr (Op::kind == imm_kind::logic) flags_logic<S>(r);
        if constexpr (Op::kind == imm_kind::add) flags_add<S>(s, d, r);
        if constexpr (Op::kind == imm_kind::sub) flags_sub<S>(s, d, r);
        if constexpr (Op::kind == imm_kind::cmp)
            flags_cmp<S>(s, d, r);
        else
            dst.write(r);
        charge(imm_cycles<Op, S, Ea>());
    }
};

// ORI, ANDI, EORI to CCR: the five condition codes combined with the low
// bits of the immediate word; the system byte is left alone.
template <class Op> void ccr_form() {
    u32 imm = fetch16() & 0x1f;
    unpack_ccr(Op::calc(pack_ccr(), imm));
    charge(20);
}

template <class Op> constexpr auto op_sizes() {
    return join(ops_over<imm_form<Op, sz_b>>(ea_data_alterable{}), ops_over<imm_form<Op, sz_w>>(ea_data_alterable{}),
                ops_over<imm_form<Op, sz_l>>(ea_data_alterable{}));
}

constexpr auto ops = join(op_sizes<op_or>(), op_sizes<op_and>(), op_sizes<op_sub>(), op_sizes<op_add>(),
                          op_sizes<op_eor>(), op_sizes<op_cmp>(),
                          std::array<m68k_op, 3>{{
                              {"op_ori_ccr", ccr_form<op_or>, 0x003c, 0xffff, 0},
                              {"op_andi_ccr", ccr_form<op_and>, 0x023c, 0xffff, 0},
                              {"op_eori_ccr", ccr_form<op_eor>, 0x0a3c, 0xffff, 0},
                          }});

} // namespace

m68k_op_list m68k_ops_immediate(void) { return ops; }
