#pragma once
// What every opcode handler of the 68000 interpreter shares: instruction and
// extension-word fetch, the live PC, registers, the effective-address modes,
// operand access by size, the condition-flag formulas, the sixteen condition
// tests, the status register, cycle charging, the two exception entries, and
// the registration records from which the jump table is built.
//
// A handler takes no arguments and works on m68k_current, m68k_opcode and
// the live globals of m68k.h. When it starts, m68k_pc_host points at the word
// after its opword.
//
// Handler families live in files of their own (ops_*.cpp). Each file holds a
// constexpr table of m68k_op records, usually generated from templates with
// the helpers at the end of this header, and one function m68k_ops_<family>()
// that returns it; table.cpp lists the families and builds the table.
//
// A family over one effective-address operand is a struct with the name
// prefix, the fixed opword bits and a run template over the modes:
//
//   struct move_to_sr {
//       static constexpr name_str name = "op_move_to_sr";
//       static constexpr u16 match = 0x46c0, mask = 0xffc0;
//       template <class Ea> static void run() {
//           u32 v = ea_operand<Ea, sz_w>(reg_lo()).read();  // ext words, (An)+ step, read
//           write_sr(v, 12 + ea_cycles<Ea, sz_w>);
//       }
//   };
//   constexpr auto ops = join(ops_over<move_to_sr>(ea_data{}), ...);
//   m68k_op_list m68k_ops_system(void) { return ops; }
//
// ops_over names each record name + "_" + mode tag (+ an optional suffix
// member, e.g. "_dn"), ORs the mode's field into match and mask and excludes
// register 7 for (An)+ / -(An). ops_over2 does the same for MOVE's source and
// destination pair. Sizes are sz_b, sz_w, sz_l (tag, mask, read/write); a
// form templated on its size names itself with
// name_join<"op_add_", S::tag>.
//
// Order inside a handler, as the memory callbacks can observe it: an
// operand's extension words are consumed and its (An)+ / -(An) stepped by
// ea_operand, before that operand's access; the source operand comes first;
// flags are stored before a memory result is written; the cost is charged
// last.

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "core/m68k/m68k.h"

// ---------------------------------------------------------------------------
// Exception entries and their cycle table.

// Standard exception: charges cost, pushes pushed_pc and the packed SR on the
// supervisor stack, loads the PC from vector (bit 0 cleared) and sets S.
void m68k_exception(int vector, u32 pushed_pc, int cost);
// Address error for a jump, branch or return to the odd address target:
// writes the 14-byte frame, enters vector 3 and ends the run slice.
void m68k_address_error(u32 target);

// Exception costs by vector number (interrupt entries and TRAP read it).
constexpr std::array<s32, 256> m68k_make_exception_cycles() {
    std::array<s32, 256> t{};
    for (int v = 0; v < 256; v++) {
        if (v <= 1) t[v] = 4;
        else if (v <= 3) t[v] = 50;
        else if (v == 4) t[v] = 34;
        else if (v == 5) t[v] = 38;
        else if (v == 6) t[v] = 40;
        else if (v <= 9) t[v] = 34;
        else if (v <= 14) t[v] = 4;
        else if (v == 15) t[v] = 44;
        else if (v <= 23) t[v] = 4;
        else if (v <= 31) t[v] = 44;
        else if (v <= 47) t[v] = 34;
        else t[v] = 4;
    }
    return t;
}
inline constexpr std::array<s32, 256> m68k_exception_cycles = m68k_make_exception_cycles();

// ---------------------------------------------------------------------------
// Registration.

// Constraints on an m68k_op's opwords beyond match and mask.
constexpr u8 M68K_OPW_NOT_R7_LOW = 0x01;  // bits 0-2 never 7 ((An)+ / -(An) with A0-A6)
constexpr u8 M68K_OPW_NOT_R7_HIGH = 0x02; // bits 9-11 never 7
constexpr u8 M68K_OPW_NOT_DISP0 = 0x04;   // bits 0-7 never 0 (short branches)

// One handler and the opwords of its form: every w with (w & mask) == match
// that the flags do not exclude.
struct m68k_op {
    const char *name = nullptr; // the handler's scheme name, "op_move_l_ad16_ainc"
    m68k_handler handler = nullptr;
    u16 match = 0;
    u16 mask = 0;
    u8 flags = 0;
};

