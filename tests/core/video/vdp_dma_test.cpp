// VDP DMA: 68000 memory to VRAM, CRAM and VSRAM, VRAM fill and VRAM copy.

#include <vector>

#include "core/cd/mcd.h"
#include "vdp_test_fixture.h"

namespace {

// Memory is filled with recognisable words, the length and source registers are set, and a command
// with its DMA flag starts the transfer. A fill is the exception: the command only arms it, and
// the next data port write runs it. Bit 4 of register 1 must stay set, as SetUp leaves it, or the
// command is decoded and nothing moves.
class VdpDma : public VdpTest {
protected:
    void SetUp() override
    {
        VdpTest::SetUp();
        Kesu.video.reg[1] = 0x54; // display and DMA enabled
    }

    // Length and 68000 source of the next transfer.
    static void dma_68k(u32 source, int len)
    {
        // The source is held as a word address over three registers: 0xff1000 becomes 0x7f8800, so
        // 21, 22 and 23 get 0x00, 0x88 and 0x7f. The 0x7f mask keeps bit 7 of register 23 clear,
        // which selects a 68000 transfer; fills set 0x80 there and copies 0xc0.
        set_reg(19, len & 0xff);
        set_reg(20, len >> 8);
        set_reg(21, (source >> 1) & 0xff);
        set_reg(22, (source >> 9) & 0xff);
        set_reg(23, (source >> 17) & 0x7f);
    }

    static void ram_word(u32 address, u16 value)
    {
        std::memcpy(&Kesu.ram[address & 0xfffe], &value, 2);
    }
};

TEST_F(VdpDma, WorkRamToVramAtEveryIncrement)
{
    for (int i = 0; i < 0x10; i++) ram_word(0xff1000 + 2 * i, u16(0x1100 + i));
    struct Case {
        int inc;
        u32 addr;
    } cases[] = {{2, 0x0400}, {4, 0x0400}, {2, 0x0401}, {2, 0xfff0}};
    // The 0x0401 row expects each word byte-swapped, 0x1101 as 0x0111. The 0xfff0 row puts eight
    // words up to 0xfffe, wraps, and ends at 0x0010.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "inc " << c.inc << " addr " << std::hex << c.addr);
        std::memset(Kesu.vram, 0, sizeof Kesu.vram);
        render_status = 0;
        set_reg(15, c.inc);
        dma_68k(0xff1000, 0x10);
        command(VDP_WRITE_VRAM, c.addr, true);
        u32 a = c.addr;
        for (int i = 0; i < 0x10; i++, a = (a + c.inc) & 0xffff) {
            u16 w = u16(0x1100 + i);
            EXPECT_EQ(Kesu.vram[a >> 1], (a & 1) ? u16(w << 8 | w >> 8) : w) << "word " << i;
        }
        EXPECT_EQ(Kesu.video.addr, a);
        EXPECT_EQ(render_status, DRAW_ST_VRAM_DIRTY);
    }
    // A 68000 DMA leaves its source and length registers as they were.
    EXPECT_EQ(Kesu.video.reg[19], 0x10);
    EXPECT_EQ(Kesu.video.reg[21], 0x00);
    EXPECT_EQ(Kesu.video.reg[22], 0x88);
    EXPECT_EQ(Kesu.video.reg[23], 0x7f);
}

TEST_F(VdpDma, WorkRamSourceStopsAtTheEndOfRamAndDoesNotWrap)
{
    ram_word(0xfffffe, 0xaaaa);
    ram_word(0xff0000, 0xbbbb);
    // Only 0x80 words remain from 0xffff00 to the end of RAM, so the word at 0xfffffe lands last,
    // in VRAM word 0x7f. If the source wrapped, the marker from 0xff0000 would show in word 0x80.
    dma_68k(0xffff00, 0x200);
    command(VDP_WRITE_VRAM, 0x0000, true);
    EXPECT_EQ(Kesu.vram[0x7f], 0xaaaa);
    EXPECT_EQ(Kesu.vram[0x80], 0x0000);
    EXPECT_EQ(Kesu.video.addr, 0x0100);
}

TEST_F(VdpDma, CartridgeSourceEndsAtTheImageSize)
{
    std::vector<u16> rom(0x100);
    for (int i = 0; i < 0x100; i++) rom[i] = u16(0xc000 + i);
    Kesu.rom = reinterpret_cast<u8 *>(rom.data());
    Kesu.rom_size = 0x200;
    // rom_size is in bytes, so 0x1f0 leaves 0x10 bytes, or eight words, of the 0x20 asked for. The
    // first is rom[0xf8], hence 0xc0f8.
    dma_68k(0x1f0, 0x20);
    command(VDP_WRITE_VRAM, 0x0000, true);
    for (int i = 0; i < 8; i++) EXPECT_EQ(Kesu.vram[i], 0xc0f8 + i);
    EXPECT_EQ(Kesu.vram[8], 0);
    EXPECT_EQ(Kesu.video.addr, 0x0010);
}

