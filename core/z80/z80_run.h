#pragma once
// The Z80 executor and interrupt entry, templated on the data-memory path.
//
// The machine instantiates it once (core/z80/z80.cpp) with Z80 RAM below
// 0x4000 and the machine core's handlers above; test programs instantiate it
// with a flat 64 KB memory (z80cpu_flat_memory) or a memory of their own. A
// memory policy is a type with
//     static u8 read(u16 address);
//     static void write(u16 address, u8 value);
// Opcode and immediate fetches never go through it: they read through the
// context's fetch pages.
//
// The run is one routine: every opcode handler is a template on its opcode
// byte, inlined into the switch of its table, so an instruction costs one
// indirect jump and no call. The handler families (LD r,r', the ALU
// operations, the rotates, BIT/RES/SET, ...) decode their operands from the
// opcode's bit fields at compile time.

#include "core/z80/z80.h"

#define Z80_INLINE [[gnu::always_inline]] inline
// The opcode handlers. A build may define it to keep each handler a function
// of its own (the fuzz build does: its instrumentation passes take minutes
// over the one routine the inlined handlers make).
#ifndef Z80_HANDLER
#define Z80_HANDLER Z80_INLINE
#endif

// One case per opcode byte: F(n) for n = 0..255.
#define Z80_CASES_4(F, n) F(n) F(n + 1) F(n + 2) F(n + 3)
#define Z80_CASES_16(F, n) \
    Z80_CASES_4(F, n) Z80_CASES_4(F, n + 4) Z80_CASES_4(F, n + 8) Z80_CASES_4(F, n + 12)
#define Z80_CASES_64(F, n) \
    Z80_CASES_16(F, n) Z80_CASES_16(F, n + 16) Z80_CASES_16(F, n + 32) Z80_CASES_16(F, n + 48)
#define Z80_CASES_256(F) \
    Z80_CASES_64(F, 0) Z80_CASES_64(F, 64) Z80_CASES_64(F, 128) Z80_CASES_64(F, 192)

// The PC of a context, from its fetch pointer.
inline u16 z80cpu_pc(const z80cpu_context &c)
{
    return u16(reinterpret_cast<uintptr_t>(c.pc_ptr) - c.pc_base);
}

// Sets the PC (modulo 65536) and resolves the fetch pointer through the
// page of the new PC.
inline void z80cpu_jump(z80cpu_context &c, u32 pc)
{
    pc &= 0xFFFF;
    c.pc_base = c.fetch_page[pc >> 12];
    c.pc_ptr = reinterpret_cast<const u8 *>(c.pc_base + pc);
}

// Flat 64 KB memory for test programs: every data access goes to `ram`.
struct z80cpu_flat_memory {
    static inline u8 *ram;
    static u8 read(u16 a) { return ram[a]; }
    static void write(u16 a, u8 v) { ram[a] = v; }
};

template <class Memory>
struct z80cpu_engine {
    static int exec(z80cpu_context *ctx, int cycles);
    static void set_irq(z80cpu_context *ctx, int line, int state);

    static u16 read16(u16 a)
    {
        u8 lo = Memory::read(a);
        return u16(lo | Memory::read(u16(a + 1)) << 8);
    }
    static void write16(u16 a, u16 v)
    {
        Memory::write(a, u8(v));
        Memory::write(u16(a + 1), u8(v >> 8));
    }
    static void push(z80cpu_context &c, u16 v)
    {
        c.sp = u16(c.sp - 2);
        write16(c.sp, v);
    }

    // Takes the maskable interrupt; the entry's cost waits in extra_cycles.
    static void interrupt_entry(z80cpu_context &c)
    {
        if (c.irq_state == Z80_IRQ_HOLD) c.irq_state = Z80_IRQ_CLEAR;
        c.halt = 0;
        c.iff1 = c.iff2 = 0;
        u8 data = u8(c.irq_ack_cb ? c.irq_ack_cb(c.irq_vector) : 0xFF);
        push(c, z80cpu_pc(c));
        u16 to;
        if (c.im == 2) {
            to = read16(u16(c.i_reg << 8 | data));
            c.extra_cycles += 17;
        } else if (c.im == 1) {
            to = 0x0038;
            c.extra_cycles += 13;
        } else {  // mode 0: the data byte is executed as an RST
            to = data & 0x38;
            c.extra_cycles += 13;
        }
        z80cpu_jump(c, to);
    }
};

// The state of one run of z80cpu_exec.
template <class Memory>
class z80cpu_runner {
    using engine = z80cpu_engine<Memory>;

public:
    z80cpu_runner(z80cpu_context &ctx, int request) : c(ctx), cycles(request) {}

