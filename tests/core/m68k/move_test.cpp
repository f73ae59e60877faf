// MOVE and MOVEA: the order and shape of the memory callbacks, registers
// shared by both operands, odd addresses, flags and costs.

#include "tests/core/m68k/program_rows.h"

using namespace flat;

using Move = ProgramRows;

// The expected line fixes order, size, address and value together, so a long split into words
// differs from a single long access even when memory ends up the same. Where both operands use one
// register, the source step is complete before the destination address is formed: (A0)+,(A0)+
// reads 0x2000, writes 0x2002 and leaves 0x2004.
TEST_F(Move, CallbacksInOrder) {
    // Indexed addresses traced: (4,A1,A0.W) is 0x100 + 0x2002 + 4 = 0x2106, and (d8,PC,D1.L) is
    // the extension word's address 0x1002 + 0x10 + 0x100 = 0x1112. The long read at 0x3001 takes
    // the bytes 11, 22, 33 and 44 from three neighbouring words.
    run_rows({
        {"MOVE.L D0,-(A1): two word writes, low word first", {0x2300}, {{D0, 0x12345678}, {A1, 0x1000}}, {},
         "w2 ffe=5678, w2 ffc=1234", 12, {{A1, 0x0ffc}}},
        {"MOVE.L D0,(A1): one long write", {0x2280}, {{D0, 0x12345678}, {A1, 0x1000}}, {}, "w4 1000=12345678", 12,
         {{A1, 0x1000}}},
        {"MOVE.L A0,-(A0) stores A0 from before the step", {0x2108}, {{A0, 0x2000}}, {}, "w2 1ffe=2000, w2 1ffc=0",
         12, {{A0, 0x1ffc}}},
        {"MOVE.L D0,-(A7) splits as well", {0x2f00}, {{D0, 0xaabbccdd}, {A7, 0x8000}}, {},
         "w2 7ffe=ccdd, w2 7ffc=aabb", 12, {{A7, 0x7ffc}}},
        {"MOVE.W (A0)+,(A0)+", {0x30d8}, {{A0, 0x2000}}, {{0x2000, 0xbeef}}, "r2 2000=beef, w2 2002=beef", 12,
         {{A0, 0x2004}}},
        {"MOVE.W (A0)+,-(A0) writes back where it read", {0x3118}, {{A0, 0x2000}}, {{0x2000, 0xbeef}},
         "r2 2000=beef, w2 2000=beef", 12, {{A0, 0x2000}}},
        {"MOVE.W -(A0),-(A0): a -(An) source costs 2 more", {0x3120}, {{A0, 0x2000}}, {{0x1ffe, 0x1234}},
         "r2 1ffe=1234, w2 1ffc=1234", 14, {{A0, 0x1ffc}}},
        {"MOVE.B (A7)+,-(A7): A7 steps by 2 both ways", {0x1f1f}, {{A7, 0x8000}}, {{0x8000, 0x5500}},
         "r1 8000=55, w1 8000=55", 12, {{A7, 0x8000}}},
        {"MOVE.B (A0)+,D0 steps A0 by 1", {0x1018}, {{A0, 0x2000}}, {{0x2000, 0x5500}}, "r1 2000=55", 8,
         {{A0, 0x2001}, {D0, 0x55}}},
        {"MOVE.W (A0)+,(4,A1,A0.W): the index is the stepped A0", {0x3398, 0x8004}, {{A0, 0x2000}, {A1, 0x100}},
         {{0x2000, 0x7777}}, "r2 2000=7777, w2 2106=7777", 18, {{A0, 0x2002}}},
        {"MOVE.W D0,(A0) at an odd address: one word write, no exception", {0x3080}, {{D0, 0x4321}, {A0, 0x3001}},
         {}, "w2 3001=4321", 8, {}},
        {"MOVE.L -(A2),(A3) from an odd address: one long read", {0x26a2}, {{A2, 0x3005}, {A3, 0x4000}},
         {{0x3000, 0x0011}, {0x3002, 0x2233}, {0x3004, 0x4455}}, "r4 3001=11223344, w4 4000=11223344", 22,
         {{A2, 0x3001}}},
        {"MOVE.L (xxx).L,(xxx).L", {0x23f9, 0x0012, 0x3456, 0x0065, 0x4320}, {},
         {{0x123456, 0xcafe}, {0x123458, 0xf00d}}, "r4 123456=cafef00d, w4 654320=cafef00d", 36, {}},
        {"MOVE.L #,(xxx).L: the data words come first", {0x23fc, 0x1122, 0x3344, 0x0065, 0x4320}, {}, {},
         "w4 654320=11223344", 28, {}},
        {"MOVE.W (-2,PC),D0 reads the opword itself", {0x303a, 0xfffe}, {}, {}, "r2 1000=303a", 12,
         {{D0, 0x303a}}},
        {"MOVE.W (d8,PC,D1.L),D0", {0x303b, 0x1810}, {{D1, 0x100}}, {{0x1112, 0x4242}}, "r2 1112=4242", 14,
         {{D0, 0x4242}}},
        {"MOVE.B #,D0 takes the low byte of the word", {0x103c, 0xff80}, {{D0, 0x11111111}}, {}, "", 8,
         {{D0, 0x11111180}}},
        {"MOVE.L #,D0", {0x203c, 0x8765, 0x4321}, {}, {}, "", 12, {{D0, 0x87654321}}},
        {"MOVEA.L (A0)+,A0: the loaded value replaces the stepped register", {0x2058}, {{A0, 0x2000}},
         {{0x2000, 0x0001}, {0x2002, 0x2345}}, "r4 2000=12345", 12, {{A0, 0x12345}}},
        {"MOVEA.W -(A0),A0 sign-extends", {0x3060}, {{A0, 0x2000}}, {{0x1ffe, 0x8001}}, "r2 1ffe=8001", 10,
         {{A0, 0xffff8001}}},
    });
}