TEST_F(VdpDma, SourceOutsideEveryRegionMovesNothingButCostsItsTime)
{
    std::vector<u16> rom(0x100, 0x1234);
    Kesu.rom = reinterpret_cast<u8 *>(rom.data());
    Kesu.rom_size = 0x200;
    Kesu.m.scanline = -1; // inside a block: the whole length is charged at once
    m68k_main.cycles_left = 5000;
    // 0x200 is the first address past the image. The charge is 0x40 * 748 >> 8 = 187 cycles
    // although no word moves.
    dma_68k(0x200, 0x40);
    command(VDP_WRITE_VRAM, 0x0100, true);
    EXPECT_EQ(Kesu.vram[0x80], 0);
    EXPECT_EQ(Kesu.video.addr, 0x0100);
    EXPECT_EQ(render_status, 0u);
    EXPECT_EQ(m68k_main.cycles_left, 5000 - (0x40 * 748 >> 8));

    KesuHwFlags = KHW_MCD; // interleaved: the charge goes to the frame time
    KesuOptions = KOPT_MCD_SYNC;
    Kesu.rom = nullptr;
    Kesu.rom_size = 0;
    cpu_cycles_done = 100;
    command(VDP_WRITE_VRAM, 0x0100, true);
    EXPECT_EQ(cpu_cycles_done, 100 + (0x40 * 748 >> 8));
}

TEST_F(VdpDma, LengthZeroMeans0xffffWords)
{
    EXPECT_EQ(vdp_dma_length(), 0xffff);
    for (u32 i = 0; i < 0x10000; i += 2) ram_word(i, u16(i));
    Kesu.m.scanline = -1;
    m68k_main.cycles_left = 0;
    // From address 2, 0x7fff words fill VRAM words 1 to 0x7fff and the last, 0xfffe, wraps into
    // word 0. Time is charged for all 0xffff words, 191485 cycles, so cycles_left goes far below
    // zero.
    dma_68k(0xff0000, 0);
    command(VDP_WRITE_VRAM, 0x0002, true);
    // The 0x8000 words of work RAM, wrapping round the whole of VRAM.
    EXPECT_EQ(Kesu.vram[1], 0x0000);
    EXPECT_EQ(Kesu.vram[0x7fff], 0xfffc);
    EXPECT_EQ(Kesu.vram[0], 0xfffe);
    EXPECT_EQ(Kesu.video.addr, 0x0002);
    EXPECT_EQ(m68k_main.cycles_left, -(0xffff * 748 >> 8));
}

TEST_F(VdpDma, CramAndVsramStopAtTheirEnd)
{
    for (int i = 0; i < 0x40; i++) ram_word(0xff2000 + 2 * i, u16(0x100 + i));
    Kesu.cram[0] = 0x0eee;
    // Starting at entry 1, 63 of the 64 words fit; 0x13e is the last to land and 0x13f is dropped.
    dma_68k(0xff2000, 0x40);
    command(VDP_WRITE_CRAM, 0x0002, true);
    EXPECT_EQ(Kesu.cram[0], 0x0eee);
    EXPECT_EQ(Kesu.cram[1], 0x100);
    EXPECT_EQ(Kesu.cram[63], 0x13e);
    EXPECT_EQ(Kesu.video.addr, 0x0080);
    EXPECT_EQ(Kesu.m.palette_dirty, 1);
    EXPECT_EQ(Kesu.vsram[0], 0) << "no word runs past CRAM";

    Kesu.m.palette_dirty = 0;
    set_reg(15, 4);
    // The low seven bits, 0x70, give entry 0x38, and a step of 4 takes every second entry until
    // the end is reached after four words. The source and length set for CRAM are used again.
    command(VDP_WRITE_VSRAM, 0x4070, true); // address bits above 6 are kept
    EXPECT_EQ(Kesu.vsram[0x38], 0x100);
    EXPECT_EQ(Kesu.vsram[0x3a], 0x101);
    EXPECT_EQ(Kesu.vsram[0x3c], 0x102);
    EXPECT_EQ(Kesu.vsram[0x3e], 0x103);
    EXPECT_EQ(Kesu.video.addr, 0x4080);
    EXPECT_EQ(Kesu.m.palette_dirty, 0);
}

TEST_F(VdpDma, DisabledDmaOnlyDecodesTheCommand)
{
    ram_word(0xff0000, 0x5555);
    set_reg(1, 0x44);
    dma_68k(0xff0000, 1);
    command(VDP_WRITE_VRAM, 0x0010, true);
    EXPECT_EQ(Kesu.vram[8], 0);
    EXPECT_EQ(Kesu.video.access_type, VDP_WRITE_VRAM);
    EXPECT_EQ(Kesu.video.addr, 0x0010);
}