    int run()
    {
        icount = cycles - c.extra_cycles;  // interrupt entries since the last run first
        c.extra_cycles = 0;
        if (c.halt) {
            icount = 0;
        } else {
            jump(z80cpu_pc(c));
            while (icount > 0) dispatch_main(fetch());
            if (ei_check && c.irq_state != Z80_IRQ_CLEAR && c.iff1) take_interrupt();
            c.pc_ptr = pc;
            c.pc_base = base;
        }
        c.r_reg = u8((c.r_reg + ((cycles - icount) >> 2)) & 0x7F);
        c.icount = icount;
        return cycles - icount;
    }

private:
    z80cpu_context &c;
    const int cycles;  // the request
    int icount = 0;
    const u8 *pc = nullptr;   // the fetch pointer
    uintptr_t base = 0;       // the fetch page entry pc was resolved from
    uintptr_t page_end = 0;   // host address just past pc's page
    u16 *xr = nullptr;        // IX or IY, chosen by the DD or FD prefix
    bool ei_check = false;    // EI met a pending request: check at the run's end

    // ----- fetching

    u16 pc_value() const { return u16(reinterpret_cast<uintptr_t>(pc) - base); }

    void jump(u16 to)
    {
        base = c.fetch_page[to >> 12];
        pc = reinterpret_cast<const u8 *>(base + to);
        page_end = base + (to | 0xFFF) + 1;
    }

    Z80_INLINE u8 fetch()
    {
        if (reinterpret_cast<uintptr_t>(pc) == page_end) [[unlikely]]
            jump(pc_value());
        return *pc++;
    }
    Z80_INLINE u8 peek()
    {
        if (reinterpret_cast<uintptr_t>(pc) == page_end) [[unlikely]]
            jump(pc_value());
        return *pc;
    }
    Z80_INLINE u16 fetch16()
    {
        u8 lo = fetch();
        return u16(lo | fetch() << 8);
    }
    Z80_INLINE s8 fetch_disp() { return s8(fetch()); }

    void take_interrupt()
    {
        c.pc_ptr = pc;
        c.pc_base = base;
        engine::interrupt_entry(c);
        jump(z80cpu_pc(c));
    }

    // ----- data memory, stack and ports

    Z80_INLINE u8 rd(u16 a) { return Memory::read(a); }
    Z80_INLINE void wr(u16 a, u8 v) { Memory::write(a, v); }
    Z80_INLINE void push(u16 v) { engine::push(c, v); }
    Z80_INLINE u16 pop()
    {
        u16 v = engine::read16(c.sp);
        c.sp = u16(c.sp + 2);
        return v;
    }
    Z80_INLINE u8 port_in(u16 port) { return c.port_in_cb ? c.port_in_cb(port) : 0xFF; }
    Z80_INLINE void port_out(u16 port, u8 v)
    {
        if (c.port_out_cb) c.port_out_cb(port, v);
    }

    // ----- registers
    // 8-bit register codes: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A (6 is the
    // memory operand). With X set, H and L are the halves of IX or IY.

    template <bool X> Z80_INLINE u16 &hlx()
    {
        if constexpr (X) return *xr;
        else return c.hl;
    }
    Z80_INLINE static void set_hi(u16 &pair, u8 v) { pair = u16((pair & 0x00FF) | v << 8); }
    Z80_INLINE static void set_lo(u16 &pair, u8 v) { pair = u16((pair & 0xFF00) | v); }

    Z80_INLINE u8 A() const { return u8(c.af >> 8); }
    Z80_INLINE u8 F() const { return u8(c.af); }
    Z80_INLINE void set_A(u8 v) { set_hi(c.af, v); }
    Z80_INLINE void set_F(u8 v) { set_lo(c.af, v); }
    Z80_INLINE void set_AF(u8 a, u8 f) { c.af = u16(a << 8 | f); }

    template <int r, bool X = false> Z80_INLINE u8 reg()
    {
        if constexpr (r == 0) return u8(c.bc >> 8);
        else if constexpr (r == 1) return u8(c.bc);
        else if constexpr (r == 2) return u8(c.de >> 8);
        else if constexpr (r == 3) return u8(c.de);
        else if constexpr (r == 4) return u8(hlx<X>() >> 8);
        else if constexpr (r == 5) return u8(hlx<X>());
        else {
            static_assert(r == 7);
            return A();
        }
    }
    template <int r, bool X = false> Z80_INLINE void set_reg(u8 v)
    {
        if constexpr (r == 0) set_hi(c.bc, v);
        else if constexpr (r == 1) set_lo(c.bc, v);
        else if constexpr (r == 2) set_hi(c.de, v);
        else if constexpr (r == 3) set_lo(c.de, v);
        else if constexpr (r == 4) set_hi(hlx<X>(), v);
        else if constexpr (r == 5) set_lo(hlx<X>(), v);
        else {
            static_assert(r == 7);
            set_A(v);
        }
    }
    // Register pairs by the 2-bit code: BC, DE, HL (or the index), SP; with
    // `af` set code 3 is AF (PUSH and POP).
    template <int p, bool X, bool af = false> Z80_INLINE u16 &pair()
    {
        if constexpr (p == 0) return c.bc;
        else if constexpr (p == 1) return c.de;
        else if constexpr (p == 2) return hlx<X>();
        else if constexpr (af) return c.af;
        else return c.sp;
    }

