// Shifts and rotates of line E: ASL, ASR, LSL, LSR, ROL, ROR, ROXL, ROXR.
//
// Register forms shift the low byte, word or long of Dy by a count of 1-8
// from bits 9-11 (0 meaning 8) or by Dx mod 64, and cost 6 (long: 8) plus 2
// per count. Memory forms shift one word by one bit.
//
// Every count from 0 to 63 gives the MC68000's result and flags, also
// counts at or beyond the operand size; the arithmetic is 64 bits wide so
// that no shift in it reaches the width of its type.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// A shift's result cut to the size, its carry (bit 8; also X unless the kind
// keeps it) and its overflow (bit 7).
struct shifted {
    u32 r, c, v;
};

template <int bits> constexpr u32 mask_of = bits == 32 ? 0xffffffffu : (1u << bits) - 1;
template <int bits> inline s32 sign_extend(u32 v) {
    if constexpr (bits == 8) return (s8)v;
    if constexpr (bits == 16) return (s16)v;
    return (s32)v;
}

// Each kind: its name, the kind field (bits 3-4 of a register form, bits 9-10
// of a memory form), the direction bit (1 left), whether it stores X, and
// apply<bits>(v, n, x): v shifted by a count n of 1 to 63, x the extend bit.

// ASL: V is set when the sign changed at any step, that is when the top
// n + 1 bits of v (zeros below bit 0 included) are not all equal.
struct asl_kind {
    static constexpr name_str name = "op_asl";
    static constexpr u16 kind = 0, left = 1;
    static constexpr bool sets_x = true, through_x = false;
    template <int bits> static shifted apply(u32 v, u32 n, u32) {
        u64 w = (u64)v << n;
        s64 top = (s64)((u64)v << (64 - bits)) >> (63 - n);
        return {(u32)w & mask_of<bits>, (u32)(w >> (bits - 8)), (u64)top + 1 > 1 ? 0x80u : 0u};
    }
};
struct lsl_kind {
    static constexpr name_str name = "op_lsl";
    static constexpr u16 kind = 1, left = 1;
    static constexpr bool sets_x = true, through_x = false;
    template <int bits> static shifted apply(u32 v, u32 n, u32) {
        u64 w = (u64)v << n;
        return {(u32)w & mask_of<bits>, (u32)(w >> (bits - 8)), 0};
    }
};
// Right shifts: t is v shifted by n - 1, so its bit 0 is the last bit out.
struct asr_kind {
    static constexpr name_str name = "op_asr";
    static constexpr u16 kind = 0, left = 0;
    static constexpr bool sets_x = true, through_x = false;
    template <int bits> static shifted apply(u32 v, u32 n, u32) {
        s64 t = (s64)sign_extend<bits>(v) >> (n - 1);
        return {(u32)(t >> 1) & mask_of<bits>, (u32)t << 8, 0};
    }
};
struct lsr_kind {
    static constexpr name_str name = "op_lsr";
    static constexpr u16 kind = 1, left = 0;
    static constexpr bool sets_x = true, through_x = false;
    template <int bits> static shifted apply(u32 v, u32 n, u32) {
        u64 t = (u64)v >> (n - 1);
        return {(u32)(t >> 1), (u32)t << 8, 0};
    }
};
// Rotates by n mod the size; C is the bit that came round last.
struct rol_kind {
    static constexpr name_str name = "op_rol";
    static constexpr u16 kind = 3, left = 1;
    static constexpr bool sets_x = false, through_x = false;
    template <int bits> static shifted apply(u32 v, u32 n, u32) {
        u32 k = n & (bits - 1);
        u32 r = (u32)(((u64)v << k) | ((u64)v >> (bits - k))) & mask_of<bits>;
        return {r, r << 8, 0};
    }
};
struct ror_kind {
    static constexpr name_str name = "op_ror";
    static constexpr u16 kind = 3, left = 0;
    static constexpr bool sets_x = false, through_x = false;
    template <int bits> static shifted apply(u32 v, u32 n, u32) {
        u32 k = n & (bits - 1);
        u32 r = (u32)(((u64)v >> k) | ((u64)v << (bits - k))) & mask_of<bits>;
        return {r, (r >> (bits - 1)) << 8, 0};
    }
};
// Rotates through X: the bits + 1 bits X:v rotated by n mod (bits + 1); the
// new X is bit `bits` of the rotated value.
struct roxl_kind {
    static constexpr name_str name = "op_roxl";
    static constexpr u16 kind = 2, left = 1;
    static constexpr bool sets_x = true, through_x = true;
    template <int bits> static shifted apply(u32 v, u32 n, u32 x) {
        u32 k = n % (bits + 1);
        u64 z = (u64)x << bits | v;
        u64 rot = (z << k) | (z >> (bits + 1 - k));
        return {(u32)rot & mask_of<bits>, (u32)(rot >> (bits - 8)), 0};
    }
};
struct roxr_kind {
    static constexpr name_str name = "op_roxr";
    static constexpr u16 kind = 2, left = 0;
    static constexpr bool sets_x = true, through_x = true;
    template <int bits> static shifted apply(u32 v, u32 n, u32 x) {
        u32 k = n % (bits + 1);
        u64 z = (u64)x << bits | v;
        u64 rot = (z >> k) | (z << (bits + 1 - k));
        return {(u32)rot & mask_of<bits>, (u32)(rot >> (bits - 8)), 0};
    }
};

