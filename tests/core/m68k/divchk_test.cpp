// DIVU, DIVS and CHK: results, the flags they set and keep, the zero divide
// and CHK traps with their costs, and the fixed division times. The vectors
// hold no zero divide and differ from this design in overflow flags and in
// every division and CHK-trap time, so these cases are checked here.

#include "tests/core/m68k/flat_cpu.h"

using namespace flat;

namespace {

// The divisor or bound is the low word of D1 (whose upper word is junk) and
// the word at 0x3000; D2 is the dividend or the checked register; D0 indexes
// (d8,PC,Xn) to 0x3000. Vector 5 leads to 0x5000, vector 6 to 0x6000.
struct row {
    const char *what;
    std::initializer_list<u16> program;
    u32 d2;
    u16 source;
    u16 sr;
    u32 want_d2;
    u16 want_sr;
    int cycles;
    int vector; // 0: no trap
};

constexpr u16 DIVU_D1 = 0x84c1, DIVU_AL = 0x84f9, DIVU_PCD8X = 0x84fb, DIVU_IMM = 0x84fc;
constexpr u16 DIVS_D1 = 0x85c1, DIVS_AL = 0x85f9;
constexpr u16 CHK_D1 = 0x4581, CHK_AL = 0x45b9;

class DivChk : public Cpu {
  protected:
    void check(const row &r) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, r.program);
        vector(5, 0x5000);
        vector(6, 0x6000);
        cpu.dreg[0] = 0x3000 - 0x1002;
        cpu.dreg[1] = 0xabcd0000u | r.source;
        cpu.dreg[2] = r.d2;
        poke16(0x3000, r.source);
        cpu.sr = r.sr;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.dreg[2], r.want_d2);
        EXPECT_EQ(cpu.sr, r.want_sr);
        u32 next = 0x1000 + 2 * (u32)r.program.size();
        if (r.vector) {
            // The frame holds the next instruction and the SR as the trap found it.
            EXPECT_EQ(cpu.pc, (u32)r.vector * 0x1000);
            EXPECT_EQ(peek32(0x7ffc), next);
            EXPECT_EQ(peek16(0x7ffa), r.want_sr);
        } else {
            EXPECT_EQ(cpu.pc, next);
            EXPECT_EQ(cpu.areg[7], 0x8000u);
        }
    }
};

} // namespace

TEST_F(DivChk, Divisions) {
    const row rows[] = {
        // DIVU: remainder in the high word, quotient in the low; X is kept.
        {"DIVU 100 / 7", {DIVU_D1}, 100, 7, 0x2710, 0x0002000e, 0x2710, 140, 0},
        {"DIVU quotient 0xFFFF sets N", {DIVU_D1}, 0x7fff8, 8, 0x2703, 0x0000ffff, 0x2708, 140, 0},
        {"DIVU 0 / 3 sets Z", {DIVU_D1}, 0, 3, 0x2700, 0, 0x2704, 140, 0},
        {"DIVU overflow sets V, keeps N Z C set", {DIVU_D1}, 0x10000, 1, 0x271d, 0x10000, 0x271f, 140, 0},
        {"DIVU overflow sets V, keeps N Z C clear", {DIVU_D1}, 0xffffffff, 2, 0x2700, 0xffffffff, 0x2702, 140, 0},
        {"DIVU by zero traps, flags kept", {DIVU_D1}, 0x1234, 0, 0x271f, 0x1234, 0x271f, 38 + 140, 5},
        {"DIVU (xxx).L", {DIVU_AL, 0x0000, 0x3000}, 100, 7, 0x2700, 0x0002000e, 0x2700, 162, 0},
        {"DIVU (xxx).L by zero", {DIVU_AL, 0x0000, 0x3000}, 100, 0, 0x2700, 100, 0x2700, 38 + 162, 5},
        {"DIVU (d8,PC,Xn)", {DIVU_PCD8X, 0x0800}, 100, 7, 0x2700, 0x0002000e, 0x2700, 160, 0},
        {"DIVU #imm", {DIVU_IMM, 7}, 100, 0, 0x2700, 0x0002000e, 0x2700, 144, 0},
        // DIVS: the quotient truncates toward zero, the remainder takes the
        // dividend's sign.
        {"DIVS -100 / 7", {DIVS_D1}, (u32)-100, 7, 0x2700, 0xfffefff2, 0x2708, 158, 0},
        {"DIVS 100 / -7", {DIVS_D1}, 100, 0xfff9, 0x2700, 0x0002fff2, 0x2708, 158, 0},
        {"DIVS -100 / -7", {DIVS_D1}, (u32)-100, 0xfff9, 0x2709, 0xfffe000e, 0x2700, 158, 0},
        {"DIVS -65536 / 2: quotient -32768 fits", {DIVS_D1}, 0xffff0000, 2, 0x2700, 0x00008000, 0x2708, 158, 0},
        {"DIVS 98303 / 3", {DIVS_D1}, 98303, 3, 0x2700, 0x00027fff, 0x2700, 158, 0},
        {"DIVS 0x80000000 / -1 gives 0", {DIVS_D1}, 0x80000000, 0xffff, 0x271b, 0, 0x2714, 158, 0},
        {"DIVS 0x80000000 / 1 overflows", {DIVS_D1}, 0x80000000, 1, 0x2700, 0x80000000, 0x2702, 158, 0},
        {"DIVS 0x7FFFFFFF / -1 overflows", {DIVS_D1}, 0x7fffffff, 0xffff, 0x2705, 0x7fffffff, 0x2707, 158, 0},
        {"DIVS 32768 / 1 overflows", {DIVS_D1}, 32768, 1, 0x2700, 32768, 0x2702, 158, 0},
        {"DIVS by zero", {DIVS_D1}, 0x1234, 0, 0x2708, 0x1234, 0x2708, 38 + 158, 5},
        {"DIVS (xxx).L", {DIVS_AL, 0x0000, 0x3000}, 98303, 3, 0x2700, 0x00027fff, 0x2700, 170, 0},
    };
    for (const row &r : rows) check(r);
}

TEST_F(DivChk, RegisterBoundCheck) {
    const row rows[] = {
        // Within 0..bound: nothing changes but the time.
        {"5 in 0..10", {CHK_D1}, 5, 10, 0x271f, 5, 0x271f, 10, 0},
        {"10 in 0..10", {CHK_D1}, 10, 10, 0x2700, 10, 0x2700, 10, 0},
        {"the upper word is ignored", {CHK_D1}, 0xffff0005, 10, 0x2700, 0xffff0005, 0x2700, 10, 0},
        // Out of bounds: N from the register's sign, Z V C kept, 40 + the time.
        {"11 above 10", {CHK_D1}, 11, 10, 0x271f, 11, 0x2717, 40 + 10, 6},
        {"-1 below 0", {CHK_D1}, 0xffff, 10, 0x2700, 0xffff, 0x2708, 40 + 10, 6},
        {"5 above the bound -1", {CHK_D1}, 5, 0xffff, 0x2708, 5, 0x2700, 40 + 10, 6},
        {"-32768 below 0, bound negative", {CHK_D1}, 0x8000, 0x9000, 0x2700, 0x8000, 0x2708, 40 + 10, 6},
        {"(xxx).L within", {CHK_AL, 0x0000, 0x3000}, 7, 10, 0x2700, 7, 0x2700, 22, 0},
        {"(xxx).L out of bounds", {CHK_AL, 0x0000, 0x3000}, 11, 10, 0x2700, 11, 0x2700, 40 + 22, 6},
    };
    for (const row &r : rows) check(r);
}
