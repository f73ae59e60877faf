// Both CPUs' maps in Sega CD mode: Word RAM in its 2M and 1M layouts with
// the hand-over between the CPUs, the cell and dot images, PRG RAM and its
// window, the gate-array registers' quirks, backup RAM, the RAM cartridge
// and the PCM window.

#include "tests/core/cd/mcd_fixture.h"

#include <random>
#include <set>

#include "core/kesu.h"
#include "core/video/vdp.h"

namespace {

struct map : mcd_machine {
    void SetUp() override
    {
        mcd_machine::SetUp();
        ASSERT_NO_FATAL_FAILURE(blank());
    }
    // The memory mode as the sub CPU sets it.
    static void sub_mode(u32 d) { s68k_write8(0xff8003, d); }
    static u32 main_mode(void) { return mcd_read8(0xa12003); }
};

// Who sees what in each mode and bank: a word written by one CPU (or into
// the area directly) and read back by the other CPU (or from the area).
TEST_F(map, word_ram_seen_by_each_cpu_in_each_mode_and_bank)
{
    enum who { MAIN, SUB, AREA };
    struct row {
        u32 mode;   // the sub CPU's memory-mode write before the access
        who writer;
        u32 wa;
        u16 value;
        who reader;
        u32 ra;
        u16 want;
    };
    const row rows[] = {
        // 2M: one 256 KB block at 0x200000 (main) and 0x080000 (sub).
        {0x01, MAIN, 0x200010, 0x1234, SUB, 0x080010, 0x1234},
        {0x01, SUB, 0x0bfffe, 0xabcd, MAIN, 0x23fffe, 0xabcd},
        {0x01, MAIN, 0x220020, 0x5a5a, AREA, 0x20020, 0x5a5a}, // no cell image in 2M
        {0x01, SUB, 0x0c0000, 0x7777, SUB, 0x0c0000, 0x0000},  // no 1M bank in 2M
        // 1M with RET 0: the main CPU has bank 0, the sub CPU bank 1.
        {0x04, MAIN, 0x200010, 0x1111, AREA, 0x20010, 0x1111},
        {0x04, SUB, 0x0c0010, 0x2222, AREA, 0x40010, 0x2222},
        {0x04, AREA, 0x40020, 0x00a5, SUB, 0x080042, 0x0a05},  // dot image: bank 1 byte 0x21 (0xa5)
        {0x04, SUB, 0x080044, 0x0c03, AREA, 0x40022, 0xc300},  // two pixels into bank 1 byte 0x22
        {0x04, MAIN, 0x220004, 0x4444, AREA, 0x20100, 0x4444}, // cell image word 1: bank word 64
        {0x04, MAIN, 0x23fffe, 0x5555, AREA, 0x20000 + 4 * 0x7fff + 2, 0x5555},
        // 1M with RET 1: swapped.
        {0x05, MAIN, 0x200010, 0x3333, AREA, 0x40010, 0x3333},
        {0x05, SUB, 0x0c0010, 0x6666, AREA, 0x20010, 0x6666},
        {0x05, AREA, 0x20030, 0x0f10, SUB, 0x080060, 0x000f},  // bank 0 byte 0x30 (0x0f)
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        KesuReset(1);
        sub_mode(r.mode);
        switch (r.writer) {
        case MAIN: mcd_write16(r.wa, r.value); break;
        case SUB: s68k_write16(r.wa, r.value); break;
        case AREA: mem_store16(area() + r.wa, r.value); break;
        }
        u32 got = 0;
        switch (r.reader) {
        case MAIN: got = mcd_read16(r.ra); break;
        case SUB: got = s68k_read16(r.ra); break;
        case AREA: got = area16(r.ra); break;
        }
        EXPECT_EQ(got, r.want);
    }
}

TEST_F(map, cell_image_order_runs_down_columns_and_covers_the_bank)
{
    struct { u32 k, j; } cases[] = {
        {0x0000, 0x0000}, {0x0001, 0x0040}, {0x0100, 0x0001}, {0x3fff, 0x3fff},
        {0x4001, 0x4040}, {0x4080, 0x4001}, {0x6001, 0x6040}, {0x6040, 0x6001},
        {0x7001, 0x7040}, {0x7020, 0x7001}, {0x7800, 0x7800},
    };
    for (const auto &c : cases) EXPECT_EQ(u32(mcd_cell_addr(0x88000 + c.k)), c.j) << std::hex << c.k;
    std::set<int> seen;
    for (u32 k = 0; k < 0x8000; k++) seen.insert(mcd_cell_addr(k));
    EXPECT_EQ(seen.size(), 0x8000u); // every bank word once
    EXPECT_EQ(*seen.rbegin(), 0x7fff);
}

TEST_F(map, layout_conversions_split_and_join_the_2m_words)
{
    std::mt19937 rng(20);
    std::vector<u16> words(0x20000);
    for (u16 &w : words) w = u16(rng());
    for (u32 i = 0; i < words.size(); i++) mem_store16(area() + 2 * i, words[i]);
    sub_mode(0x04); // 2M -> 1M
    for (u32 k : {0u, 1u, 0x7fffu, 0xffffu}) {
        EXPECT_EQ(area16(0x20000 + 2 * k), words[2 * k]);     // bank 0: 2M offset 4k
        EXPECT_EQ(area16(0x40000 + 2 * k), words[2 * k + 1]); // bank 1: 4k + 2
    }
    sub_mode(0x01); // back, RET 1
    for (u32 i = 0; i < words.size(); i++) ASSERT_EQ(area16(2 * i), words[i]) << i;
}

TEST_F(map, the_2m_and_1m_hand_over_handshakes)
{
    // 2M: the main CPU requests, the line's end hands over, the sub CPU returns.
    EXPECT_EQ(main_mode(), 0x01u);
    mcd_write8(0xa12003, 0x02);
    EXPECT_EQ(main_mode(), 0x02u);          // shown pending: RET 0, DMNA 1
    EXPECT_EQ(st().s68k_regs[3], 0x01);     // the register not yet
    EXPECT_EQ(s68k_read8(0xff8003), 0x01u);
    run_frames(1);
    EXPECT_EQ(main_mode(), 0x02u);
    EXPECT_EQ(s68k_read8(0xff8003), 0x02u); // the sub CPU's now
    mcd_write8(0xa12003, 0x01);             // the main CPU cannot take it back
    EXPECT_EQ(main_mode(), 0x02u);
    sub_mode(0x00);                         // writing RET 0 again keeps it
    EXPECT_EQ(main_mode(), 0x02u);
    sub_mode(0x01);                         // RET: returned, DMNA cleared
    EXPECT_EQ(main_mode(), 0x01u);
    sub_mode(0x00);
    EXPECT_EQ(main_mode(), 0x01u);          // the sub CPU cannot take RET back

    // 1M: the main CPU's DMNA writes; a 2M request made in 1M is dropped.
    sub_mode(0x04);
    EXPECT_EQ(main_mode(), 0x04u);
    mcd_write8(0xa12003, 0x00);
    EXPECT_EQ(main_mode(), 0x06u);          // DMNA 0 written: set
    mcd_write8(0xa12003, 0x02);
    EXPECT_EQ(main_mode(), 0x06u);          // DMNA 1 written: kept
    sub_mode(0x05);
    EXPECT_EQ(main_mode(), 0x05u);          // RET changed: DMNA cleared
    st().m.state_flags |= MCD_FLAG_SWAP_REQUEST;
    run_frames(1);
    EXPECT_EQ(st().m.state_flags & MCD_FLAG_SWAP_REQUEST, 0u);
    EXPECT_EQ(main_mode(), 0x05u);

    // 1M -> 2M writing RET 0: the sub CPU gets Word RAM when RET was 1,
    // the main CPU when it was 0.
    sub_mode(0x00);
    EXPECT_EQ(main_mode(), 0x02u);
    sub_mode(0x04);
    sub_mode(0x00);
    EXPECT_EQ(main_mode(), 0x01u);
}

TEST_F(map, word_ram_fetch_banks_follow_the_mode)
{
    auto main_fetch = [](u32 a) { return reinterpret_cast<u8 *>(m68k_main.fetch_bank[a >> 16] + a); };
    auto sub_fetch = [](u32 a) { return reinterpret_cast<u8 *>(m68k_sub.fetch_bank[a >> 16] + a); };
    EXPECT_EQ(main_fetch(0x230000), area() + 0x30000);
    EXPECT_EQ(sub_fetch(0x0b0000), area() + 0x30000);
    EXPECT_EQ(sub_fetch(0x012344), st().prg_ram + 0x12344);
    EXPECT_EQ(sub_fetch(0x4f0010), st().prg_ram + 0x10);   // unmapped: PRG RAM's first 64 KB
    EXPECT_EQ(main_fetch(0x021000), st().bios + 0x1000);   // the PRG window is not fetched from
    EXPECT_EQ(main_fetch(0xff1000), Kesu.ram + 0x1000);
    sub_mode(0x04);
    EXPECT_EQ(main_fetch(0x210000), area() + 0x30000);     // bank 0
    EXPECT_EQ(sub_fetch(0x0d0000), area() + 0x50000);      // bank 1
    sub_mode(0x05);
    EXPECT_EQ(main_fetch(0x200000), area() + 0x40000);
    EXPECT_EQ(sub_fetch(0x0c0000), area() + 0x20000);
}

TEST_F(map, dot_image_writes_follow_the_priority_mode)
{
    // PM 0 always, 1 only over a zero pixel, 2 and 3 only a non-zero pixel.
    struct { u32 pm; u8 stored; u32 pixel; u8 want; } cases[] = {
        {0, 0x50, 0, 0x00}, {0, 0x50, 3, 0x30},
        {1, 0x50, 3, 0x50}, {1, 0x05, 3, 0x35},
        {2, 0x50, 0, 0x50}, {2, 0x50, 7, 0x70}, {3, 0x50, 0, 0x50}, {3, 0x05, 9, 0x95},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pm);
        sub_mode(0x04 | c.pm << 3);
        area()[0x40000 ^ 1] = c.stored; // bank 1 byte 0: pixels 0x080000 and 0x080001
        s68k_write8(0x080000, c.pixel);
        EXPECT_EQ(area()[0x40000 ^ 1], c.want);
        EXPECT_EQ(s68k_read8(0x080000), u32(c.want >> 4));
    }
    sub_mode(0x04 | 1 << 3); // a word write: each pixel by itself
    area()[0x40000 ^ 1] = 0x50;
    s68k_write16(0x080000, 0x0306);
    EXPECT_EQ(area()[0x40000 ^ 1], 0x56);
    s68k_write32(0x080000, 0x01020304); // two words: bytes 0 and 1
    EXPECT_EQ(s68k_read32(0x080000), 0x05060304u); // PM 1: only the zero pixels of bytes 0 and 1
}