// The data write puts down 0x12 once and steps, then 0xab goes to len further addresses, so the
// address moves by inc * (len + 1): length 3 with a step of 2 goes from 0x1000 to 0x1008. With inc
// 0 the high byte overwrites the low one in place.
TEST_F(VdpDma, FillPutsTheLowByteFirstAndTheHighByteAtEachStep)
{
    struct Case {
        u32 addr;
        int inc, len;
        std::vector<std::pair<u32, u8>> bytes; // host byte index, value
        u16 end;
    } cases[] = {
        {0x1000, 2, 3, {{0x1000, 0x12}, {0x1002, 0xab}, {0x1004, 0xab}, {0x1006, 0xab}}, 0x1008},
        {0x1001, 2, 2, {{0x1001, 0x12}, {0x1003, 0xab}, {0x1005, 0xab}}, 0x1007},
        {0x1000, 1, 2, {{0x1000, 0x12}, {0x1001, 0xab}, {0x1002, 0xab}}, 0x1003},
        {0x1000, 0, 5, {{0x1000, 0xab}, {0x1001, 0x00}}, 0x1000},
        {0xfffe, 2, 2, {{0xfffe, 0x12}, {0x0000, 0xab}, {0x0002, 0xab}}, 0x0004},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "addr " << c.addr << " inc " << c.inc);
        std::memset(Kesu.vram, 0, sizeof Kesu.vram);
        Kesu.m.dma_words_pending = 0;
        Kesu.video.status = 0x3400;
        set_reg(15, c.inc);
        set_reg(19, c.len);
        set_reg(20, 0);
        set_reg(23, 0x80);
        command(VDP_WRITE_VRAM, c.addr, true); // armed only
        EXPECT_EQ(vram_byte(c.addr), 0);
        data(0xab12);
        for (auto [index, value] : c.bytes) EXPECT_EQ(vram_byte(index), value) << index;
        // Counting non-zero bytes over the whole of VRAM shows that nothing outside the list was
        // written. The inc 0 row also lists a zero byte, so its count is 1.
        int written = 0;
        for (u32 i = 0; i < 0x10000; i++) written += vram_byte(i) != 0;
        EXPECT_EQ(written, c.inc ? int(c.bytes.size()) : 1);
        EXPECT_EQ(Kesu.video.addr, c.end);
        EXPECT_EQ(Kesu.m.dma_words_pending, c.len);
        EXPECT_EQ(Kesu.video.status, 0x3400u | VDP_ST_DMA);
        EXPECT_EQ(Kesu.video.reg[19], 0);
        EXPECT_EQ(Kesu.video.fifo_slots, 0);
    }
}

TEST_F(VdpDma, FillRepeatsWithTheFullLengthOnceTheLengthIsUsed)
{
    Kesu.m.scanline = -1; // the block frame keeps no busy flag
    set_reg(19, 1);
    set_reg(23, 0x80);
    command(VDP_WRITE_VRAM, 0x0000, true);
    data(0x0101);
    EXPECT_EQ(Kesu.video.addr, 0x0004);
    // No new command is needed, as the fill is still armed. Its length registers are now 0, which
    // means 0xffff words, so it takes 0x10000 steps of 2, passes over the even addresses twice and
    // comes back to 0x0004.
    data(0x0202);
    EXPECT_EQ(Kesu.m.dma_words_pending, 1u + 0xffff);
    EXPECT_EQ(Kesu.video.status, 0x3400u);
    EXPECT_EQ(vram_byte(0x0004), 0x02);
    EXPECT_EQ(vram_byte(0x0006), 0x02);
    EXPECT_EQ(vram_byte(0x0002), 0x02); // reached again after the wrap
    EXPECT_EQ(vram_byte(0x0001), 0x00);
    EXPECT_EQ(Kesu.video.addr, u16(0x0004 + 2 * 0x10000 - 2 + 2));
}