// These rows compare the whole register and the whole SR, which run_rows does not do for SR. In
// the first row SR goes from 0x2713 to 0x2718: V and C are cleared, N is set, and X and the system
// byte stay.
TEST_F(Move, FlagsAndRegisterWidths) {
    struct row {
        const char *what;
        std::initializer_list<u16> program;
        u32 source, dest; // D0, and D1 or A0
        // An index into the sixteen-register file, so m68k_reg reaches D1 (1) and A0 (8) the same
        // way.
        int dest_index;
        u16 sr_before;
        u32 dest_after;
        u16 sr_after;
        int cycles;
    };
    const row rows[] = {
        {"MOVE.B D0,D1: only bits 7-0 change; N set, X kept", {0x1200}, 0x80, 0xffffffff, D1, 0x2713, 0xffffff80,
         0x2718, 4},
        {"MOVE.W D0,D1: only the low word counts for Z", {0x3200}, 0x12340000, 0xffffffff, D1, 0x2700, 0xffff0000,
         0x2704, 4},
        {"MOVE.L D0,D1", {0x2200}, 0x80000000, 0, D1, 0x2703, 0x80000000, 0x2708, 4},
        {"MOVE.W A0,D1 moves the low word of A0", {0x3208}, 0, 0, D1, 0x2700, 0x5678, 0x2700, 4},
        {"MOVEA.W #$8000,A0 sign-extends and keeps the flags", {0x307c, 0x8000}, 0, 0x1234, A0, 0x2715,
         0xffff8000, 0x2715, 8},
        {"MOVEA.W D0,A0 ignores bits 31-16", {0x3040}, 0x17fff, 0xffffffff, A0, 0x2704, 0x7fff, 0x2704, 4},
        {"MOVEA.L A0,A0", {0x2048}, 0, 0x89abcdef, A0, 0x271f, 0x89abcdef, 0x271f, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, r.program);
        cpu.sr = r.sr_before;
        cpu.dreg[0] = r.source;
        // For MOVEA.L A0,A0 this value is the source as well as the old destination; D0 plays no
        // part in that row.
        m68k_reg(cpu, r.dest_index) = r.dest;
        // A0 is filled here only when it is not the destination, otherwise the row's own starting
        // value would be lost. MOVE.W A0,D1 reads it and must deliver just 0x5678.
        if (r.dest_index == D1) cpu.areg[0] = 0x12345678;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(m68k_reg(cpu, r.dest_index), r.dest_after);
        EXPECT_EQ(cpu.sr, r.sr_after);
    }
}

TEST_F(Move, CallbacksSeeTheStateOfTheirStep) {
    // MOVE.W (8,A0),($3000).W: during the read the PC stands past the
    // source's extension word only; during the write past both, with the
    // flags already stored. A callback's change to cycles_left stands and
    // the cost comes on top of it.
    static u32 pc_at_read, pc_at_write, notz_at_write;
    words(0x1000, {0x31e8, 0x0008, 0x3000});
    cpu.areg[0] = 0x2000;
    poke16(0x2008, 0);
    // A nonzero value means Z is clear, so the zero seen during the write can only come from this
    // move's own data.
    m68k_flag_notz = 1;
    // The lambdas capture nothing; they can still store their observations because the variables
    // are static.
    cpu.read_word = [](u32 a) {
        pc_at_read = m68k_get_pc(m68k_current);
        // An instruction that kept the cycle count in a local across the read and stored it back
        // afterwards would lose this -100, and step would not report the 100 on top of the move's
        // 20.
        m68k_current->cycles_left = -100;
        return peek16(a);
    };
    cpu.write_word = [](u32 a, u32 v) {
        pc_at_write = m68k_get_pc(m68k_current);
        notz_at_write = m68k_flag_notz;
        poke16(a, v);
    };
    EXPECT_EQ(step(), 100 + 20);
    // The opword is at 0x1000, the source displacement at 0x1002 and the destination address at
    // 0x1004. Fetching both extension words before the read would show 0x1006 here.
    EXPECT_EQ(pc_at_read, 0x1004u);
    EXPECT_EQ(pc_at_write, 0x1006u);
    EXPECT_EQ(notz_at_write, 0u); // Z already set from the zero word
}

TEST_F(Move, ReadsUseOnlyTheBitsOfTheirSize) {
    // Callbacks may return anything above the byte or word they read.
    words(0x1000, {0x1010, 0x3210});
    cpu.areg[0] = 0x2000;
    // Merging this result without masking it to a byte would overwrite bits 31-8 of D0, which must
    // stay 0x555555.
    cpu.read_byte = [](u32) -> u32 { return 0xffffff01; };
    // The low word is zero but the full value is not, so a Z computed from all 32 bits would come
    // out clear.
    cpu.read_word = [](u32) -> u32 { return 0xabcd0000; };
    cpu.dreg[0] = 0x55555555;
    cpu.dreg[1] = 0x66666666;
    step();
    EXPECT_EQ(cpu.dreg[0], 0x55555501u);
    step();
    EXPECT_EQ(cpu.dreg[1], 0x66660000u);
    EXPECT_EQ(cpu.sr & 0x0f, 0x04); // Z from the word alone
}