TEST_F(map, prg_ram_window_protection_and_bank)
{
    mcd_write8(0xa12002, 0x02);                  // protect 0x000-0x1ff from the sub CPU
    mcd_write8(0xa12003, 0x80);                  // window on bank 2
    mcd_write16(0x020100, 0x1111);               // main: no protection through the window
    EXPECT_EQ(mem_load16(st().prg_ram + 0x40100), 0x1111u);
    s68k_write16(0x040100, 0x2222);              // sub: protected below 0x200 only
    EXPECT_EQ(mem_load16(st().prg_ram + 0x40100), 0x2222u);
    s68k_write16(0x0001fe, 0x3333);
    s68k_write8(0x000100, 0x44);
    s68k_write32(0x0001fe, 0x55556666);          // one test, on the first word's address
    EXPECT_EQ(s68k_read16(0x0001fe), 0u);
    EXPECT_EQ(s68k_read16(0x000200), 0u);
    s68k_write16(0x000200, 0x7777);
    EXPECT_EQ(s68k_read16(0x000200), 0x7777u);
    EXPECT_EQ(mcd_read16(0xa12002), 0x0281u);    // protect, bank 2 and RET

    release_sub();                               // the window closes while the sub CPU runs
    EXPECT_EQ(mcd_read16(0x020100), 0u);
    mcd_write16(0x020100, 0x9999);
    mcd_write8(0xa12001, 0x03);                  // bus requested: open again
    EXPECT_EQ(mcd_read16(0x020100), 0x2222u);
    EXPECT_EQ(mcd_read32(0x03fffe) >> 16, mem_load16(st().prg_ram + 0x5fffe));
}