    // The address of the memory operand: (HL), or (IX+d) / (IY+d) with the
    // displacement fetched here.
    template <bool X> Z80_INLINE u16 operand_address()
    {
        if constexpr (X) {
            s8 d = fetch_disp();
            return u16(*xr + d);
        } else {
            return c.hl;
        }
    }

    // Conditions by the 3-bit code: NZ, Z, NC, C, PO, PE, P, M.
    template <int y> Z80_INLINE bool cond() const
    {
        constexpr u8 masks[4] = {Z80_ZF, Z80_CF, Z80_PF, Z80_SF};
        bool set = F() & masks[y >> 1];
        return (y & 1) ? set : !set;
    }

    // ----- operations shared by several opcodes

    // ALU operation y (ADD ADC SUB SBC AND XOR OR CP) of A with v.
    template <int y> Z80_INLINE void alu(u8 v)
    {
        u8 a = A();
        bool carry = F() & Z80_CF;
        if constexpr (y == 0 || y == 1) {  // ADD, ADC
            if (y == 1 && carry) {
                u8 r = u8(a + v + 1);
                set_AF(r, z80cpu_flags_adc[a << 8 | r]);
            } else {
                u8 r = u8(a + v);
                set_AF(r, z80cpu_flags_add[a << 8 | r]);
            }
        } else if constexpr (y == 2 || y == 3) {  // SUB, SBC
            if (y == 3 && carry) {
                u8 r = u8(a - v - 1);
                set_AF(r, z80cpu_flags_sbc[a << 8 | r]);
            } else {
                u8 r = u8(a - v);
                set_AF(r, z80cpu_flags_sub[a << 8 | r]);
            }
        } else if constexpr (y == 4) {
            u8 r = a & v;
            set_AF(r, z80cpu_flags_szp[r] | Z80_HF);
        } else if constexpr (y == 5) {
            u8 r = a ^ v;
            set_AF(r, z80cpu_flags_szp[r]);
        } else if constexpr (y == 6) {
            u8 r = a | v;
            set_AF(r, z80cpu_flags_szp[r]);
        } else {  // CP: bits 5 and 3 come from the operand
            u8 r = u8(a - v);
            set_F(u8((z80cpu_flags_sub[a << 8 | r] & 0xD7) | (v & 0x28)));
        }
    }

    Z80_INLINE u8 inc8(u8 v)
    {
        u8 r = u8(v + 1);
        set_F((F() & Z80_CF) | z80cpu_flags_inc[r]);
        return r;
    }
    Z80_INLINE u8 dec8(u8 v)
    {
        u8 r = u8(v - 1);
        set_F((F() & Z80_CF) | z80cpu_flags_dec[r]);
        return r;
    }

    // CB rotate or shift y (RLC RRC RL RR SLA SRA SLL SRL) of v.
    template <int y> Z80_INLINE u8 rotate(u8 v)
    {
        u8 r, out;
        if constexpr (y == 0) { out = v >> 7; r = u8(v << 1 | out); }
        else if constexpr (y == 1) { out = v & 1; r = u8(v >> 1 | out << 7); }
        else if constexpr (y == 2) { out = v >> 7; r = u8(v << 1 | (F() & Z80_CF)); }
        else if constexpr (y == 3) { out = v & 1; r = u8(v >> 1 | (F() & Z80_CF) << 7); }
        else if constexpr (y == 4) { out = v >> 7; r = u8(v << 1); }
        else if constexpr (y == 5) { out = v & 1; r = u8(v >> 1 | (v & 0x80)); }
        else if constexpr (y == 6) { out = v >> 7; r = u8(v << 1 | 1); }
        else { out = v & 1; r = v >> 1; }
        set_F(z80cpu_flags_szp[r] | out);
        return r;
    }

