// The data controller: its registers behind the index, host reads, the DMA
// into each destination (and never past it), the header and the reset.

#include <vector>

#include "tests/core/cd/cd_fixture.h"

namespace {

class Cdc : public CdRecord {
protected:
    void SetUp() override
    {
        CdRecord::SetUp();
        for (u32 i = 0; i < MCD_CDC_BUFFER_SIZE; i++) st->cdc.buffer[i] = u8(i * 5 + (i >> 8));
    }
    // Starts a transfer of dbc + 1 bytes from dac to destination dd.
    void start(int dd, u32 dbc, u32 dac, u32 dma_address = 0)
    {
        regs[4] = u8(dd);
        regs[0x0a] = u8(dma_address >> 8);
        regs[0x0b] = u8(dma_address);
        cdc_write(1, 0x42); // data output, end-of-transfer interrupt
        cdc_write(2, dbc & 0xff);
        cdc_reg_write(dbc >> 8);
        cdc_reg_write(dac & 0xff);
        cdc_reg_write(dac >> 8);
        cdc_reg_write(0); // DTRG
    }
    bool active() const { return st->scd.flags & SCD_TRANSFER; }
    // The host-order word at byte offset at of a Word RAM or PRG RAM block.
    static u16 word_at(const u8 *block, u32 at) { return *reinterpret_cast<const u16 *>(block + at); }
    u16 source_word(u32 at) const { return u16(st->cdc.buffer[at] << 8 | st->cdc.buffer[at + 1]); }
};

TEST_F(Cdc, RegisterIndexAdvancesAndStopsAtStat3)
{
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(regs[5], i == 0 ? 0 : i);
        if (i == 0) regs[5] = 0;
        cdc_reg_read();
    }
    EXPECT_EQ(regs[5], 15);
    cdc_reg_read();
    EXPECT_EQ(regs[5], 15);
    // The status reads the decoder checks for, then STAT3 with everything read.
    st->cdc.ctrl = 0x80;
    st->cdc.ifctrl = 0x20;
    st->cdc.stat = 0;
    regs[5] = 1;
    for (int i = 1; i < 16; i++) cdc_reg_read();
    EXPECT_EQ(st->cdc.read_flags & 0x73f2, 0x73f2u);
    EXPECT_EQ(st->cdc.stat >> 24, 0x80u);
    // Writes that keep the index: DTRG, DTACK, CTRL2, RESET.
    for (int index : {6, 7, 14, 15}) {
        cdc_write(index, 0);
        EXPECT_EQ(regs[5], index);
    }
}

TEST_F(Cdc, DtrgStartsOnlyWithDataOutputEnabled)
{
    cdc_write(1, 0);
    cdc_write(6, 0);
    EXPECT_FALSE(active());
    cdc_write(1, 2);
    regs[4] = 0x80;
    cdc_write(6, 0);
    EXPECT_TRUE(active());
    EXPECT_EQ(st->cdc.ifstat & 8, 0u);
    EXPECT_EQ(regs[4] & 0x80, 0);
    // Clearing data output stops it.
    cdc_write(1, 0);
    EXPECT_FALSE(active());
    EXPECT_EQ(st->cdc.dbc, 0);
}

TEST_F(Cdc, HostReadsGiveBufferWordsToTheRightCpuAndEndWithTheInterrupt)
{
    regs[0x33] = 0x20;
    start(3, 5, 0x101); // 6 bytes from an odd offset
    EXPECT_EQ(cdc_host_data_read(0), 0u); // the main CPU's port with DD 3
    EXPECT_EQ(st->cdc.dbc, 5);
    EXPECT_EQ(cdc_host_data_read(1), source_word(0x101));
    EXPECT_EQ(cdc_host_data_read(1), source_word(0x103));
    EXPECT_TRUE(active());
    EXPECT_EQ(cdc_host_data_read(1), source_word(0x105)); // the word that ends it
    EXPECT_FALSE(active());
    EXPECT_EQ(regs[4] & 0xc0, 0x80); // EDT set, DSR clear
    EXPECT_EQ(st->cdc.ifstat & 0x48, 0x08u);
    EXPECT_TRUE(irq_pending(5));
    EXPECT_EQ(cdc_host_data_read(1), 0u);
    cdc_write(7, 0); // DTACK
    EXPECT_EQ(st->cdc.ifstat & 0x40, 0x40u);
    // A long read wraps inside the buffer.
    start(2, 9, 0xfffe);
    EXPECT_EQ(cdc_host_data_read(0), source_word(0xfffe));
    EXPECT_EQ(cdc_host_data_read(0), source_word(0));
}