TEST_F(map, sub_cpu_reset_and_bus_request_register)
{
    // After a reset the first release resets the sub CPU; a bus request in
    // between does not, a later release does.
    sub_long(0, 0x00012340);
    sub_long(4, 0x00000400);
    m68k_sub.pc = 0x1000;
    mcd_write8(0xa12001, 0x03);
    EXPECT_EQ(m68k_sub.pc, 0x1000u);
    mcd_write8(0xa12001, 0x01);
    EXPECT_EQ(m68k_sub.pc, 0x400u);
    EXPECT_EQ(m68k_sub.areg[7], 0x12340u);
    EXPECT_EQ(mcd_read16(0xa12000) & 3, 1u);
    m68k_sub.pc = 0x1000;
    mcd_write8(0xa12001, 0x01);                  // no reset seen: not reset again
    EXPECT_EQ(m68k_sub.pc, 0x1000u);
    mcd_write8(0xa12001, 0x02);                  // reset asserted with the bus
    mcd_write8(0xa12001, 0x01);
    EXPECT_EQ(m68k_sub.pc, 0x400u);
}

TEST_F(map, communication_registers_from_both_sides)
{
    mcd_write8(0xa1200f, 0x81);                  // rotated left into 0x0e
    EXPECT_EQ(st().s68k_regs[0x0e], 0x03);
    mcd_write16(0xa1200e, 0x1234);               // only the high byte
    EXPECT_EQ(mcd_read16(0xa1200e), 0x1200u);
    s68k_write8(0xff800e, 0x81);                 // rotated right into 0x0f
    EXPECT_EQ(st().s68k_regs[0x0f], 0xc0);
    EXPECT_EQ(st().s68k_regs[0x0e], 0x12);
    s68k_write16(0xff800e, 0x1234);              // only the low byte
    EXPECT_EQ(s68k_read16(0xff800e), 0x1234u);
    EXPECT_EQ(mcd_read16(0xa1200e), 0x1234u);

    mcd_write32(0xa12010, 0x11223344);           // command words: main writes, sub reads
    EXPECT_EQ(s68k_read32(0xff8010), 0x11223344u);
    s68k_write16(0xff8010, 0xffff);              // not the sub CPU's
    EXPECT_EQ(mcd_read16(0xa12010), 0x1122u);
    s68k_write32(0xff8020, 0x55667788);          // status words: the other way
    EXPECT_EQ(mcd_read32(0xa12020), 0x55667788u);
    mcd_write16(0xa12020, 0);
    EXPECT_EQ(s68k_read8(0xff8023), 0x88u);

    mcd_write16(0xa12006, 0xbeef);               // the level-4 vector in the BIOS
    EXPECT_EQ(mcd_read16(0x000072), 0xbeefu);
    EXPECT_EQ(mcd_read16(0xa12006), 0xbeefu);

    s68k_write8(0xff8031, 0x40);
    EXPECT_EQ(s68k_read16(0xff8030), 0x0040u);
    st().m.stopwatch = 0xabcd0000;
    EXPECT_EQ(s68k_read16(0xff800c), 0xabcdu);
    EXPECT_EQ(mcd_read16(0xa1200c), 0xabcdu);
    s68k_write8(0xff800d, 0);
    EXPECT_EQ(st().m.stopwatch, 0u);
    EXPECT_EQ(s68k_read16(0xff8000), 0x0001u);   // bit 0 always set
    s68k_write8(0xff8000, 0x03);                 // the LEDs
    EXPECT_EQ(s68k_read16(0xff8000), 0x0301u);
    s68k_write8(0xff8004, 0xff);
    EXPECT_EQ(s68k_read8(0xff8004), 0x07u);

    s68k_write8(0xff804d, 0x5a);                 // font: FG 5, BG 10
    s68k_write16(0xff804e, 0x8421);
    EXPECT_EQ(s68k_read16(0xff8050), 0x5aaau);   // F bits 15-12 = 1000: top nibble FG
    EXPECT_EQ(s68k_read16(0xff8052), 0xa5aau);
    EXPECT_EQ(s68k_read16(0xff8054), 0xaa5au);
    EXPECT_EQ(s68k_read16(0xff8056), 0xaaa5u);
}