// True when the opword belongs to the form the record describes.
constexpr bool m68k_op_covers(const m68k_op &op, u32 w) {
    if ((w & op.mask) != op.match) return false;
    if ((op.flags & M68K_OPW_NOT_R7_LOW) && (w & 7) == 7) return false;
    if ((op.flags & M68K_OPW_NOT_R7_HIGH) && ((w >> 9) & 7) == 7) return false;
    if ((op.flags & M68K_OPW_NOT_DISP0) && (w & 0xff) == 0) return false;
    return true;
}

typedef std::span<const m68k_op> m68k_op_list;

// The handler families, one source file each.
m68k_op_list m68k_ops_system(void);     // ops_system.cpp: SR writers, RTE, STOP, RESET, MOVE USP, TRAP, TRAPV, illegal, line A/F
m68k_op_list m68k_ops_flow(void);       // ops_flow.cpp: BRA, BSR, Bcc, DBcc, JMP, JSR, RTS, RTR
m68k_op_list m68k_ops_divchk(void);     // ops_divchk.cpp: DIVU, DIVS, CHK
m68k_op_list m68k_ops_immediate(void);  // ops_immediate.cpp: ORI, ANDI, SUBI, ADDI, EORI, CMPI, the CCR forms
m68k_op_list m68k_ops_bit(void);        // ops_bit.cpp: BTST, BCHG, BCLR, BSET, MOVEP
m68k_op_list m68k_ops_move(void);       // ops_move.cpp: MOVE, MOVEA
m68k_op_list m68k_ops_single(void);     // ops_single.cpp: NEGX, CLR, NEG, NOT, TST, TAS, NBCD, EXT, SWAP
m68k_op_list m68k_ops_movem(void);      // ops_movem.cpp: MOVEM
m68k_op_list m68k_ops_misc(void);       // ops_misc.cpp: LEA, PEA, LINK, UNLK, NOP, MOVE from SR, MOVE to CCR
m68k_op_list m68k_ops_scc(void);        // ops_scc.cpp: Scc
m68k_op_list m68k_ops_quick(void);      // ops_quick.cpp: ADDQ, SUBQ, MOVEQ
m68k_op_list m68k_ops_logic(void);      // ops_logic.cpp: OR, AND, EOR
m68k_op_list m68k_ops_arith(void);      // ops_arith.cpp: ADD, SUB, CMP
m68k_op_list m68k_ops_addr_arith(void); // ops_addr_arith.cpp: ADDA, SUBA, CMPA
m68k_op_list m68k_ops_extended(void);   // ops_extended.cpp: ADDX, SUBX, CMPM, ABCD, SBCD
m68k_op_list m68k_ops_mulexg(void);     // ops_mulexg.cpp: MULU, MULS, EXG
m68k_op_list m68k_ops_shift(void);      // ops_shift.cpp: ASL, ASR, LSL, LSR, ROXL, ROXR, ROL, ROR

struct m68k_family {
    const char *name;
    m68k_op_list (*ops)(void);
};
// Every family, in the order the table build stores them.
std::span<const m68k_family> m68k_families(void);

// Fills m68k_jump_table (op_illegal first, then every family's forms) and
// sets m68k_table_built. m68k_run does this on its first call.
void m68k_build_table(void);
// The scheme name of a registered handler, or null.
const char *m68k_handler_name(m68k_handler handler);
// The registered handler of that name, or null.
m68k_handler m68k_find_handler(const char *name);

// For tools and tests: runs exactly one instruction of m68k_current, with no
// interrupt acceptance, trace step or stopped test, starting from
// cycles_left = 0; returns the cycles it charged (0 - cycles_left after it).
int m68k_execute_one(void);

void op_illegal(void);

