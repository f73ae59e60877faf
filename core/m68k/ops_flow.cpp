// Branches, jumps and subroutines: BRA, BSR and Bcc (short and word
// displacement), DBcc, JMP, JSR, RTS, RTR.
//
// Every change of the PC re-bases the live PC through the fetch map and
// tests the new PC for an odd address, which enters the address error after
// the instruction's own stack and register effects. The one exception is the
// short conditional branch, the most frequent instruction of all: it moves
// the host pointer directly while its target stays in the same 64 KB bank.
//
// Where this differs from the MC68000: a short conditional branch drops bit
// 0 of its displacement and never raises the address error, so an odd
// displacement lands on the even address below the odd target and
// displacement 0xFF branches to the branch itself. Cycle counts are the
// chip's.

#include <type_traits>

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// The 8-bit displacement of a short branch, sign-extended.
inline u32 disp8() { return (u32)(s32)(s8)m68k_opcode; }

// The word-displacement target: ext (the extension word's address) plus the
// signed word there. The live PC ends past the extension word.
inline u32 word_target() {
    u32 ext = live_pc();
    return ext + fetch16s();
}

// BRA.S and BSR.S: the opword's address is always even, so the target is odd
// exactly when the displacement is.
void op_bra_s() { jump(live_pc() + disp8(), 10); }
void op_bra_w() { jump(word_target(), 10); }

void op_bsr_s() {
    u32 ext = live_pc();
    push32(ext);
    jump(ext + disp8(), 18);
}
void op_bsr_w() {
    u32 target = word_target();
    push32(live_pc());
    jump(target, 18);
}

// Bcc.S: the target with bit 0 of the displacement cleared. Within the
// current 64 KB bank the host pointer just moves; a target in another bank
// (or across the top of the address space) is re-based through the fetch
// map, whose banks need not lie side by side in host memory.
template <int cc> void bcc_s() {
    if (!cond<cc>()) return charge(8);
    u32 disp = (u32)(s32)(s8)(m68k_opcode & 0xfe);
    u32 from = live_pc(), to = from + disp;
    if ((from ^ to) >> 16)
        set_pc(to);
    else
        m68k_pc_host += (uintptr_t)(intptr_t)(s32)disp;
    charge(10);
}

template <int cc> void bcc_w() {
    if (!cond<cc>()) {
        m68k_pc_host += 2;
        return charge(12);
    }
    jump(word_target(), 10);
}

// DBcc: a true condition falls through; otherwise the low word of Dn counts
// down, and the loop branches until it has gone from 0 to 0xFFFF.
template <int cc> void dbcc() {
    if (cond<cc>()) {
        m68k_pc_host += 2;
        return charge(12);
    }
    u32 &r = dreg(reg_lo());
    u32 count = (r - 1) & 0xffff;
    r = (r & 0xffff0000u) | count;
    if (count == 0xffff) {
        m68k_pc_host += 2;
        return charge(14);
    }
    jump(word_target(), 10);
}

// JMP's cost per control mode; JSR costs 8 more.
template <class Ea> constexpr int jmp_cycles = std::is_same_v<Ea, ea_aind>                                   ? 8
                                               : std::is_same_v<Ea, ea_ad8x> || std::is_same_v<Ea, ea_pcd8x> ? 14
                                               : std::is_same_v<Ea, ea_al>                                   ? 12
                                                                                                             : 10;

struct jmp_form {
    static constexpr name_str name = "op_jmp";
    static constexpr u16 match = 0x4ec0, mask = 0xffc0;
    template <class Ea> static void run() { jump(ea_address<Ea>(reg_lo()), jmp_cycles<Ea>); }
};

// The target is formed before the push, so JSR (A7) and an A7 index use A7
// as it was; the return address is the live PC past the extension words.
struct jsr_form {
    static constexpr name_str name = "op_jsr";
    static constexpr u16 match = 0x4e80, mask = 0xffc0;
    template <class Ea> static void run() {
        u32 target = ea_address<Ea>(reg_lo());
        push32(live_pc());
        jump(target, jmp_cycles<Ea> + 8);
    }
};

void op_rts() { jump(pop32(), 16); }

// RTR: the popped word's low five bits become the condition codes, which
// stay changed when the return address is odd; T, S and I are untouched.
void op_rtr() {
    unpack_ccr(pop16() & 0x1f);
    jump(pop32(), 20);
}

// Bcc over the fourteen conditions HI..LE (codes 2-15), DBcc over all sixteen.
template <size_t... I> constexpr auto bcc_ops(std::index_sequence<I...>) {
    constexpr size_t n = sizeof...(I);
    return join(std::array<m68k_op, n>{m68k_op{op_name<"op_b", cc_tag[I + 2], "_s">, bcc_s<I + 2>,
                                               (u16)(0x6000 | (I + 2) << 8), 0xff00, M68K_OPW_NOT_DISP0}...},
                std::array<m68k_op, n>{m68k_op{op_name<"op_b", cc_tag[I + 2], "_w">, bcc_w<I + 2>,
                                               (u16)(0x6000 | (I + 2) << 8), 0xffff, 0}...});
}
template <size_t... C> constexpr auto dbcc_ops(std::index_sequence<C...>) {
    return std::array<m68k_op, sizeof...(C)>{
        m68k_op{op_name<"op_db", cc_tag[C]>, dbcc<C>, (u16)(0x50c8 | C << 8), 0xfff8, 0}...};
}

constexpr auto ops = join(std::array<m68k_op, 6>{{
                              {"op_bra_s", op_bra_s, 0x6000, 0xff00, M68K_OPW_NOT_DISP0},
                              {"op_bra_w", op_bra_w, 0x6000, 0xffff, 0},
                              {"op_bsr_s", op_bsr_s, 0x6100, 0xff00, M68K_OPW_NOT_DISP0},
                              {"op_bsr_w", op_bsr_w, 0x6100, 0xffff, 0},
                              {"op_rts", op_rts, 0x4e75, 0xffff, 0},
                              {"op_rtr", op_rtr, 0x4e77, 0xffff, 0},
                          }},
                          bcc_ops(std::make_index_sequence<14>{}), dbcc_ops(std::make_index_sequence<16>{}),
                          ops_over<jmp_form>(ea_control{}), ops_over<jsr_form>(ea_control{}));

} // namespace

m68k_op_list m68k_ops_flow(void) { return ops; }