// A long access whose second word lies past the end of the gate array goes
// nowhere with it; one at the end of the PCM area reaches the gate array.
TEST_F(map, long_accesses_at_the_ends_of_the_register_areas)
{
    mcd_write8(0xa12001, 0x02);                  // the main CPU holds the sub CPU's bus
    s68k_write8(0xff8000, 0x02);                 // an LED
    s68k_write32(0xff81fe, 0x12340003);
    EXPECT_EQ(st().s68k_regs[0x1fe], 0x12);
    EXPECT_EQ(st().s68k_regs[0x1ff], 0x34);
    EXPECT_EQ(st().s68k_regs[0], 0x02);
    EXPECT_EQ(st().s68k_regs[1], 0x00);
    EXPECT_EQ(s68k_read32(0xff81fe), 0x12340000u);

    mcd_write32(0xa1203e, 0x00000001);           // register 1 would release the sub CPU
    EXPECT_EQ(st().m.busreq, 2);
    EXPECT_EQ(mcd_read32(0xa1203e), 0u);         // register 0 would read the bus bits

    st().pcm.bank = 0xf;
    s68k_write32(0xff7ffe, 0x00a50003);
    EXPECT_EQ(st().pcm_ram[0xffff], 0xa5);
    EXPECT_EQ(st().pcm_ram[0xf000], 0);          // not the window's first byte again
    EXPECT_EQ(st().s68k_regs[0], 0x00);
    EXPECT_EQ(st().s68k_regs[1], 0x03);
    EXPECT_EQ(s68k_read32(0xff7ffe), 0x00a50001u);
}