// Repeated fills and a 68000 DMA queued behind them add up past 0xffff
// words: every word is paid for, and the busy flag stays until the last.
TEST_F(VdpDma, QueuedWordsAddUpPastSixteenBitsAndArePaidInFull)
{
    Kesu.m.scanline = 100; // the per-line frame
    Kesu.video.status = 0x3400 | VDP_ST_VBLANK;
    set_reg(12, 0); // H32
    set_reg(23, 0x80);
    command(VDP_WRITE_VRAM, 0x0000, true);
    data(0x0101); // two fills of 0xffff words each
    data(0x0202);
    ASSERT_EQ(Kesu.m.dma_words_pending, 2u * 0xffff);
    EXPECT_TRUE(Kesu.video.status & VDP_ST_DMA);

    // H32 in the blank pays a fill's 166 words a line, the 68000 nothing.
    int lines = 0;
    // Each vdp_dma_cycles() call pays for one line, so the call inside the loop is what makes it
    // end. 131070 words at 166 a line take 790 lines, the last one partly used.
    while (Kesu.m.dma_words_pending && lines < 1000) {
        EXPECT_TRUE(Kesu.video.status & VDP_ST_DMA) << "line " << lines;
        EXPECT_EQ(vdp_dma_cycles(), 0);
        lines++;
    }
    EXPECT_EQ(lines, (2 * 0xffff + 165) / 166);
    EXPECT_FALSE(Kesu.video.status & VDP_ST_DMA);

    // A 68000 transfer joins words still pending and pays this line's share
    // at once.
    Kesu.m.dma_words_pending = 0x1fff0;
    set_reg(15, 2);
    dma_68k(0xff0000, 0x100);
    m68k_main.cycles_left = 1000;
    command(VDP_WRITE_VRAM, 0x0000, true);
    // More than one line's share is pending, so 83 words are paid and the whole line of 488 cycles
    // is charged.
    EXPECT_EQ(Kesu.m.dma_words_pending, 0x1fff0u + 0x100 - 83);
    EXPECT_EQ(m68k_main.cycles_left, 1000 - 488);

    // The count stops at its largest value instead of wrapping.
    Kesu.m.dma_words_pending = 0xfffffff0u;
    set_reg(23, 0x80);
    command(VDP_WRITE_VRAM, 0x0000, true);
    // The length is still 0x100 from the 68000 transfer, and 0xfffffff0 + 0x100 would wrap to
    // 0xf0.
    data(0x0303);
    EXPECT_EQ(Kesu.m.dma_words_pending, 0xffffffffu);
}

TEST_F(VdpDma, CopyMovesBytesAndStopsAtTheEndOfVram)
{
    u8 *v8 = reinterpret_cast<u8 *>(Kesu.vram);
    for (int i = 0; i < 0x100; i++) v8[0xff00 + i] = u8(i);
    for (int i = 0; i < 4; i++) v8[0x2000 + i] = u8(0xa0 + i);

    set_reg(15, 1);
    set_reg(19, 4);
    // A copy takes its source as a byte address, 0x2000 here, not halved as for a 68000 transfer.
    set_reg(21, 0x00);
    set_reg(22, 0x20);
    set_reg(23, 0xc0);
    command(VDP_WRITE_VRAM, 0x3001, true);
    for (int i = 0; i < 4; i++) EXPECT_EQ(v8[0x3001 + i], 0xa0 + i);
    EXPECT_EQ(v8[0x3005], 0);
    EXPECT_EQ(Kesu.video.addr, 0x3005);
    EXPECT_EQ(render_status, DRAW_ST_VRAM_DIRTY);
    EXPECT_TRUE(Kesu.video.status & VDP_ST_DMA);

    Kesu.m.dma_words_pending = 0;
    set_reg(15, 2);
    // Only the destination steps by register 15; the source moves one byte at a time. From 0xff80
    // only 0x80 of the 0x100 bytes are left, and they land on even addresses up to 0xfe.
    set_reg(19, 0x00);
    set_reg(20, 0x01);
    set_reg(21, 0x80);
    set_reg(22, 0xff);
    command(VDP_WRITE_VRAM, 0x0000, true);
    for (int i = 0; i < 0x80; i++) EXPECT_EQ(v8[2 * i], 0x80 + i) << i;
    EXPECT_EQ(v8[0x100], 0);
    EXPECT_EQ(Kesu.video.addr, 0x0100);
    EXPECT_EQ(Kesu.m.dma_words_pending, 0x100); // the length asked for is what is paid
}

TEST_F(VdpDma, SegaCdBiosIsASourceAndUnmappedWordRamIsNot)
{
    std::vector<u16> bios(0x10000);
    for (int i = 0; i < 0x10000; i++) bios[i] = u16(i);
    Kesu.rom = reinterpret_cast<u8 *>(bios.data());
    Kesu.rom_size = 0x20000;
    KesuHwFlags = KHW_MCD;
    // 0x1fff8 is eight bytes before the end of the image, so only four of the eight words are
    // read.
    dma_68k(0x1fff8, 8);
    command(VDP_WRITE_VRAM, 0x0000, true);
    for (int i = 0; i < 4; i++) EXPECT_EQ(Kesu.vram[i], 0xfffc + i);
    EXPECT_EQ(Kesu.vram[4], 0);

    if (!mcd_word_ram()) { // no Sega CD record behind the memories
        dma_68k(0x200000, 8);
        command(VDP_WRITE_VRAM, 0x0100, true);
        EXPECT_EQ(Kesu.vram[0x80], 0);
        EXPECT_EQ(Kesu.video.addr, 0x0100);
    }
}

} // namespace