    // CB operation x (1 BIT, 2 RES, 3 SET; 0 the rotates) with bit or kind y.
    template <int x, int y> Z80_INLINE u8 bit_op(u8 v)
    {
        if constexpr (x == 0) return rotate<y>(v);
        else if constexpr (x == 2) return u8(v & ~(1 << y));
        else return u8(v | 1 << y);
    }
    // BIT y: S, Z and P/V from the tested bit; bits 5 and 3 come from `xy`,
    // which is the register itself for BIT y,r.
    template <int y> Z80_INLINE void bit_test(u8 v, u8 xy)
    {
        set_F(u8((F() & Z80_CF) | Z80_HF | (z80cpu_flags_bit[v & (1 << y)] & 0xD7) | (xy & 0x28)));
    }

    // A rotate of the accumulator: RLCA, RRCA, RLA, RRA.
    template <int y> Z80_INLINE void rotate_a()
    {
        u8 a = A(), r, out;
        if constexpr (y == 0) { out = a >> 7; r = u8(a << 1 | out); }
        else if constexpr (y == 1) { out = a & 1; r = u8(a >> 1 | out << 7); }
        else if constexpr (y == 2) { out = a >> 7; r = u8(a << 1 | (F() & Z80_CF)); }
        else { out = a & 1; r = u8(a >> 1 | (F() & Z80_CF) << 7); }
        set_AF(r, u8((F() & (Z80_SF | Z80_ZF | Z80_PF)) | (r & 0x28) | out));
    }

    Z80_INLINE void daa()
    {
        u8 a = A(), f = F();
        u8 low = a & 0x0F;
        u8 correction = 0;
        if ((f & Z80_HF) || low > 9) correction |= 0x06;
        bool carry = (f & Z80_CF) || a > 0x99;
        if (carry) correction |= 0x60;
        u8 r;
        bool half;
        if (f & Z80_NF) {
            r = u8(a - correction);
            half = (f & Z80_HF) && low < 6;
        } else {
            r = u8(a + correction);
            half = low > 9;
        }
        set_AF(r, u8(z80cpu_flags_szp[r] | (f & Z80_NF) | (half ? Z80_HF : 0) | (carry ? Z80_CF : 0)));
    }

    Z80_INLINE void add16(u16 &dst, u16 v)
    {
        u32 d = dst, r = d + v;
        set_F(u8((F() & (Z80_SF | Z80_ZF | Z80_PF)) | ((r >> 8) & 0x28) |
                 (((d ^ v ^ r) >> 8) & Z80_HF) | (r >> 16)));
        dst = u16(r);
    }
    // ADC HL,rr and SBC HL,rr.
    template <bool subtract> Z80_INLINE void adc_sbc16(u16 v)
    {
        u32 hl = c.hl, carry = F() & Z80_CF;
        u32 r = subtract ? hl - v - carry : hl + v + carry;
        u32 overflow = subtract ? (hl ^ v) & (hl ^ r) : ~(hl ^ v) & (hl ^ r);
        set_F(u8(((r >> 8) & 0xA8) | ((r & 0xFFFF) ? 0 : Z80_ZF) | (((hl ^ v ^ r) >> 8) & Z80_HF) |
                 ((overflow & 0x8000) ? Z80_PF : 0) | ((r >> 16) & 1) | (subtract ? Z80_NF : 0)));
        c.hl = u16(r);
    }

    // ----- control flow

    Z80_INLINE void jr() { s8 d = fetch_disp(); jump(u16(pc_value() + d)); }
    Z80_INLINE void call(u16 to)
    {
        push(pc_value());
        jump(to);
    }

    Z80_INLINE void halt()
    {
        c.halt = 1;
        icount = 0;  // the run ends and reports exactly its request
        if (c.irq_state != Z80_IRQ_CLEAR && c.iff1) take_interrupt();
    }

    Z80_INLINE void ei()
    {
        icount -= 4;
        if (c.iff1) {
            c.iff2 = Z80_IFF_ON;
            return;
        }
        c.iff1 = c.iff2 = Z80_IFF_ON;
        while (peek() == 0xFB) {  // a run of EIs counts as one
            pc++;
            icount -= 4;
        }
        if (c.irq_state != Z80_IRQ_CLEAR) ei_check = true;
        if (icount <= 0) icount = 1;  // the next instruction always runs in this run
    }

    // ----- unprefixed, and DD / FD (X set)

    Z80_INLINE void dispatch_main(u8 op)
    {
        switch (op) {
#define Z80_MAIN_CASE(n) \
    case (n): op_main<(n), false>(); break;
            Z80_CASES_256(Z80_MAIN_CASE)
#undef Z80_MAIN_CASE
        }
    }

    Z80_INLINE void dispatch_xy(u16 &index)
    {
        xr = &index;
        icount -= 4;
        u8 op;
        while ((op = fetch()) == 0xDD || op == 0xFD) {  // the last prefix wins
            xr = op == 0xDD ? &c.ix : &c.iy;
            icount -= 4;
        }
        switch (op) {
#define Z80_XY_CASE(n) \
    case (n): op_main<(n), true>(); break;
            Z80_CASES_256(Z80_XY_CASE)
#undef Z80_XY_CASE
        }
    }

