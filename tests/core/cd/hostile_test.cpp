// Hostile register writes: random writes of every gate-array register that
// selects a bank, a mode or an address (and of raw record fields a
// savestate could bring), mixed with accesses of the whole address space of
// both CPUs, while the test BIOS machine runs. Run under the sanitizers,
// every access must stay inside its buffer.

#include "tests/core/cd/mcd_fixture.h"

#include <random>

namespace {

using hostile = mcd_machine;

TEST_F(hostile, random_register_writes_keep_every_access_inside_its_buffer)
{
    for (u32 options : {KOPT_MCD_RAMCART, KOPT_MCD_SYNC | KOPT_EMU_Z80}) {
        SCOPED_TRACE(options);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(load_bios(options));
        run_frames(10);
        std::mt19937 rng(0x5e6acd + options);
        auto pick = [&](u32 n) { return u32(rng() % n); };
        auto any_address = [&]() { return u32(rng()) & 0xffffff; };
        for (int round = 0; round < 200; round++) {
            for (int i = 0; i < 24; i++) {
                const u32 v = u32(rng());
                switch (pick(8)) {
                case 0: mcd_write8(0xa12000 + pick(0x40), v); break;
                case 1: mcd_write16(0xa12000 + 2 * pick(0x20), v); break;
                case 2: s68k_write8(0xff8000 + pick(0x58), v); break; // below the graphics chip's registers
                case 3: s68k_write16(0xff8000 + 2 * pick(0x2c), v); break;
                case 4: st().s68k_regs[3] = u8(v); mcd_wordram_remap(v & 0xff); break;
                case 5: st().pcm.bank = u8(v); Kesu.m.z80_bank = u16(v); break;
                case 6: mcd_write32(any_address() & ~1u, v); s68k_write32(any_address() & ~1u, v); break;
                default:
                    mcd_write8(any_address(), v);
                    s68k_write8(any_address(), v);
                    s68k_write16(any_address() & ~1u, v);
                    break;
                }
                volatile u32 sink = mcd_read8(any_address()) + mcd_read16(any_address() & ~1u) +
                                    mcd_read32(any_address() & ~1u) + s68k_read8(any_address()) +
                                    s68k_read16(any_address() & ~1u) + s68k_read32(any_address() & ~1u);
                (void)sink;
            }
            // The ends of every region, at each size.
            for (u32 a : {0x01fffeu, 0x03fffeu, 0x23fffeu, 0x61fffeu, 0x7ffffeu, 0xfffffeu})
                (void)mcd_read32(a), mcd_write32(a, 0);
            for (u32 a : {0x07fffeu, 0x0bfffeu, 0x0dfffeu, 0xfefffeu, 0xff7ffeu, 0xff81feu})
                (void)s68k_read32(a), s68k_write32(a, 0);
            KesuRunFrame();
        }
        // The sanitizers watch the record's ends and the RAM cartridge's
        // buffer; inside the record, the fields next to backup RAM and the
        // PCM chip's record that nothing here writes stay as they were.
        const mcd_misc &m = st().m;
        EXPECT_EQ(m.hint_vector, 0);
        EXPECT_EQ(m.reserved15, 0);
        for (u8 b : m.reserved25) ASSERT_EQ(b, 0);
        const u8 *toc = reinterpret_cast<const u8 *>(st().toc);
        for (size_t i = 0; i < sizeof st().toc; i++) ASSERT_EQ(toc[i], 0) << i;
        EXPECT_EQ(st().track_count, 0);
    }
}

} // namespace
