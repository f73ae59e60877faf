// Bit operations: the bit number's reduction (modulo 32 on a register,
// modulo 8 on a byte), bit 31, Z as the only flag, the bit number read
// before the change, and register costs that do not depend on the bit.

#include "tests/core/m68k/flat_cpu.h"

using namespace flat;

using BitOperations = Cpu;

TEST_F(BitOperations, BitNumbersFlagsAndCosts) {
    // A0 = 0x3000; byte is stored at `at` first. X, N, V and C start set
    // and must stay so; Z starts clear.
    struct row {
        const char *what;
        std::initializer_list<u16> program;
        u32 d0, d1;
        u32 at;
        u8 byte;
        u32 want_d0;
        u8 want_byte;
        bool want_z;
        int cycles;
    };
    const row rows[] = {
        {"BSET #35,D0 sets bit 3", {0x08c0, 0x0023}, 0, 0, 0x3000, 0, 0x08, 0, true, 12},
        {"BSET #63,D0 sets bit 31", {0x08c0, 0x003f}, 0, 0, 0x3000, 0, 0x80000000, 0, true, 12},
        {"BCLR #$0123,D0 clears bit 3", {0x0880, 0x0123}, 0xffffffff, 0, 0x3000, 0, 0xfffffff7, 0, false, 14},
        {"BTST D1,D0 with D1 = 33 tests bit 1", {0x0300}, 2, 33, 0x3000, 0, 2, 0, false, 6},
        {"BTST D1,D0 with D1 = -1 tests bit 31", {0x0300}, 0x80000000, 0xffffffff, 0x3000, 0, 0x80000000, 0, false, 6},
        {"BCHG D1,D0 on bit 31", {0x0340}, 0, 31, 0x3000, 0, 0x80000000, 0, true, 8},
        {"BCHG D1,D0 on bit 0 costs the same", {0x0340}, 1, 0, 0x3000, 0, 0, 0, false, 8},
        {"BCHG D0,D0 takes the old D0 as the bit number", {0x0140}, 0x21, 0, 0x3000, 0, 0x23, 0, true, 8},
        {"BCLR D1,D0 on bit 0 costs 10", {0x0380}, 1, 0, 0x3000, 0, 0, 0, false, 10},
        {"BSET D1,D0 on bit 15 costs 8", {0x03c0}, 0, 15, 0x3000, 0, 0x8000, 0, true, 8},
        {"BSET #11,(A0) sets bit 3 of the byte", {0x08d0, 0x000b}, 0, 0, 0x3000, 0, 0, 0x08, true, 16},
        {"BTST D1,(A0) with D1 = $109 tests bit 1", {0x0310}, 0, 0x109, 0x3000, 0x02, 0, 0x02, false, 8},
        {"BTST D1,(A0) with D1 = -7 tests bit 1", {0x0310}, 0, (u32)-7, 0x3000, 0xfd, 0, 0xfd, true, 8},
        {"BTST D0,#$85 with D0 = 2", {0x013c, 0xff85}, 2, 0, 0x3000, 0, 2, 0, false, 8},
        {"BTST D0,#$85 with D0 = 9 tests bit 1", {0x013c, 0x0085}, 9, 0, 0x3000, 0, 9, 0, true, 8},
        {"BTST #2,(d16,PC) reads past the displacement word", {0x083a, 0x0002, 0x0006}, 0, 0, 0x100a, 0x04, 0, 0x04,
         false, 16},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        words(0x1000, r.program);
        cpu.dreg[0] = r.d0;
        cpu.dreg[1] = r.d1;
        cpu.areg[0] = 0x3000;
        byte(r.at) = r.byte;
        cpu.sr = 0x271b;
        EXPECT_EQ(step(), r.cycles);
        EXPECT_EQ(cpu.dreg[0], r.want_d0);
        EXPECT_EQ(byte(r.at), r.want_byte);
        EXPECT_EQ(cpu.sr, r.want_z ? 0x271f : 0x271b);
        EXPECT_EQ(cpu.pc, 0x1000 + 2 * (u32)r.program.size());
    }
}