    // Costs below are those of the unprefixed form; with X the prefix's 4
    // are already charged.
    template <int op, bool X> Z80_HANDLER void op_main()
    {
        constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
        // With X, a register operand H or L stands for an index half.
        constexpr bool half_y = X && (y == 4 || y == 5);
        constexpr bool half_z = X && (z == 4 || z == 5);
        // With X, (HL) becomes (IX+d): the displacement costs 8 more.
        constexpr int disp = X ? 8 : 0;

        if constexpr (x == 1) {
            if constexpr (op == 0x76) {
                halt();
            } else if constexpr (z == 6) {  // LD r,(HL): H and L stay themselves
                u16 a = operand_address<X>();
                set_reg<y>(rd(a));
                icount -= 7 + disp;
            } else if constexpr (y == 6) {  // LD (HL),r
                u16 a = operand_address<X>();
                wr(a, reg<z>());
                icount -= 7 + disp;
            } else {
                set_reg<y, X>(reg<z, X>());
                icount -= (half_y || half_z) && y != z ? 5 : 4;
            }
        } else if constexpr (x == 2) {
            if constexpr (z == 6) {
                alu<y>(rd(operand_address<X>()));
                icount -= 7 + disp;
            } else {
                alu<y>(reg<z, X>());
                icount -= half_z ? 5 : 4;
            }
        } else if constexpr (x == 0) {
            if constexpr (z == 0) {
                if constexpr (y == 0) {  // NOP
                    icount -= 4;
                } else if constexpr (y == 1) {  // EX AF,AF'
                    u16 t = c.af; c.af = c.af2; c.af2 = t;
                    icount -= 4;
                } else if constexpr (y == 2) {  // DJNZ
                    u8 b = u8((c.bc >> 8) - 1);
                    set_hi(c.bc, b);
                    if (b) { jr(); icount -= 13; }
                    else { skip_displacement(); icount -= 8; }
                } else if constexpr (y == 3) {  // JR
                    jr();
                    icount -= 12;
                } else {  // JR cc
                    if (cond<y - 4>()) { jr(); icount -= 12; }
                    else { skip_displacement(); icount -= 7; }
                }
            } else if constexpr (z == 1) {
                if constexpr (q == 0) {  // LD rr,nn
                    pair<p, X>() = fetch16();
                    icount -= 10;
                } else {  // ADD HL,rr
                    add16(hlx<X>(), pair<p, X>());
                    icount -= 11;
                }
            } else if constexpr (z == 2) {
                if constexpr (op == 0x02) { wr(c.bc, A()); icount -= 7; }
                else if constexpr (op == 0x12) { wr(c.de, A()); icount -= 7; }
                else if constexpr (op == 0x22) { engine::write16(fetch16(), hlx<X>()); icount -= 16; }
                else if constexpr (op == 0x32) { wr(fetch16(), A()); icount -= 13; }
                else if constexpr (op == 0x0A) { set_A(rd(c.bc)); icount -= 7; }
                else if constexpr (op == 0x1A) { set_A(rd(c.de)); icount -= 7; }
                else if constexpr (op == 0x2A) { hlx<X>() = engine::read16(fetch16()); icount -= 16; }
                else { set_A(rd(fetch16())); icount -= 13; }
            } else if constexpr (z == 3) {  // INC rr, DEC rr
                u16 &rr = pair<p, X>();
                rr = u16(q ? rr - 1 : rr + 1);
                icount -= 6;
            } else if constexpr (z == 4 || z == 5) {  // INC r, DEC r
                if constexpr (y == 6) {
                    u16 a = operand_address<X>();
                    u8 v = rd(a);
                    wr(a, z == 4 ? inc8(v) : dec8(v));
                    icount -= 11 + disp;
                } else {
                    u8 v = reg<y, X>();
                    set_reg<y, X>(z == 4 ? inc8(v) : dec8(v));
                    icount -= half_y ? 5 : 4;
                }
            } else if constexpr (z == 6) {  // LD r,n
                if constexpr (y == 6) {  // LD (HL),n; with X the immediate follows d
                    u16 a = operand_address<X>();
                    wr(a, fetch());
                    icount -= X ? 15 : 10;
                } else {
                    set_reg<y, X>(fetch());
                    icount -= half_y ? 5 : 7;
                }
            } else {
                if constexpr (y < 4) rotate_a<y>();
                else if constexpr (y == 4) daa();
                else if constexpr (y == 5) {  // CPL
                    u8 r = A() ^ 0xFF;
                    set_AF(r, u8((F() & (Z80_SF | Z80_ZF | Z80_PF | Z80_CF)) | Z80_HF | Z80_NF |
                                 (r & 0x28)));
                } else if constexpr (y == 6) {  // SCF
                    set_F(u8((F() & (Z80_SF | Z80_ZF | Z80_PF)) | (A() & 0x28) | Z80_CF));
                } else {  // CCF
                    u8 f = F();
                    set_F(u8((f & (Z80_SF | Z80_ZF | Z80_PF)) | (A() & 0x28) |
                             ((f & Z80_CF) ? Z80_HF : 0) | ((f & Z80_CF) ^ Z80_CF)));
                }
                icount -= 4;
            }
        } else {  // x == 3
            if constexpr (z == 0) {  // RET cc
                if (cond<y>()) { jump(pop()); icount -= 11; }
                else icount -= 5;
            } else if constexpr (z == 1) {
                if constexpr (q == 0) {  // POP rr
                    pair<p, X, true>() = pop();
                    icount -= 10;
                } else if constexpr (p == 0) {  // RET
                    jump(pop());
                    icount -= 10;
                } else if constexpr (p == 1) {  // EXX
                    u16 t;
                    t = c.bc; c.bc = c.bc2; c.bc2 = t;
                    t = c.de; c.de = c.de2; c.de2 = t;
                    t = c.hl; c.hl = c.hl2; c.hl2 = t;
                    icount -= 4;
                } else if constexpr (p == 2) {  // JP (HL)
                    jump(hlx<X>());
                    icount -= 4;
                } else {  // LD SP,HL
                    c.sp = hlx<X>();
                    icount -= 6;
                }
            } else if constexpr (z == 2) {  // JP cc,nn
                u16 to = fetch16();
                if (cond<y>()) jump(to);
                icount -= 10;
            } else if constexpr (z == 3) {
                if constexpr (y == 0) {  // JP nn
                    jump(fetch16());
                    icount -= 10;
                } else if constexpr (y == 1) {
                    if constexpr (X) dispatch_xycb();
                    else dispatch_cb();
                } else if constexpr (y == 2) {  // OUT (n),A
                    u8 n = fetch();
                    port_out(u16(A() << 8 | n), A());
                    icount -= 11;
                } else if constexpr (y == 3) {  // IN A,(n)
                    u8 n = fetch();
                    set_A(port_in(u16(A() << 8 | n)));
                    icount -= 11;
                } else if constexpr (y == 4) {  // EX (SP),HL
                    u16 v = engine::read16(c.sp);
                    engine::write16(c.sp, hlx<X>());
                    hlx<X>() = v;
                    icount -= 19;
                } else if constexpr (y == 5) {  // EX DE,HL: never the index
                    u16 t = c.de; c.de = c.hl; c.hl = t;
                    icount -= 4;
                } else if constexpr (y == 6) {  // DI
                    c.iff1 = c.iff2 = 0;
                    icount -= 4;
                } else {
                    ei();
                }
            } else if constexpr (z == 4) {  // CALL cc,nn
                u16 to = fetch16();
                if (cond<y>()) { call(to); icount -= 17; }
                else icount -= 10;
            } else if constexpr (z == 5) {
                if constexpr (q == 0) {  // PUSH rr
                    push(pair<p, X, true>());
                    icount -= 11;
                } else if constexpr (p == 0) {  // CALL nn
                    call(fetch16());
                    icount -= 17;
                } else if constexpr (p == 2) {
                    dispatch_ed();
                } else if constexpr (!X) {  // DD, FD; after a prefix handled by dispatch_xy
                    dispatch_xy(p == 1 ? c.ix : c.iy);
                }
            } else if constexpr (z == 6) {  // ALU A,n
                alu<y>(fetch());
                icount -= 7;
            } else {  // RST
                call(y * 8);
                icount -= 11;
            }
        }
    }