namespace m68k {

// ---------------------------------------------------------------------------
// Compile-time names: handler names are composed from their parts when the
// table is generated, so that each handler keeps its scheme name.

template <size_t N> struct name_str {
    char s[N]{};
    constexpr name_str() = default;
    template <size_t M> constexpr name_str(const char (&a)[M]) {
        static_assert(M <= N);
        for (size_t i = 0; i < M; i++) s[i] = a[i];
    }
    constexpr size_t length() const {
        size_t n = 0;
        while (n < N && s[n]) n++;
        return n;
    }
};
template <size_t N> name_str(const char (&)[N]) -> name_str<N>;

template <name_str... P> struct name_cat {
    static constexpr auto make() {
        name_str<(P.length() + ... + 0) + 1> r;
        size_t k = 0;
        ((
             [&] {
                 for (size_t i = 0; i < P.length(); i++) r.s[k++] = P.s[i];
             }()),
         ...);
        r.s[k] = 0;
        return r;
    }
    static constexpr auto value = make();
};
// The concatenation of the parts, as a name_str (for names built from parts)
// and as a string with static storage.
template <name_str... P> inline constexpr auto name_join = name_cat<P...>::value;
template <name_str... P> inline constexpr const char *op_name = name_cat<P...>::value.s;

// ---------------------------------------------------------------------------
// Instruction words and the live PC.

// One 68000 word from host memory (held in host byte order).
inline u32 host16(uintptr_t p) {
    u16 w;
    std::memcpy(&w, reinterpret_cast<const void *>(p), 2);
    return w;
}
// The next extension word, zero-extended; advances the live PC.
inline u32 fetch16() {
    uintptr_t p = m68k_pc_host;
    m68k_pc_host = p + 2;
    return host16(p);
}
// The next extension word, sign-extended (displacements, absolute short).
inline u32 fetch16s() { return (u32)(s32)(s16)fetch16(); }
// Two extension words, the first the high half.
inline u32 fetch32() {
    u32 hi = fetch16();
    return (hi << 16) | fetch16();
}
// The 68000 address of the word the live PC points at.
inline u32 live_pc() { return (u32)(m68k_pc_host - m68k_pc_base); }
// The address of the opword; valid before a handler fetches extension words.
inline u32 opword_pc() { return live_pc() - 2; }
// Loads the PC: re-bases the live PC through the current context's fetch map.
inline void set_pc(u32 pc) {
    m68k_pc_base = m68k_current->fetch_bank[(pc >> 16) & 0xff] - (pc & 0xff000000u);
    m68k_pc_host = m68k_pc_base + pc;
}

// ---------------------------------------------------------------------------
// Cycles and registers.

inline void charge(int cycles) { m68k_current->cycles_left -= cycles; }

// Register fields of the opword.
inline u32 reg_lo() { return m68k_opcode & 7; }
inline u32 reg_hi() { return (m68k_opcode >> 9) & 7; }

inline u32 &dreg(u32 n) { return m68k_current->dreg[n]; }
inline u32 &areg(u32 n) { return m68k_current->areg[n]; }
// The sixteen-register file: 0-7 D0-D7, 8-15 A0-A7.
inline u32 &reg(u32 n) { return m68k_reg(*m68k_current, n); }

// Jumps to target: an odd target enters the address error instead of
// charging the instruction's cost.
inline void jump(u32 target, int cost) {
    set_pc(target);
    if (target & 1)
        m68k_address_error(target);
    else
        charge(cost);
}

// Stack of the active A7. A push lowers A7 first; a pop reads, then raises.
inline void push32(u32 v) {
    m68k_context *x = m68k_current;
    x->areg[7] -= 4;
    x->write_long(x->areg[7], v);
}
inline void push16(u32 v) {
    m68k_context *x = m68k_current;
    x->areg[7] -= 2;
    x->write_word(x->areg[7], v & 0xffff);
}
inline u32 pop32() {
    m68k_context *x = m68k_current;
    u32 a = x->areg[7];
    u32 v = x->read_long(a);
    x->areg[7] = a + 4;
    return v;
}
inline u32 pop16() {
    m68k_context *x = m68k_current;
    u32 a = x->areg[7];
    u32 v = x->read_word(a) & 0xffff;
    x->areg[7] = a + 2;
    return v;
}

// Exchanges A7 and the inactive stack pointer (the S bit changed).
inline void swap_sp() {
    m68k_context *x = m68k_current;
    std::swap(x->areg[7], x->other_sp);
}

// ---------------------------------------------------------------------------
// Operand sizes. nshift brings the sign of a result to bit 7 (N and V) and,
// for bytes and words, the carry out of the top bit to bit 8 (C and X).

struct sz_b {
    static constexpr name_str tag = "b";
    static constexpr u32 bytes = 1, mask = 0xff;
    static constexpr int nshift = 0;
    static u32 read(u32 a) { return m68k_current->read_byte(a) & 0xff; }
    static void write(u32 a, u32 v) { m68k_current->write_byte(a, v & 0xff); }
};
struct sz_w {
    static constexpr name_str tag = "w";
    static constexpr u32 bytes = 2, mask = 0xffff;
    static constexpr int nshift = 8;
    static u32 read(u32 a) { return m68k_current->read_word(a) & 0xffff; }
    static void write(u32 a, u32 v) { m68k_current->write_word(a, v & 0xffff); }
};
struct sz_l {
    static constexpr name_str tag = "l";
    static constexpr u32 bytes = 4, mask = 0xffffffff;
    static constexpr int nshift = 24;
    static u32 read(u32 a) { return m68k_current->read_long(a); }
    static void write(u32 a, u32 v) { m68k_current->write_long(a, v); }
};

// ---------------------------------------------------------------------------
// Operands: what an effective address resolves to. read() gives the value
// zero-extended from its size; write() stores the low bits of the size.

template <class S> struct mem_operand {
    u32 addr;
    u32 read() const { return S::read(addr); }
    void write(u32 v) const { S::write(addr, v); }
};
// A data register: byte and word writes replace only the low bits.
template <class S> struct dreg_operand {
    u32 *r;
    u32 read() const { return *r & S::mask; }
    void write(u32 v) const { *r = (*r & ~S::mask) | (v & S::mask); }
};
// An address register: a word read is its low word; a write replaces all 32
// bits (callers sign-extend word values first).
template <class S> struct areg_operand {
    u32 *r;
    u32 read() const { return *r & S::mask; }
    void write(u32 v) const { *r = v; }
};
template <class S> struct imm_operand {
    u32 value;
    u32 read() const { return value; }
};

// (d8,An,Xn) and (d8,PC,Xn): reads the brief extension word. Bits 12-15 name
// the index register (D0-D7, A0-A7), bit 11 selects the whole register or its
// sign-extended low word, bits 0-7 are the displacement; bits 8-10 are ignored.
inline u32 index_address(u32 base) {
    u32 w = fetch16();
    u32 x = reg(w >> 12);
    if (!(w & 0x800)) x = (u32)(s32)(s16)x;
    return base + (u32)(s32)(s8)w + x;
}

// Byte accesses through A7 step it by 2 to keep the stack even.
template <class S> constexpr u32 a7_step = S::bytes == 1 ? 2 : S::bytes;

// ---------------------------------------------------------------------------
// Effective-address modes. Each has its handler-name tag, its mode field and
// fixed register (-1 when the register comes from the opword), whether it
// covers A0-A6 only, its effective-address times, and at<S>(n), which forms
// the operand of size S for register n: it consumes the mode's extension
// words and steps (An)+ / -(An) before any memory access.

struct ea_dn {
    static constexpr name_str tag = "dn";
    static constexpr u16 mode = 0;
    static constexpr int fixed_reg = -1;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 0, time_l = 0;
    template <class S> static dreg_operand<S> at(u32 n) { return {&m68k_current->dreg[n]}; }
};
struct ea_an {
    static constexpr name_str tag = "an";
    static constexpr u16 mode = 1;
    static constexpr int fixed_reg = -1;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 0, time_l = 0;
    template <class S> static areg_operand<S> at(u32 n) { return {&m68k_current->areg[n]}; }
};
struct ea_aind {
    static constexpr name_str tag = "aind";
    static constexpr u16 mode = 2;
    static constexpr int fixed_reg = -1;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 4, time_l = 8;
    template <class S> static mem_operand<S> at(u32 n) { return {areg(n)}; }
};
struct ea_ainc {
    static constexpr name_str tag = "ainc";
    static constexpr u16 mode = 3;
    static constexpr int fixed_reg = -1;
    static constexpr bool not_r7 = true;
    static constexpr int time_bw = 4, time_l = 8;
    template <class S> static mem_operand<S> at(u32 n) {
        u32 a = areg(n);
        areg(n) = a + S::bytes;
        return {a};
    }
};
struct ea_a7inc {
    static constexpr name_str tag = "a7inc";
    static constexpr u16 mode = 3;
    static constexpr int fixed_reg = 7;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 4, time_l = 8;
    template <class S> static mem_operand<S> at(u32) {
        u32 a = areg(7);
        areg(7) = a + a7_step<S>;
        return {a};
    }
};
struct ea_adec {
    static constexpr name_str tag = "adec";
    static constexpr u16 mode = 4;
    static constexpr int fixed_reg = -1;
    static constexpr bool not_r7 = true;
    static constexpr int time_bw = 6, time_l = 10;
    template <class S> static mem_operand<S> at(u32 n) { return {areg(n) -= S::bytes}; }
};
struct ea_a7dec {
    static constexpr name_str tag = "a7dec";
    static constexpr u16 mode = 4;
    static constexpr int fixed_reg = 7;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 6, time_l = 10;
    template <class S> static mem_operand<S> at(u32) { return {areg(7) -= a7_step<S>}; }
};
struct ea_ad16 {
    static constexpr name_str tag = "ad16";
    static constexpr u16 mode = 5;
    static constexpr int fixed_reg = -1;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 8, time_l = 12;
    template <class S> static mem_operand<S> at(u32 n) {
        u32 d = fetch16s();
        return {areg(n) + d};
    }
};
struct ea_ad8x {
    static constexpr name_str tag = "ad8x";
    static constexpr u16 mode = 6;
    static constexpr int fixed_reg = -1;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 10, time_l = 14;
    template <class S> static mem_operand<S> at(u32 n) { return {index_address(areg(n))}; }
};
struct ea_aw {
    static constexpr name_str tag = "aw";
    static constexpr u16 mode = 7;
    static constexpr int fixed_reg = 0;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 8, time_l = 12;
    template <class S> static mem_operand<S> at(u32) { return {fetch16s()}; }
};
struct ea_al {
    static constexpr name_str tag = "al";
    static constexpr u16 mode = 7;
    static constexpr int fixed_reg = 1;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 12, time_l = 16;
    template <class S> static mem_operand<S> at(u32) { return {fetch32()}; }
};
// PC-relative modes: the base is the address of the extension word itself.
// The operand is data, read through the read callbacks.
struct ea_pcd16 {
    static constexpr name_str tag = "pcd16";
    static constexpr u16 mode = 7;
    static constexpr int fixed_reg = 2;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 8, time_l = 12;
    template <class S> static mem_operand<S> at(u32) {
        u32 base = live_pc();
        return {base + fetch16s()};
    }
};
struct ea_pcd8x {
    static constexpr name_str tag = "pcd8x";
    static constexpr u16 mode = 7;
    static constexpr int fixed_reg = 3;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 10, time_l = 14;
    template <class S> static mem_operand<S> at(u32) {
        u32 base = live_pc();
        return {index_address(base)};
    }
};
// #imm: a byte is the low 8 bits of one word; a long is two words, high first.
struct ea_imm {
    static constexpr name_str tag = "imm";
    static constexpr u16 mode = 7;
    static constexpr int fixed_reg = 4;
    static constexpr bool not_r7 = false;
    static constexpr int time_bw = 4, time_l = 8;
    template <class S> static imm_operand<S> at(u32) {
        if constexpr (S::bytes == 4)
            return {fetch32()};
        else
            return {fetch16() & S::mask};
    }
};

// The operand of mode Ea and size S for register n (see at<S>).
template <class Ea, class S> inline auto ea_operand(u32 n) { return Ea::template at<S>(n); }
// The address of a control mode (LEA, PEA, JMP, JSR, MOVEM).
template <class Ea> inline u32 ea_address(u32 n) { return Ea::template at<sz_l>(n).addr; }
// The effective-address time of the mode for the size.
template <class Ea, class S> constexpr int ea_cycles = S::bytes == 4 ? Ea::time_l : Ea::time_bw;

// Lists of modes, by the 68000's addressing categories. (A7)+ and -(A7) come
// with their (An)+ and -(An) modes.
template <class... E> struct ea_list {};
using ea_all = ea_list<ea_dn, ea_an, ea_aind, ea_ainc, ea_adec, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_pcd16,
                       ea_pcd8x, ea_imm, ea_a7inc, ea_a7dec>;
using ea_data = ea_list<ea_dn, ea_aind, ea_ainc, ea_adec, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_pcd16, ea_pcd8x,
                        ea_imm, ea_a7inc, ea_a7dec>;
using ea_memory = ea_list<ea_aind, ea_ainc, ea_adec, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_pcd16, ea_pcd8x,
                          ea_imm, ea_a7inc, ea_a7dec>;
using ea_alterable = ea_list<ea_dn, ea_an, ea_aind, ea_ainc, ea_adec, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_a7inc,
                             ea_a7dec>;
using ea_data_alterable =
    ea_list<ea_dn, ea_aind, ea_ainc, ea_adec, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_a7inc, ea_a7dec>;
using ea_memory_alterable = ea_list<ea_aind, ea_ainc, ea_adec, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_a7inc, ea_a7dec>;
using ea_control = ea_list<ea_aind, ea_ad16, ea_ad8x, ea_aw, ea_al, ea_pcd16, ea_pcd8x>;
using ea_control_alterable = ea_list<ea_aind, ea_ad16, ea_ad8x, ea_aw, ea_al>;

// ---------------------------------------------------------------------------
// Condition flags (encodings in m68k.h). s source, d destination, r result,
// all 32-bit working values with byte and word operands zero-extended.

// The extend flag as 0 or 1, the carry into ADDX, SUBX, NEGX, ABCD, SBCD,
// NBCD and the ROXL/ROXR rotations.
inline u32 x_in() { return (m68k_flag_x >> 8) & 1; }

// Carry out of the 32-bit sum a + b, in bit 8.
constexpr u32 carry32(u32 a, u32 b) { return ((a >> 1) + (b >> 1) + (a & b & 1)) >> 23; }

// Moves and logic: C and V cleared, X kept.
template <class S> inline void flags_logic(u32 r) {
    m68k_flag_c = 0;
    m68k_flag_v = 0;
    m68k_flag_notz = r & S::mask;
    m68k_flag_n = r >> S::nshift;
}
// r = d + s.
template <class S> inline void flags_add(u32 s, u32 d, u32 r) {
    if constexpr (S::bytes == 4)
        m68k_flag_c = carry32(s, d);
    else
        m68k_flag_c = r >> S::nshift;
    m68k_flag_x = m68k_flag_c;
    m68k_flag_v = ((s ^ r) & (d ^ r)) >> S::nshift;
    m68k_flag_notz = r & S::mask;
    m68k_flag_n = r >> S::nshift;
}
// r = d - s, as compared: X kept.
template <class S> inline void flags_cmp(u32 s, u32 d, u32 r) {
    if constexpr (S::bytes == 4)
        m68k_flag_c = carry32(s, r);
    else
        m68k_flag_c = r >> S::nshift;
    m68k_flag_v = ((s ^ d) & (d ^ r)) >> S::nshift;
    m68k_flag_notz = r & S::mask;
    m68k_flag_n = r >> S::nshift;
}
// r = d - s, subtracted: X as C.
template <class S> inline void flags_sub(u32 s, u32 d, u32 r) {
    flags_cmp<S>(s, d, r);
    m68k_flag_x = m68k_flag_c;
}
// r = 0 - d.
template <class S> inline void flags_neg(u32 d, u32 r) {
    if constexpr (S::bytes == 4)
        m68k_flag_c = carry32(d, r);
    else
        m68k_flag_c = r >> S::nshift;
    m68k_flag_x = m68k_flag_c;
    m68k_flag_v = (d & r) >> S::nshift;
    m68k_flag_notz = r & S::mask;
    m68k_flag_n = r >> S::nshift;
}

// ---------------------------------------------------------------------------
// Condition tests, by the 4-bit condition code, and their name tags.

enum : int {
    CC_T, CC_F, CC_HI, CC_LS, CC_CC, CC_CS, CC_NE, CC_EQ,
    CC_VC, CC_VS, CC_PL, CC_MI, CC_GE, CC_LT, CC_GT, CC_LE,
};
inline constexpr name_str<3> cc_tag[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                           "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

template <int cc> inline bool cond() {
    const bool c = m68k_flag_c & 0x100, v = m68k_flag_v & 0x80, n = m68k_flag_n & 0x80;
    const bool z = m68k_flag_notz == 0;
    switch (cc) {
    case CC_T: return true;
    case CC_F: return false;
    case CC_HI: return !c && !z;
    case CC_LS: return c || z;
    case CC_CC: return !c;
    case CC_CS: return c;
    case CC_NE: return !z;
    case CC_EQ: return z;
    case CC_VC: return !v;
    case CC_VS: return v;
    case CC_PL: return !n;
    case CC_MI: return n;
    case CC_GE: return n == v;
    case CC_LT: return n != v;
    case CC_GT: return !z && n == v;
    default: return z || n != v; // CC_LE
    }
}

// ---------------------------------------------------------------------------
// Status register. An unpacked SR keeps only the bits of 0xA71F.

inline u32 pack_ccr() {
    return ((m68k_flag_x >> 4) & 0x10) | ((m68k_flag_n >> 4) & 8) | (m68k_flag_notz ? 0 : 4) |
           ((m68k_flag_v >> 6) & 2) | ((m68k_flag_c >> 8) & 1);
}
inline u16 pack_sr() { return (u16)((m68k_flag_i << 8) | m68k_flag_s | m68k_flag_t | pack_ccr()); }
// Sets X, N, Z, V and C from bits 0-4 of s.
inline void unpack_ccr(u32 s) {
    m68k_flag_c = s << 8;
    m68k_flag_v = s << 6;
    m68k_flag_notz = ~s & 4;
    m68k_flag_n = s << 4;
    m68k_flag_x = s << 4;
}
inline void unpack_sr(u32 s) {
    unpack_ccr(s);
    m68k_flag_t = s & 0x8000;
    m68k_flag_s = s & 0x2000;
    m68k_flag_i = (s >> 8) & 7;
}

// Loads a whole new SR in supervisor mode: unpacks v and moves to the user
// stack when S became clear.
inline void load_sr(u32 v) {
    unpack_sr(v);
    if (!m68k_flag_s) swap_sp();
}
// Charges an SR-writing instruction: when a pending interrupt is now above
// the mask, the rest of the slice is deferred so that the run loop takes the
// interrupt right after this instruction.
inline void charge_sr_write(int cost) {
    m68k_context *x = m68k_current;
    if (m68k_flag_i < x->irq_level) {
        m68k_cycles_deferred = x->cycles_left - cost;
        x->cycles_left = cost;
    }
    x->cycles_left -= cost;
}
// MOVE to SR, ANDI, EORI and ORI to SR.
inline void write_sr(u32 v, int cost) {
    load_sr(v);
    charge_sr_write(cost);
}

// ---------------------------------------------------------------------------
// Table generation.

template <class Ea> constexpr u16 ea_match_lo = (u16)((Ea::mode << 3) | (Ea::fixed_reg >= 0 ? Ea::fixed_reg : 0));
template <class Ea> constexpr u16 ea_mask_lo = Ea::fixed_reg >= 0 ? 0x3f : 0x38;
template <class Ea> constexpr u8 ea_flags_lo = Ea::not_r7 ? M68K_OPW_NOT_R7_LOW : 0;
// The same for a mode in MOVE's destination position (register in bits 9-11,
// mode in bits 6-8).
template <class Ea>
constexpr u16 ea_match_hi = (u16)((Ea::mode << 6) | ((Ea::fixed_reg >= 0 ? Ea::fixed_reg : 0) << 9));
template <class Ea> constexpr u16 ea_mask_hi = Ea::fixed_reg >= 0 ? 0xfc0 : 0x1c0;
template <class Ea> constexpr u8 ea_flags_hi = Ea::not_r7 ? M68K_OPW_NOT_R7_HIGH : 0;

// Joins tables of records into one.
template <size_t... N> constexpr auto join(const std::array<m68k_op, N> &...parts) {
    std::array<m68k_op, (N + ... + 0)> r{};
    size_t k = 0;
    ((
         [&] {
             for (const m68k_op &op : parts) r[k++] = op;
         }()),
     ...);
    return r;
}

template <class F> constexpr auto family_suffix() {
    if constexpr (requires { F::suffix; })
        return F::suffix;
    else
        return name_str("");
}

// One record per mode for a form with one effective address in bits 0-5.
// F gives name (e.g. "op_move_to_sr"), match and mask (the opword bits
// outside the mode field), optionally suffix (e.g. "_dn"), and
// template <class Ea> static void run(). The record of mode E is named
// name + "_" + E's tag + suffix.
template <class F, class... E> constexpr auto ops_over(ea_list<E...>) {
    return std::array<m68k_op, sizeof...(E)>{
        m68k_op{op_name<F::name, "_", E::tag, family_suffix<F>()>, &F::template run<E>,
                (u16)(F::match | ea_match_lo<E>), (u16)(F::mask | ea_mask_lo<E>), ea_flags_lo<E>}...};
}

// One record per pair of modes for MOVE-shaped forms: source in bits 0-5,
// destination in bits 6-11; F gives name, match, mask and
// template <class Src, class Dst> static void run(). Named
// name + "_" + source tag + "_" + destination tag.
template <class F, class Src, class... D> constexpr auto ops_over_dst(ea_list<D...>) {
    return std::array<m68k_op, sizeof...(D)>{m68k_op{
        op_name<F::name, "_", Src::tag, "_", D::tag>, &F::template run<Src, D>,
        (u16)(F::match | ea_match_lo<Src> | ea_match_hi<D>), (u16)(F::mask | ea_mask_lo<Src> | ea_mask_hi<D>),
        (u8)(ea_flags_lo<Src> | ea_flags_hi<D>)}...};
}
template <class F, class... S, class DL> constexpr auto ops_over2(ea_list<S...>, DL dsts) {
    return join(ops_over_dst<F, S>(dsts)...);
}

} // namespace m68k

// ---------------------------------------------------------------------------
// Two-operand forms of lines 8 to D: <ea>,Dn and Dn,<ea>, with the operation
// supplied by Op:
//   name (e.g. "op_add"), line (the opword with Rx, size and mode zero:
//   0xd000), writes (false for a compare), long_extra (a long with a
//   register or immediate source costs 2 more: ADD, SUB, OR, AND, EOR;
//   not CMP), and template <class S> u32 apply(u32 s, u32 d), which
//   computes the result from the zero-extended operands and stores the flags.

namespace m68k {

// The size field of bits 6-7, as a value and in place.
template <class S> constexpr u16 size_field = S::bytes == 1 ? 0 : S::bytes == 2 ? 1 : 2;
template <class S> constexpr u16 size_bits = size_field<S> << 6;

// <ea>,Dn: 4 (byte, word) or 6 (long) plus the effective-address time; with
// long_extra, a long from a register or an immediate costs 8 plus it.
template <class Ea, class S, bool long_extra>
constexpr int cost_ea_dn =
    (S::bytes == 4 ? 6 + (long_extra && (Ea::mode <= 1 || (Ea::mode == 7 && Ea::fixed_reg == 4)) ? 2 : 0) : 4) +
    ea_cycles<Ea, S>;
// Dn,<ea> to memory: 8 (byte, word) or 12 (long) plus the effective-address
// time; to a data register (EOR) as <ea>,Dn.
template <class Ea, class S>
constexpr int cost_dn_ea = Ea::mode == 0 ? cost_ea_dn<Ea, S, true> : (S::bytes == 4 ? 12 : 8) + ea_cycles<Ea, S>;

// Op <ea>,Dn: source the effective address, destination Dn = Rx.
template <class Op, class S> struct form_ea_dn {
    static constexpr auto name = name_join<Op::name, "_", S::tag>;
    static constexpr name_str suffix = "_dn";
    static constexpr u16 match = (u16)(Op::line | size_field<S> << 6), mask = 0xf1c0;
    template <class Ea> static void run() {
        u32 s = ea_operand<Ea, S>(reg_lo()).read();
        dreg_operand<S> dn{&dreg(reg_hi())};
        u32 r = Op::template apply<S>(s, dn.read());
        if constexpr (Op::writes) dn.write(r);
        charge(cost_ea_dn<Ea, S, Op::long_extra>);
    }
};
// Op Dn,<ea>: source Dn = Rx, destination the effective address, read and
// written back at the address formed once.
template <class Op, class S> struct form_dn_ea {
    static constexpr auto name = name_join<Op::name, "_", S::tag, "_dn">;
    static constexpr u16 match = (u16)(Op::line | 0x100 | size_field<S> << 6), mask = 0xf1c0;
    template <class Ea> static void run() {
        auto dst = ea_operand<Ea, S>(reg_lo());
        u32 d = dst.read();
        u32 r = Op::template apply<S>(dreg(reg_hi()) & S::mask, d);
        dst.write(r);
        charge(cost_dn_ea<Ea, S>);
    }
};

} // namespace m68k