TEST_F(map, backup_ram_ram_cartridge_and_pcm_window)
{
    s68k_write16(0xfe0010, 0x1234);
    EXPECT_EQ(st().bram[8], 0x34);
    EXPECT_EQ(st().bram[9], 0x12);
    EXPECT_EQ(s68k_read8(0xfe0011), 0x34u);
    EXPECT_EQ(s68k_read8(0xfe0013), 0x12u);
    EXPECT_EQ(KesuSram.changed, 1);
    s68k_write32(0xfe0020, 0x11223344);
    EXPECT_EQ(st().bram[0x10], 0x22);
    EXPECT_EQ(st().bram[0x11], 0x11);
    EXPECT_EQ(st().bram[0x12], 0x44);
    EXPECT_EQ(s68k_read32(0xfe0020), 0x11223344u);
    s68k_write32(0xfefffc, 0xa1b2c3d4);          // the last cells wrap to the first
    EXPECT_EQ(st().bram[0x1ffe], 0xb2);
    EXPECT_EQ(st().bram[0x1fff], 0xa1);
    EXPECT_EQ(st().bram[0], 0xd4);
    EXPECT_EQ(st().bram[1], 0xc3);

    // The RAM cartridge: absent, then present with its write enable.
    EXPECT_EQ(mcd_read8(0x400001), 0u);
    mcd_write8(0x7fffff, 1);
    mcd_write8(0x600003, 0x77);
    EXPECT_EQ(mcd_read8(0x600003), 0u);
    KesuOptions |= KOPT_MCD_RAMCART;
    KesuReset(1);
    EXPECT_EQ(mcd_read8(0x400001), 3u);
    EXPECT_EQ(mcd_read8(0x400000), 0u);
    mcd_write8(0x600003, 0x77);                  // not enabled yet
    EXPECT_EQ(KesuSram.data[0x2001], 0);
    mcd_write8(0x7fffff, 1);
    EXPECT_EQ(mcd_read8(0x7fffff), 1u);
    mcd_write8(0x600003, 0x77);
    EXPECT_EQ(KesuSram.data[0x2001], 0x77);
    EXPECT_EQ(mcd_read16(0x600002), 0x0077u);
    EXPECT_EQ(mcd_read8(0x600002), 0x77u);       // both halves for bytes
    mcd_write16(0x61fffe, 0x0099);
    EXPECT_EQ(KesuSram.data[0x11fff], 0x99);

    // PCM: registers read 0, channel positions, the sample window by bank.
    st().pcm.bank = 2;
    s68k_write8(0xff2003, 0x5e);
    EXPECT_EQ(st().pcm_ram[0x2001], 0x5e);
    EXPECT_EQ(s68k_read16(0xff2002), 0x005eu);
    EXPECT_EQ(s68k_read8(0xff0001), 0u);
    st().pcm.ch[1].addr = 0x123456 << 3;         // integer position 0x1234, its high byte 0x12
    EXPECT_EQ(s68k_read16(0xff0024), 0x1234u);
    EXPECT_EQ(s68k_read8(0xff0026), 0x12u);
    st().pcm.bank = 0xff;                        // beyond the chip's 4 bits: kept inside sample RAM
    s68k_write8(0xff7fff, 1);
    EXPECT_EQ(st().pcm_ram[0xffff], 1);
}