    // The not-taken relative jumps still read their displacement.
    Z80_INLINE void skip_displacement() { fetch(); }

    // ----- CB

    Z80_INLINE void dispatch_cb()
    {
        switch (fetch()) {
#define Z80_CB_CASE(n) \
    case (n): op_cb<(n)>(); break;
            Z80_CASES_256(Z80_CB_CASE)
#undef Z80_CB_CASE
        }
    }

    template <int op> Z80_HANDLER void op_cb()
    {
        constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        if constexpr (z == 6) {
            u8 v = rd(c.hl);
            if constexpr (x == 1) {
                bit_test<y>(v, v & (1 << y));  // WZ is not modelled: the tested bit stands in
                icount -= 12;
            } else {
                wr(c.hl, bit_op<x, y>(v));
                icount -= 15;
            }
        } else {
            if constexpr (x == 1) bit_test<y>(reg<z>(), reg<z>());
            else set_reg<z>(bit_op<x, y>(reg<z>()));
            icount -= 8;
        }
    }

    // ----- DD CB d op, FD CB d op

    Z80_INLINE void dispatch_xycb()
    {
        s8 d = fetch_disp();
        u16 a = u16(*xr + d);
        switch (fetch()) {
#define Z80_XYCB_CASE(n) \
    case (n): op_xycb<(n)>(a); break;
            Z80_CASES_256(Z80_XYCB_CASE)
#undef Z80_XYCB_CASE
        }
    }

