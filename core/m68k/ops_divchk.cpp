// DIVU, DIVS and CHK: the word-operand instructions that can trap on their
// data (zero divide, vector 5; CHK, vector 6). The source operand is read
// first, so a trap pushes the address of the next instruction. X is never
// touched.
//
// Where this differs from the MC68000:
// - a division overflow sets V and leaves N, Z and C as they were (chip: C
//   cleared, N and Z undefined);
// - DIVS of 0x80000000 by -1 gives quotient and remainder 0 with Z set and
//   V clear (chip: overflow);
// - a zero divide leaves every flag as it was (chip: C cleared) and costs 38
//   plus the whole instruction time (chip: 38 plus the addressing time);
// - division always takes the instruction's longest time (plus addressing;
//   DIVU (xxx).L and (d8,PC,Xn) 10 more), never a shorter data-dependent one;
// - a CHK trap costs 40 plus the whole instruction time (chip: 40 plus the
//   addressing time), and without a trap CHK changes no flag; with one it
//   sets only N (chip: Z, V, C undefined, and N undefined without a trap).

#include <type_traits>

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

template <class Ea> constexpr int divu_cycles =
    140 + ea_cycles<Ea, sz_w> + (std::is_same_v<Ea, ea_al> || std::is_same_v<Ea, ea_pcd8x> ? 10 : 0);
template <class Ea> constexpr int divs_cycles = 158 + ea_cycles<Ea, sz_w>;
template <class Ea> constexpr int chk_cycles = 10 + ea_cycles<Ea, sz_w>;

// Divide by zero: the trap, then the instruction's own time; Dn and the
// flags keep their values.
void zero_divide(int cost) {
    m68k_exception(5, live_pc(), 38);
    charge(cost);
}

// A quotient and remainder that fit: Dn = remainder:quotient, flags from the
// quotient word.
void store_quotient(u32 &dn, u32 quotient, u32 remainder) {
    dn = (remainder << 16) | (quotient & 0xffff);
    m68k_flag_n = quotient >> 8;
    m68k_flag_notz = quotient & 0xffff;
    m68k_flag_v = 0;
    m68k_flag_c = 0;
}

struct divu_form {
    static constexpr name_str name = "op_divu";
    static constexpr name_str suffix = "_dn";
    static constexpr u16 match = 0x80c0, mask = 0xf1c0;
    template <class Ea> static void run() {
        u32 divisor = ea_operand<Ea, sz_w>(reg_lo()).read();
        if (divisor == 0) return zero_divide(divu_cycles<Ea>);
        u32 &dn = dreg(reg_hi());
        u32 quotient = dn / divisor;
        if (quotient > 0xffff)
            m68k_flag_v = 0x80;
        else
            store_quotient(dn, quotient, dn % divisor);
        charge(divu_cycles<Ea>);
    }
};

struct divs_form {
    static constexpr name_str name = "op_divs";
    static constexpr name_str suffix = "_dn";
    static constexpr u16 match = 0x81c0, mask = 0xf1c0;
    template <class Ea> static void run() {
        s32 divisor = (s16)ea_operand<Ea, sz_w>(reg_lo()).read();
        if (divisor == 0) return zero_divide(divs_cycles<Ea>);
        u32 &dn = dreg(reg_hi());
        // The one quotient a 32-bit host division cannot form (x86 traps on
        // it): taken as 0 remainder 0, before any division is tried.
        if (dn == 0x80000000u && divisor == -1) {
            store_quotient(dn, 0, 0);
        } else {
            s32 dividend = (s32)dn;
            s32 quotient = dividend / divisor;  // truncated toward zero
            s32 remainder = dividend % divisor; // with the dividend's sign
            if (quotient < -32768 || quotient > 32767)
                m68k_flag_v = 0x80;
            else
                store_quotient(dn, (u32)quotient & 0xffff, (u32)remainder & 0xffff);
        }
        charge(divs_cycles<Ea>);
    }
};

struct chk_form {
    static constexpr name_str name = "op_chk";
    static constexpr name_str suffix = "_dn";
    static constexpr u16 match = 0x4180, mask = 0xf1c0;
    template <class Ea> static void run() {
        s32 bound = (s16)ea_operand<Ea, sz_w>(reg_lo()).read();
        s32 value = (s16)dreg(reg_hi());
        if (value < 0 || value > bound) {
            m68k_flag_n = value < 0 ? 0x80 : 0;
            m68k_exception(6, live_pc(), 40);
        }
        charge(chk_cycles<Ea>);
    }
};

constexpr auto ops =
    join(ops_over<divu_form>(ea_data{}), ops_over<divs_form>(ea_data{}), ops_over<chk_form>(ea_data{}));

} // namespace

m68k_op_list m68k_ops_divchk(void) { return ops; }