TEST_F(map, main_cpu_io_side_in_sega_cd_mode)
{
    Kesu.m.z80Run = 0;
    Kesu.zram[0x123] = 0x42;
    KesuOptions &= ~KOPT_EMU_Z80;                // no Z80: a changing answer
    std::vector<u32> reads;
    for (int i = 0; i < 19; i++) reads.push_back(mcd_read8(0xa00123));
    const std::vector<u32> want = {0x42, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15, 16};
    EXPECT_EQ(reads, want);
    KesuOptions |= KOPT_EMU_FM;
    EXPECT_EQ(mcd_read8(0xa04000), 0u);          // the status is the word's low byte
    EXPECT_EQ(mcd_read16(0xa04000) >> 8, 0u);
    mcd_write8(0xa06000, 1);                     // Z80 bank register
    EXPECT_EQ(Kesu.m.z80_bank, 0x100);
    mcd_write16(0xa11100, 0x100);                // bus request
    EXPECT_EQ(mcd_read16(0xa11100) >> 8, 0x80u);
    mcd_write8(0xa00200, 0x33);
    EXPECT_EQ(Kesu.zram[0x200], 0x33);
    mcd_write16(0xa10008, 0x40);                 // I/O port control register
    EXPECT_EQ(Kesu.io_regs[4], 0x40);
    EXPECT_EQ(mcd_read16(0xa10000) & 0xff, Kesu.m.hw_version);
    mcd_write32(0xfffffc, 0x01020304);
    EXPECT_EQ(mcd_read32(0xfffffc), 0x01020304u);
    EXPECT_EQ(mcd_read16(0xe0fffe), 0x0304u);    // work RAM mirrored
    mcd_write16(0x000100, 0xffff);               // the BIOS is read-only
    EXPECT_NE(mcd_read16(0x000100), 0xffffu);
    EXPECT_EQ(mcd_read16(0x500000), 0u);
}

TEST_F(map, vdp_dma_out_of_the_cell_image)
{
    sub_mode(0x04);                              // 1M, RET 0: the main CPU's bank 0
    mem_store16(area() + 0x20000, 0x1111);       // cell image word 0
    mem_store16(area() + 0x20002, 0x2222);
    mem_store16(area() + 0x20100, 0x3333);       // cell image word 2 (bank word 64)
    Kesu.video.access_type = VDP_WRITE_CRAM;
    mcd_vdp_dma_cell(0x220000, 0x7c, 8, 2);      // stops at CRAM's end after two words
    EXPECT_EQ(Kesu.cram[0x3e], 0x1111);
    EXPECT_EQ(Kesu.cram[0x3f], 0x2222);
    EXPECT_EQ(Kesu.video.addr, 0x80);
    Kesu.video.access_type = VDP_WRITE_VRAM;
    mcd_vdp_dma_cell(0x220004, 0x1001, 1, 2);    // no byte swap at an odd address
    EXPECT_EQ(Kesu.vram[0x800], 0x3333);
    EXPECT_EQ(Kesu.video.addr, 0x1003);
}

} // namespace