    template <int op> Z80_HANDLER void op_xycb(u16 a)
    {
        constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        u8 v = rd(a);
        if constexpr (x == 1) {  // BIT: bits 5 and 3 from the address's high byte
            set_F(u8((F() & Z80_CF) | Z80_HF | (z80cpu_flags_bit[v & (1 << y)] & 0xD7) |
                     ((a >> 8) & 0x28)));
            icount -= 16;
        } else {
            u8 r = bit_op<x, y>(v);
            wr(a, r);
            if constexpr (z != 6) set_reg<z>(r);  // the undocumented copy into a register
            icount -= 19;
        }
    }

    // ----- ED

    Z80_INLINE void dispatch_ed()
    {
        icount -= 4;
        switch (fetch()) {
#define Z80_ED_CASE(n) \
    case (n): op_ed<(n)>(); break;
            Z80_CASES_256(Z80_ED_CASE)
#undef Z80_ED_CASE
        }
    }

    template <int op> Z80_HANDLER void op_ed()
    {
        constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
        if constexpr (x == 1) {
            if constexpr (z == 0) {  // IN r,(C); IN (C) only sets the flags
                u8 v = port_in(c.bc);
                if constexpr (y != 6) set_reg<y>(v);
                set_F((F() & Z80_CF) | z80cpu_flags_szp[v]);
                icount -= 8;
            } else if constexpr (z == 1) {  // OUT (C),r; OUT (C),0
                if constexpr (y == 6) port_out(c.bc, 0);
                else port_out(c.bc, reg<y>());
                icount -= 8;
            } else if constexpr (z == 2) {  // SBC HL,rr; ADC HL,rr
                adc_sbc16<q == 0>(pair<p, false>());
                icount -= 11;
            } else if constexpr (z == 3) {  // LD (nn),rr; LD rr,(nn)
                u16 a = fetch16();
                if constexpr (q == 0) engine::write16(a, pair<p, false>());
                else pair<p, false>() = engine::read16(a);
                icount -= 16;
            } else if constexpr (z == 4) {  // NEG
                u8 r = u8(-A());
                set_AF(r, z80cpu_flags_sub[r]);
                icount -= 4;
            } else if constexpr (z == 5) {
                icount -= 10;
                jump(pop());
                if constexpr (q == 0) retn();  // RETI changes nothing else
            } else if constexpr (z == 6) {  // IM 0, 0, 1, 2
                constexpr u8 modes[4] = {0, 0, 1, 2};
                c.im = modes[y & 3];
                icount -= 4;
            } else {
                if constexpr (y == 0) {  // LD I,A
                    c.i_reg = A();
                    icount -= 5;
                } else if constexpr (y == 1) {  // LD R,A: R reads back as A now
                    c.r_reg = u8(A() - (elapsed() >> 2));
                    c.r7 = A() & 0x80;
                    icount -= 5;
                } else if constexpr (y == 2 || y == 3) {  // LD A,I; LD A,R
                    u8 v = y == 2 ? c.i_reg : u8(((c.r_reg + (elapsed() >> 2)) & 0x7F) | c.r7);
                    set_AF(v, u8((F() & Z80_CF) | z80cpu_flags_sz[v] | c.iff2));
                    icount -= 5;
                } else if constexpr (y == 4 || y == 5) {  // RRD; RLD
                    u8 m = rd(c.hl), a = A();
                    u8 r;
                    if constexpr (y == 4) {
                        wr(c.hl, u8(a << 4 | m >> 4));
                        r = (a & 0xF0) | (m & 0x0F);
                    } else {
                        wr(c.hl, u8(m << 4 | (a & 0x0F)));
                        r = (a & 0xF0) | (m >> 4);
                    }
                    set_AF(r, u8((F() & Z80_CF) | z80cpu_flags_szp[r]));
                    icount -= 14;
                } else {  // ED 77, ED 7F
                    icount -= 4;
                }
            }
        } else if constexpr (x == 2 && z <= 3 && y >= 4) {
            block<z, (y & 1) ? -1 : 1, (y >= 6)>();
        } else {  // unused: a two-byte no-operation
            icount -= 4;
        }
    }