template <class K, class S> inline void store_flags(const shifted &o) {
    m68k_flag_n = o.r >> S::nshift;
    m68k_flag_notz = o.r;
    m68k_flag_c = o.c;
    if constexpr (K::sets_x) m68k_flag_x = o.c;
    m68k_flag_v = o.v;
}

// K.S #q,Dy and K.S Dx,Dy. The count is read before Dy is written, so
// ASL.B D0,D0 shifts by what D0 held.
template <class K, class S, bool by_register> struct register_form {
    static constexpr int bits = 8 * S::bytes;
    // The count operand's tag.
    static constexpr auto count_tag = [] {
        if constexpr (by_register)
            return name_str("_dn");
        else
            return name_str("_q");
    }();
    static void run() {
        u32 n = by_register ? dreg(reg_hi()) & 63 : ((reg_hi() - 1) & 7) + 1;
        charge(2 * (int)n);
        dreg_operand<S> dy{&dreg(reg_lo())};
        u32 v = dy.read();
        if (by_register && n == 0) {
            // Nothing moves: N and Z from v, V clear, C clear or (through X)
            // a copy of X, X kept.
            m68k_flag_n = v >> S::nshift;
            m68k_flag_notz = v;
            m68k_flag_c = K::through_x ? m68k_flag_x : 0;
            m68k_flag_v = 0;
        } else {
            shifted o = K::template apply<bits>(v, n, x_in());
            store_flags<K, S>(o);
            dy.write(o.r);
        }
        charge(S::bytes == 4 ? 8 : 6);
    }
    static constexpr m68k_op record() {
        return {op_name<K::name, "_", S::tag, count_tag, "_dn">, run,
                (u16)(0xe000 | K::left << 8 | size_field<S> << 6 | (by_register ? 0x20 : 0) | K::kind << 3), 0xf1f8,
                0};
    }
};

// K.W <ea>: one word shifted by one bit, written back where it was read.
template <class K> struct memory_form {
    static constexpr auto name = name_join<K::name, "_w">;
    static constexpr u16 match = (u16)(0xe0c0 | K::kind << 9 | K::left << 8), mask = 0xffc0;
    template <class Ea> static void run() {
        auto m = ea_operand<Ea, sz_w>(reg_lo());
        shifted o = K::template apply<16>(m.read(), 1, x_in());
        store_flags<K, sz_w>(o);
        m.write(o.r);
        charge(8 + ea_cycles<Ea, sz_w>);
    }
};

template <class K> constexpr auto kind_forms() {
    return join(std::array<m68k_op, 6>{register_form<K, sz_b, false>::record(), register_form<K, sz_w, false>::record(),
                                       register_form<K, sz_l, false>::record(), register_form<K, sz_b, true>::record(),
                                       register_form<K, sz_w, true>::record(), register_form<K, sz_l, true>::record()},
                ops_over<memory_form<K>>(ea_memory_alterable{}));
}

constexpr auto ops = join(kind_forms<asl_kind>(), kind_forms<asr_kind>(), kind_forms<lsl_kind>(),
                          kind_forms<lsr_kind>(), kind_forms<roxl_kind>(), kind_forms<roxr_kind>(),
                          kind_forms<rol_kind>(), kind_forms<ror_kind>());
static_assert(ops.size() == 8 * 15);

} // namespace

m68k_op_list m68k_ops_shift(void) { return ops; }
