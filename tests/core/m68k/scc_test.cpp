// Scc: write-only memory destinations, address-register steps, the cost by
// condition on a register, and conditions that read only the defined bit of
// each flag word.

#include "tests/core/m68k/program_rows.h"

using namespace flat;

using Scc = ProgramRows;

// Each access string pins the kind, size, address and value, so a read of the destination before
// the write would fail its row. In the SGT row only the low word of D1 counts: $1fffe gives -2,
// and $2000 + 2 - 2 = $2000, where a long index would land at $22000.
TEST_F(Scc, Destinations) {
    run_rows({
        {"ST D0 keeps bits 31-8, costs 6", {0x50c0}, {{D0, 0x12345600}}, {}, "", 6, {{D0, 0x123456ff}}},
        {"SF D0 costs 4", {0x51c0}, {{D0, 0x123456ff}}, {}, "", 4, {{D0, 0x12345600}}},
        {"SF (16,A0) still writes, at ST's cost", {0x51e8, 0x0010}, {{A0, 0x2000}}, {}, "w1 2010=0", 16, {}},
        {"ST (A7)+", {0x50df}, {}, {}, "w1 8000=ff", 12, {{A7, 0x8002}}},
        {"ST (A6)+", {0x50de}, {{A6, 0x2000}}, {}, "w1 2000=ff", 12, {{A6, 0x2001}}},
        {"ST -(A7)", {0x50e7}, {}, {}, "w1 7ffe=ff", 14, {{A7, 0x7ffe}}},
        {"ST ($8000).W: the address goes out sign-extended", {0x50f8, 0x8000}, {}, {}, "w1 ffff8000=ff", 16, {}},
        {"SGT (2,A0,D1.W) with a word index of -2", {0x5ef0, 0x1002}, {{A0, 0x2000}, {D1, 0x1fffe}}, {},
         "w1 2000=ff", 18, {}},
    });
}

TEST_F(Scc, ConditionsReadOnlyTheDefinedFlagBits) {
    struct row {
        const char *what;
        u16 opword;
        // C sits in bit 8, V and N in bit 7. notz is inverted: Z is set only when the whole word
        // is 0, so $10000 means Z clear although its low 16 bits are 0.
        u32 c, v, notz, n;
        u32 value;
    };
    const row rows[] = {
        {"SCS, C word $ff: bit 8 clear", 0x55c0, 0xff, 0, 1, 0, 0x00},
        {"SEQ, notZ word $10000: Z clear", 0x57c0, 0, 0, 0x10000, 0, 0x00},
        {"SMI, N word $7f", 0x5bc0, 0, 0, 1, 0x7f, 0x00},
        {"SGE, N word $7f, V 0", 0x5cc0, 0, 0, 1, 0x7f, 0xff},
        {"SGE, N and V bit 7 set", 0x5cc0, 0, 0x80, 1, 0x80, 0xff},
        {"SLT, N and V bit 7 set", 0x5dc0, 0, 0x80, 1, 0x80, 0x00},
        {"SHI with C set", 0x52c0, 0x100, 0, 1, 0, 0x00},
        {"SHI with Z set", 0x52c0, 0, 0, 0, 0, 0x00},
        {"SHI with C and Z clear", 0x52c0, 0xff, 0, 1, 0, 0xff},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The handler runs on the flag words as they are, without the
        // unpacking of a run start.
        m68k_flag_c = r.c;
        m68k_flag_v = r.v;
        m68k_flag_notz = r.notz;
        m68k_flag_n = r.n;
        m68k_opcode = r.opword;
        // $5a is neither of the two results, so a handler that leaves D0 alone fails the row.
        cpu.dreg[0] = 0x5a;
        m68k_jump_table[r.opword]();
        EXPECT_EQ(cpu.dreg[0], r.value);
        // The raw words must come back unchanged: turning C's $ff into 0 would keep the flag's
        // meaning and still fail.
        EXPECT_EQ(m68k_flag_c, r.c);
        EXPECT_EQ(m68k_flag_notz, r.notz);
    }
}