    // T-states of this run so far, including the current instruction's
    // prefix and the extra cycles charged at its start.
    Z80_INLINE int elapsed() const { return cycles - icount; }

    Z80_INLINE void retn()
    {
        if (c.iff1) {
            c.iff1 = c.iff2;
        } else if (c.iff2) {
            c.iff1 = Z80_IFF_ON;
            if (c.irq_state != Z80_IRQ_CLEAR) take_interrupt();
        }
    }

    // Block instruction kind z (0 LD, 1 CP, 2 IN, 3 OUT) stepping by dir,
    // once or repeating.
    template <int z, int dir, bool repeat> Z80_INLINE void block()
    {
        if constexpr (!repeat) {
            block_pass<z, dir>();
            icount -= 12;
        } else {
            for (;;) {
                bool more = block_pass<z, dir>();
                icount -= 17;
                if (!more) {
                    icount += 5;
                    return;
                }
                if (icount <= 0) {
                    // Out of budget: the next run starts again at the ED
                    // prefix; this run ends without its interrupt check.
                    jump(u16(pc_value() - 2));
                    ei_check = false;
                    return;
                }
            }
        }
    }

    Z80_INLINE static bool even_parity(u8 v) { return z80cpu_flags_szp[v] & Z80_PF; }

    // One pass; returns whether a repeating form goes on.
    template <int z, int dir> Z80_INLINE bool block_pass()
    {
        if constexpr (z == 0) {  // LDI, LDD
            u8 v = rd(c.hl);
            wr(c.de, v);
            c.hl = u16(c.hl + dir);
            c.de = u16(c.de + dir);
            c.bc = u16(c.bc - 1);
            u8 n = u8(A() + v);
            set_F(u8((F() & (Z80_SF | Z80_ZF | Z80_CF)) | (n & 0x08) | ((n & 0x02) << 4) |
                     (c.bc ? Z80_PF : 0)));
            return c.bc != 0;
        } else if constexpr (z == 1) {  // CPI, CPD
            u8 v = rd(c.hl), a = A();
            u8 r = u8(a - v);
            c.hl = u16(c.hl + dir);
            c.bc = u16(c.bc - 1);
            u8 h = (a ^ v ^ r) & Z80_HF;
            u8 n = h ? u8(r - 1) : r;
            set_F(u8((F() & Z80_CF) | Z80_NF | (z80cpu_flags_sz[r] & 0xD7) | h | ((n & 0x02) << 4) |
                     (n & 0x08) | (c.bc ? Z80_PF : 0)));
            return c.bc != 0 && r != 0;
        } else if constexpr (z == 2) {  // INI, IND
            u8 v = port_in(c.bc);
            u8 b = u8((c.bc >> 8) - 1);
            set_hi(c.bc, b);
            wr(c.hl, v);
            c.hl = u16(c.hl + dir);
            bool pv = even_parity(u8(((v + (c.bc & 0xFF) - 1) & 7) ^ b));
            set_F(u8(z80cpu_flags_sz[b] | ((v & 0x80) ? Z80_NF : 0) | (pv ? Z80_PF : 0)));
            return b != 0;
        } else {  // OUTI, OUTD
            u8 v = rd(c.hl);
            c.hl = u16(c.hl + dir);
            u8 b = u8((c.bc >> 8) - 1);
            set_hi(c.bc, b);
            port_out(c.bc, v);
            bool pv = even_parity(u8(((v + (c.hl & 0xFF)) & 7) ^ b));
            set_F(u8(z80cpu_flags_sz[b] | ((v & 0x80) ? Z80_NF : 0) | (pv ? Z80_PF : 0)));
            return b != 0;
        }
    }
};

template <class Memory>
int z80cpu_engine<Memory>::exec(z80cpu_context *ctx, int cycles)
{
    return z80cpu_runner<Memory>(*ctx, cycles).run();
}

template <class Memory>
void z80cpu_engine<Memory>::set_irq(z80cpu_context *ctx, int line, int state)
{
    z80cpu_context &c = *ctx;
    if (line == Z80_NMI_LINE) {  // taken at once; iff2 keeps the state for RETN
        c.extra_cycles += 11;
        c.iff1 = 0;
        c.halt = 0;
        push(c, z80cpu_pc(c));
        z80cpu_jump(c, 0x0066);
        return;
    }
    c.irq_state = state;
    if (state == Z80_IRQ_CLEAR) return;
    c.irq_vector = line;
    if (c.iff1) interrupt_entry(c);  // otherwise pending until EI, HALT or RETN
}