TEST_F(Cdc, DmaLinesMoveAtMost512BytesAndEndWithTheCount)
{
    struct { u32 dbc; std::vector<u32> lines; } cases[] = {{1, {2}}, {2, {4}}, {511, {512}}, {512, {512}}, {513, {512, 2}}, {2047, {512, 512, 512, 512}}};
    for (const auto &c : cases) {
        start(5, c.dbc, 0);
        for (size_t i = 0; i < c.lines.size(); i++) {
            ASSERT_TRUE(active()) << c.dbc;
            const u32 dac = st->cdc.dac;
            cdc_dma_step(5);
            EXPECT_EQ(st->cdc.dac - dac, c.lines[i]) << c.dbc << " line " << i;
        }
        EXPECT_FALSE(active()) << c.dbc;
        EXPECT_EQ(regs[4] & 0x80, 0x80);
    }
}

TEST_F(Cdc, DmaWritesEachDestinationInItsOrder)
{
    // PRG RAM: 68000 words, the address in 8-byte units.
    start(5, 15, 0x20, 0x10);
    cdc_dma_step(5);
    for (u32 i = 0; i < 16; i += 2) EXPECT_EQ(word_at(st->prg_ram, 0x80 + i), source_word(0x20 + i));
    EXPECT_EQ(regs[0x0a] << 8 | regs[0x0b], 0x12);
    // PCM RAM: plain bytes, an odd source offset, the chip's bank, 4-byte units.
    st->pcm.bank = 3;
    start(4, 7, 0x31, 0x100);
    cdc_dma_step(4);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(st->pcm_ram[0x3000 + 0x400 + i], st->cdc.buffer[0x31 + i]);
    EXPECT_EQ(regs[0x0a] << 8 | regs[0x0b], 0x102);
    // Word RAM in 2M mode, then the sub CPU's bank in 1M mode (RET 1: bank 0).
    start(7, 7, 0x40, 0x20);
    cdc_dma_step(7);
    EXPECT_EQ(word_at(st->word_ram2M, 0x100), source_word(0x40));
    regs[3] = 4 | 1;
    start(7, 7, 0x50, 0x20);
    cdc_dma_step(7);
    EXPECT_EQ(word_at(mcd_word_ram1M(st.get(), 0), 0x100), source_word(0x50));
    regs[3] = 4;
    start(7, 7, 0x60, 0x20);
    cdc_dma_step(7);
    EXPECT_EQ(word_at(mcd_word_ram1M(st.get(), 1), 0x100), source_word(0x60));
}

TEST_F(Cdc, DmaNeverWritesPastItsDestination)
{
    struct { int dd; u8 mode; u8 bank; u32 address; u8 *base; u32 size; u8 *after; size_t after_size; } cases[] = {
        {5, 0, 0, 0xffff, st->prg_ram, MCD_PRG_RAM_SIZE, st->word_ram2M, 1024},
        {7, 0, 0, 0x7fff, st->word_ram2M, MCD_WORD_RAM_SIZE, st->word_ram2M + MCD_WORD_RAM_SIZE, 1024},
        {7, 4, 0, 0x3fff, mcd_word_ram1M(st.get(), 1), 0x20000, st->pcm_ram, 1024},
        {4, 0, 15, 0x3ff, st->pcm_ram + 0xf000, 0x1000, st->s68k_regs + 0x100, 0x100},
    };
    for (const auto &c : cases) {
        std::memset(c.after, 0xee, c.after_size);
        regs[3] = c.mode;
        st->pcm.bank = c.bank;
        std::memset(c.base, 0, c.size);
        start(c.dd, 511, 0x200, c.address);
        cdc_dma_step(c.dd);
        bool untouched = true;
        for (size_t i = 0; i < c.after_size; i++) untouched &= c.after[i] == 0xee;
        EXPECT_TRUE(untouched) << "dd " << c.dd << " mode " << int(c.mode);
        // What did not fit before the end went to the start.
        const u32 first = c.dd == 4 ? (c.address & 0x3ff) * 4 : (c.address * 8) % c.size;
        const u32 fit = c.size - first;
        EXPECT_NE(c.base[0] | c.base[1] | c.base[2] | c.base[3], 0) << "dd " << c.dd;
        if (c.dd == 4) EXPECT_EQ(c.base[0], st->cdc.buffer[0x200 + fit]);
        else EXPECT_EQ(word_at(c.base, 0), source_word(0x200 + fit));
    }
}

TEST_F(Cdc, HeaderFollowsTheHeadOrReadsZero)
{
    st->scd.lba = 0;
    cdc_header_update();
    const u32 block0[4] = {0, 2, 0, 1};
    for (int i = 0; i < 4; i++) EXPECT_EQ(cdc_read(4 + i), block0[i]);
    st->scd.lba = 449849; // 99:59:74
    cdc_header_update();
    EXPECT_EQ(st->cdc.head, 0x01745999u);
    cdc_write(11, 1); // CTRL1 bit 0
    cdc_header_update();
    EXPECT_EQ(st->cdc.head, 0u);
}

}  // namespace
