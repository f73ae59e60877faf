// MOVEM: a register list to memory or loaded from memory, in words or longs.
//
// The mask is the first extension word; the effective address's extension
// words follow it. The mask walks the sixteen-register file D0-D7, A0-A7
// from bit 0; for -(An) it is reversed (bit 0 is A7) and the registers are
// stored from the highest address down, each long as two word writes, low
// word first. No flag changes. The cost is the form's base plus 2 cycles per
// byte moved.
//
// Where this differs from the MC68000: a load reads nothing past the last
// listed register (the chip makes one more word read).

#include <bit>

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

template <class S> constexpr u16 size_bit = S::bytes == 4 ? 0x40 : 0x00;

// The mask walks the file in two halves of eight bits, one register array
// each: D0-D7 then A0-A7, or for -(An) A7-A0 then D7-D0.

// Stores the listed registers of half (bit j: half[j]) from address a up;
// the address after them.
template <class S> inline u32 store_up(u32 a, const u32 *half, u32 bits) {
    for (; bits; bits &= bits - 1) {
        S::write(a, half[std::countr_zero(bits)]);
        a += S::bytes;
    }
    return a;
}

// Stores the listed registers of half (bit j: half[7 - j]) from address a
// down, a long as two word writes, low word first; the lowest address.
template <class S> inline u32 store_down(u32 a, const u32 *half, u32 bits) {
    m68k_context *x = m68k_current;
    for (; bits; bits &= bits - 1) {
        const u32 v = half[7 - std::countr_zero(bits)];
        if constexpr (S::bytes == 4) {
            a -= 4;
            x->write_word(a + 2, v & 0xffff);
            x->write_word(a, v >> 16);
        } else {
            a -= 2;
            x->write_word(a, v & 0xffff);
        }
    }
    return a;
}

// Loads the listed registers of half (bit j: half[j]) from address a up,
// words sign-extended; the address after them.
template <class S> inline u32 load_up(u32 a, u32 *half, u32 bits) {
    for (; bits; bits &= bits - 1) {
        u32 v = S::read(a);
        if constexpr (S::bytes == 2) v = (u32)(s32)(s16)v;
        half[std::countr_zero(bits)] = v;
        a += S::bytes;
    }
    return a;
}

template <class S> struct movem_store {
    static constexpr auto name = name_join<"op_movem_", S::tag, "_list">;
    static constexpr u16 match = 0x4880 | size_bit<S>, mask = 0xffc0;
    template <class Ea> static void run() {
        m68k_context *x = m68k_current;
        const u32 n = reg_lo();
        const u32 mask_bits = fetch16();
        if constexpr (Ea::mode == 4) {
            // -(An): registers from A7 down to D0; An takes the final address
            // after the loop, so a listed An is stored with its old value.
            const u32 start = x->areg[n];
            u32 a = store_down<S>(start, x->areg, mask_bits & 0xff);
            a = store_down<S>(a, x->dreg, mask_bits >> 8);
            x->areg[n] = a;
            charge(8 + 2 * (int)(start - a));
        } else {
            const u32 start = ea_address<Ea>(n);
            u32 a = store_up<S>(start, x->dreg, mask_bits & 0xff);
            a = store_up<S>(a, x->areg, mask_bits >> 8);
            charge(4 + Ea::time_bw + 2 * (int)(a - start));
        }
    }
};

template <class S> struct movem_load {
    static constexpr auto name = name_join<"op_movem_", S::tag>;
    static constexpr name_str suffix = "_list";
    static constexpr u16 match = 0x4c80 | size_bit<S>, mask = 0xffc0;
    template <class Ea> static void run() {
        m68k_context *x = m68k_current;
        const u32 n = reg_lo();
        const u32 mask_bits = fetch16();
        // The running address is held apart from the registers, so loading
        // An or an index register does not move the later transfers.
        const u32 start = Ea::mode == 3 ? x->areg[n] : ea_address<Ea>(n);
        u32 a = load_up<S>(start, x->dreg, mask_bits & 0xff);
        a = load_up<S>(a, x->areg, mask_bits >> 8);
        if constexpr (Ea::mode == 3) x->areg[n] = a; // replaces a value loaded into An
        charge(8 + Ea::time_bw + 2 * (int)(a - start));
    }
};

using store_modes = ea_list<ea_aind, ea_adec, ea_a7dec, ea_ad16, ea_ad8x, ea_aw, ea_al>;
using load_modes = ea_list<ea_aind, ea_ainc, ea_a7inc, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_pcd16, ea_pcd8x>;

constexpr auto ops = join(ops_over<movem_store<sz_w>>(store_modes{}), ops_over<movem_store<sz_l>>(store_modes{}),
                          ops_over<movem_load<sz_w>>(load_modes{}), ops_over<movem_load<sz_l>>(load_modes{}));
static_assert(ops.size() == 32);

} // namespace

m68k_op_list m68k_ops_movem(void) { return ops; }
