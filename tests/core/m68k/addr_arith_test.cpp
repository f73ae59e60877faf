// ADDA, SUBA and CMPA: word sources sign-extended, 32-bit results, no flags
// for ADDA and SUBA, long-compare flags for CMPA with X kept, and a source
// (An)+ or -(An) of the destination register stepped before the operation.

#include "tests/core/m68k/data_cases.h"

using namespace flat;
using namespace data_cases;

using AddressArithmetic = DataCpu;

TEST_F(AddressArithmetic, RegisterCases) {
    struct row {
        const char *what;
        std::initializer_list<u16> program;
        u32 d0, a0, a1;
        u8 ccr;
        u32 a0_after;
        u8 ccr_after;
        int cycles;
    };
    const row rows[] = {
        {"ADDA.W #$8000,A0 sign-extends", {0xd0fc, 0x8000}, 0, 0, 0, 0, 0xffff8000, 0, 12},
        {"SUBA.W A1,A0 takes A1's low word as -1", {0x90c9}, 0, 0x00010000, 0x1234ffff, 0, 0x00010001, 0, 8},
        {"ADDA.L A0,A0 wraps to 0, flags kept", {0xd1c8}, 0, 0x80000000, 0, N | V, 0, N | V, 8},
        {"SUBA.L A1,A0 to 0, flags kept", {0x91c9}, 0, 0x1234, 0x1234, X | C, 0, X | C, 8},
        {"ADDA.L #imm,A0", {0xd1fc, 0x0001, 0x0000}, 0, 0x10, 0, 0, 0x10010, 0, 16},
        {"CMPA.W D0,A0: $FFFF extends to -1", {0xb0c0}, 0x0000ffff, 0xffffffff, 0, X | N | V | C, 0xffffffff, X | Z, 6},
        {"CMPA.L D0,A0: 0 - 1 borrows", {0xb1c0}, 1, 0, 0, Z, 0, N | C, 6},
        {"CMPA.L A1,A0: overflow", {0xb1c9}, 0, 0x80000000, 1, 0, 0x80000000, V, 6},
        {"CMPA.W #imm,A0", {0xb0fc, 0x0010}, 0, 0x10, 0, 0, 0x10, Z, 10},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, r.program);
        cpu.dreg[0] = r.d0;
        cpu.areg[0] = r.a0;
        cpu.areg[1] = r.a1;
        cpu.sr = (u16)(0x2700 | r.ccr);
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.areg[0], r.a0_after);
        EXPECT_EQ(cpu.sr & 0x1f, r.ccr_after);
        EXPECT_EQ(cpu.pc, 0x1000 + 2 * (u32)r.program.size());
    }
}

TEST_F(AddressArithmetic, SourceStepComesBeforeTheDestinationRead) {
    // ADDA.W (A3)+,A3 adds to the raised A3; ADDA.W -(A7),A7 to the lowered A7.
    words(0x1000, {0xd6db, 0xdee7});
    cpu.areg[3] = 0x3000;
    poke16(0x3000, 0x0010);
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(cpu.areg[3], 0x3012u);
    cpu.areg[7] = 0x2000;
    poke16(0x1ffe, 0xfff0);
    EXPECT_EQ(step(), 14);
    EXPECT_EQ(bus(), "r2@3000 r2@1ffe");
    EXPECT_EQ(cpu.areg[7], 0x1feeu);
}
