// The machine-state transfer: savestate files through the area hooks and the
// rewind ring's memory form.

#include "tests/core/machine_fixture.h"

#include <algorithm>

#include "core/m68k/m68k.h"
#include "core/state.h"

namespace {

// A savestate "file" in memory behind the area hooks.
struct mem_file {
    std::vector<u8> data;
    size_t pos = 0;
    size_t write_limit = SIZE_MAX; // a full disk after this many bytes
    int calls = 0;
};

size_t file_read(void *buf, size_t size, size_t count, void *f)
{
    mem_file &m = *static_cast<mem_file *>(f);
    m.calls++;
    const size_t n = std::min(size * count, m.data.size() - std::min(m.pos, m.data.size()));
    std::copy_n(m.data.begin() + long(m.pos), n, static_cast<u8 *>(buf));
    m.pos += n;
    return n / size;
}

size_t file_write(const void *buf, size_t size, size_t count, void *f)
{
    mem_file &m = *static_cast<mem_file *>(f);
    m.calls++;
    const size_t n = std::min(size * count, m.write_limit - std::min(m.write_limit, m.data.size()));
    const u8 *p = static_cast<const u8 *>(buf);
    m.data.insert(m.data.end(), p, p + n);
    return n / size;
}

u32 le32(const std::vector<u8> &d, size_t at)
{
    return u32(d[at]) | u32(d[at + 1]) << 8 | u32(d[at + 2]) << 16 | u32(d[at + 3]) << 24;
}

// What a load may change, to see that a refused one changed nothing.
struct machine_snapshot {
    std::vector<u8> kesu, fm, psg;
    m68k_context cpu;

    machine_snapshot()
    {
        const u8 *k = reinterpret_cast<const u8 *>(&Kesu);
        kesu.assign(k, k + sizeof Kesu);
        fm.assign(ym2612_get_regs(), ym2612_get_regs() + 0x204);
        const u8 *p = static_cast<const u8 *>(sn76496_state_block);
        psg.assign(p, p + 0x70);
        cpu = m68k_main;
    }
    bool operator==(const machine_snapshot &o) const
    {
        return kesu == o.kesu && fm == o.fm && psg == o.psg && std::memcmp(&cpu, &o.cpu, sizeof cpu) == 0;
    }
};

struct state_transfer : machine_test {
    void SetUp() override
    {
        machine_test::SetUp();
        insert(0x80000);
        areaRead = file_read;
        areaWrite = file_write;
        KesuOptions = 0x1c0f;
        scramble(1);
    }
    void TearDown() override
    {
        areaRead = nullptr;
        areaWrite = nullptr;
        machine_test::TearDown();
    }

    // Fills everything the state holds with values that depend on seed.
    static void scramble(u32 seed)
    {
        auto fill = [seed](void *p, size_t n) {
            u8 *b = static_cast<u8 *>(p);
            for (size_t i = 0; i < n; i++) b[i] = u8((i * 7 + seed * 13) ^ (i >> 8));
        };
        fill(Kesu.ram, sizeof Kesu.ram);
        fill(Kesu.vram, sizeof Kesu.vram);
        fill(Kesu.zram, sizeof Kesu.zram);
        fill(Kesu.cram, sizeof Kesu.cram);
        fill(Kesu.vsram, sizeof Kesu.vsram);
        fill(&Kesu.video, sizeof Kesu.video);
        fill(ym2612_get_regs(), 0x204);
        fill(sn76496_state_block, 0x70);
        for (int i = 0; i < 8; i++) {
            m68k_main.dreg[i] = seed * 0x1000 + u32(i);
            m68k_main.areg[i] = seed * 0x2000 + u32(i);
        }
        m68k_main.pc = 0x200 + seed * 2;
        m68k_main.sr = u16(0x2700 | (seed & 0x1f));
        m68k_main.other_sp = seed * 0x10;
        m68k_main.irq_level = u8(seed & 7);
        Kesu.m.frame_counter = seed;
        Kesu.m.z80_bank = u16(seed & 0x1ff);
        Kesu.m.scanline = 100;
    }

    static mem_file save()
    {
        mem_file f;
        EXPECT_EQ(KesuStateSaveLoad(5, &f), 0);
        return f;
    }
    static int load(mem_file f)
    {
        f.pos = 0;
        return KesuStateSaveLoad(6, &f);
    }
};

TEST_F(state_transfer, save_load_save_gives_identical_files_at_fixed_offsets)
{
    const mem_file first = save();
    ASSERT_EQ(first.data.size(), 140468u);
    const std::vector<u8> &d = first.data;
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "Kesu");
    EXPECT_EQ(le32(d, 4), 0u);
    EXPECT_EQ(le32(d, 8), 0x133u);
    EXPECT_EQ(le32(d, 12), 0x21u);
    // The frontend's preview reads these straight from the file.
    EXPECT_TRUE(std::equal(d.begin() + 0x20, d.begin() + 0x10020, Kesu.ram));
    EXPECT_EQ(std::memcmp(d.data() + 0x10020, Kesu.vram, 0x10000), 0);
    EXPECT_EQ(std::memcmp(d.data() + 0x22020, Kesu.cram, 0x80), 0);
    EXPECT_EQ(std::memcmp(d.data() + 0x220a0, Kesu.vsram, 0x80), 0);
    EXPECT_EQ(std::memcmp(d.data() + 0x221a0, &Kesu.video, 0x40), 0);
    EXPECT_EQ(std::memcmp(d.data() + 0x222b0, ym2612_get_regs(), 0x204), 0);
    EXPECT_EQ(std::memcmp(d.data() + 0x22240, sn76496_state_block, 0x70), 0);
    // The 68000 record, and the misc chunk with line 0.
    EXPECT_EQ(le32(d, 0x22120 + 4 * 3), m68k_main.dreg[3]);
    EXPECT_EQ(le32(d, 0x22120 + 32 + 4 * 7), m68k_main.areg[7]);
    EXPECT_EQ(le32(d, 0x22120 + 64), m68k_main.pc);
    EXPECT_EQ(le32(d, 0x22120 + 68), m68k_main.sr);
    EXPECT_EQ(le32(d, 0x22120 + 72), m68k_main.other_sp);
    EXPECT_EQ(d[0x22120 + 76], m68k_main.irq_level);
    EXPECT_TRUE(std::all_of(d.begin() + 0x22120 + 78, d.begin() + 0x22180, [](u8 b) { return b == 0; }));
    EXPECT_EQ(d[0x22180 + 4] | d[0x22180 + 5] << 8, 0);
    EXPECT_EQ(le32(d, 0x22180 + 28), 1u); // frame counter

    scramble(2);
    ASSERT_EQ(load(first), 0);
    EXPECT_EQ(m68k_main.dreg[3], 0x1003u);
    EXPECT_EQ(Kesu.m.frame_counter, 1u);
    const mem_file second = save();
    EXPECT_TRUE(first.data == second.data);
}

TEST_F(state_transfer, optional_chunks_follow_the_options)
{
    struct { u32 options; size_t size; } cases[] = {
        {0x1c0f, 0x224b4}, {KOPT_EMU_FM, 0x224b4}, {KOPT_EMU_PSG, 0x222b0},
        {KOPT_EMU_Z80, 0x22240}, {0, 0x221e0}, {KOPT_FAST_RENDERER | KOPT_6BUTTON, 0x221e0},
    };
    for (auto c : cases) {
        KesuOptions = c.options;
        EXPECT_EQ(save().data.size(), c.size) << std::hex << c.options;
    }
}

TEST_F(state_transfer, truncated_zeroed_and_damaged_files_change_nothing)
{
    const mem_file good = save();
    std::vector<std::pair<const char *, mem_file>> bad;
    for (size_t length : {size_t(0), size_t(16), size_t(31), size_t(32), size_t(0x10020 + 100), size_t(0x221e0 - 1),
                          size_t(0x221e0 + 50), size_t(0x22240 + 1), good.data.size() - 1}) {
        mem_file f = good;
        f.data.resize(length);
        bad.push_back({"truncated", f});
    }
    mem_file zeroed = good;
    std::fill(zeroed.data.begin(), zeroed.data.end(), 0);
    bad.push_back({"zeroed", zeroed});
    for (size_t at : {size_t(0), size_t(3), size_t(8), size_t(9)}) {
        mem_file f = good;
        f.data[at] ^= 0x10;
        bad.push_back({"header bit flipped", f});
    }

    scramble(3);
    const machine_snapshot before;
    for (const auto &[name, f] : bad) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(f.data.size()));
        probe::calls.clear();
        EXPECT_EQ(load(f), 1);
        EXPECT_TRUE(machine_snapshot() == before);
        EXPECT_EQ(probe::count("z80_reset"), 0u);
    }
}

TEST_F(state_transfer, a_state_saved_under_other_options_loads_its_chunks)
{
    // Saved without the sound and Z80 chunks, loaded with them expected: the
    // fixed chunks load, the Z80 is reset, PSG and FM stay as they were.
    KesuOptions = 0;
    const mem_file small = save();
    KesuOptions = 0x1c0f;
    scramble(4);
    const std::vector<u8> fm(ym2612_get_regs(), ym2612_get_regs() + 0x204);
    probe::calls.clear();
    ASSERT_EQ(load(small), 0);
    EXPECT_EQ(m68k_main.dreg[0], 0x1000u);
    EXPECT_EQ(probe::count("z80_reset"), 1u);
    EXPECT_TRUE(std::equal(fm.begin(), fm.end(), ym2612_get_regs()));

    // Saved with everything, loaded with the FM off: the PSG chunk still
    // comes from its place, the FM chip is left alone.
    const mem_file full = save();
    KesuOptions = KOPT_EMU_PSG | KOPT_EMU_Z80;
    scramble(5);
    const std::vector<u8> fm5(ym2612_get_regs(), ym2612_get_regs() + 0x204);
    ASSERT_EQ(load(full), 0);
    EXPECT_EQ(std::memcmp(sn76496_state_block, full.data.data() + 0x22240, 0x70), 0);
    EXPECT_TRUE(std::equal(fm5.begin(), fm5.end(), ym2612_get_regs()));
}

TEST_F(state_transfer, short_writes_report_failure)
{
    for (size_t limit : {size_t(0), size_t(20), size_t(0x22000), size_t(0x224b3)}) {
        mem_file f;
        f.write_limit = limit;
        EXPECT_EQ(KesuStateSaveLoad(5, &f), 1) << limit;
    }
}

TEST_F(state_transfer, stopped_cpu_and_fields_masked_on_load)
{
    m68k_main.exec_flags = M68K_FLAG_STOPPED;
    mem_file f = save();
    EXPECT_EQ(f.data[0x22120 + 77], 1);
    m68k_main.exec_flags = 0;
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(m68k_main.exec_flags, M68K_FLAG_STOPPED);

    // A record with the stopped byte 0 clears only that bit; fields beyond
    // what the hardware holds are cut to size.
    f.data[0x22120 + 77] = 0;
    f.data[0x22120 + 76] = 0xff;         // interrupt level
    f.data[0x22180 + 1] = 0xff;          // z80Run
    f.data[0x22180 + 10] = 0xff;         // Z80 bank register
    f.data[0x22180 + 11] = 0xff;
    f.data[0x22180 + 18] = 0xff;         // EEPROM address
    f.data[0x22180 + 19] = 0xff;
    m68k_main.exec_flags = M68K_FLAG_STOPPED | M68K_FLAG_ADDRESS_ERROR;
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(m68k_main.exec_flags, M68K_FLAG_ADDRESS_ERROR);
    EXPECT_EQ(m68k_main.irq_level, 7);
    EXPECT_EQ(Kesu.m.z80Run, 3);
    EXPECT_EQ(Kesu.m.z80_bank, 0x1ff);
    EXPECT_EQ(Kesu.m.eeprom_address, 0x1fff);
}

// The DMA count is 32 bits at offset 24 of the misc chunk; a state saved when
// it was 16 bits (the two bytes above it zero) reads the same count.
TEST_F(state_transfer, dma_count_keeps_32_bits_and_reads_old_16_bit_states)
{
    Kesu.m.dma_words_pending = 0x2fffd;
    mem_file f = save();
    EXPECT_EQ(le32(f.data, 0x22180 + 24), 0x2fffdu);
    Kesu.m.dma_words_pending = 0;
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(Kesu.m.dma_words_pending, 0x2fffdu);

    const u8 old_count[4] = {0x34, 0x12, 0, 0};
    std::copy_n(old_count, 4, f.data.begin() + 0x22180 + 24);
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(Kesu.m.dma_words_pending, 0x1234u);
}

TEST_F(state_transfer, an_odd_pc_from_a_file_takes_the_address_error)
{
    poke32(0x0c, 0x300);     // address-error vector
    poke32(0x300, 0x4e722700); // STOP #0x2700
    mem_file f = save();
    for (int i = 0; i < 4; i++) f.data[0x22120 + 64 + i] = u8(0x1001 >> (8 * i));
    for (int i = 0; i < 4; i++) f.data[0x22120 + 60 + i] = u8(0xfffe00 >> (8 * i)); // A7
    f.data[0x22120 + 68] = 0x00; // SR 0x2700
    f.data[0x22120 + 69] = 0x27;
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(m68k_main.pc, 0x1001u);
    m68k_current = &m68k_main;
    // The run that starts at the odd PC takes the address error; the handler stops.
    for (int run = 0; run < 3 && !(m68k_main.exec_flags & M68K_FLAG_STOPPED); run++) m68k_run(200, 0);
    EXPECT_EQ(m68k_main.pc, 0x304u);
    EXPECT_TRUE(m68k_main.exec_flags & M68K_FLAG_STOPPED);
}

TEST_F(state_transfer, header_only_and_sega_cd_modes)
{
    mem_file f;
    EXPECT_EQ(KesuStateSaveLoad(4, &f), 0); // neither save nor load: nothing moves
    EXPECT_EQ(f.calls, 0);
    EXPECT_EQ(KesuStateSaveLoad(1, &f), 0); // the header alone
    EXPECT_EQ(f.data.size(), 32u);
    f.pos = 0;
    EXPECT_EQ(KesuStateSaveLoad(2, &f), 0);

    KesuHwFlags = KHW_MCD;
    probe::cd_save_state = [](void *) { return 0; };
    probe::cd_load_state = [](void *) { return 7; };
    EXPECT_EQ(KesuStateSaveLoad(4, &f), 0);
    EXPECT_EQ(KesuStateSaveLoad(5, &f), 0);
    EXPECT_EQ(KesuStateSaveLoad(6, &f), 7);
    EXPECT_EQ(probe::count("KesuCdSaveState"), 1u);
    EXPECT_EQ(probe::count("KesuCdLoadState"), 1u);
    KesuHwFlags = 0;
}

TEST_F(state_transfer, memory_form_matches_the_file_and_is_refused_for_the_sega_cd)
{
    std::vector<u8> block(STATE_BLOCK_MAX + 16, 0xaa);
    ASSERT_EQ(KesuStateMemSaveLoad(5, block.data()), 0);
    const mem_file f = save();
    EXPECT_TRUE(std::equal(f.data.begin() + 32, f.data.end(), block.begin()));
    EXPECT_EQ(block[STATE_BLOCK_MAX], 0xaa); // nothing past the block

    scramble(6);
    ASSERT_EQ(KesuStateMemSaveLoad(6, block.data()), 0);
    EXPECT_EQ(m68k_main.dreg[0], 0x1000u);
    EXPECT_TRUE(save().data == f.data);

    // The block holds no Sega CD state: neither form is offered.
    KesuHwFlags = KHW_MCD;
    std::vector<u8> untouched(block);
    const machine_snapshot before;
    EXPECT_NE(KesuStateMemSaveLoad(5, block.data()), 0);
    EXPECT_NE(KesuStateMemSaveLoad(6, block.data()), 0);
    EXPECT_TRUE(block == untouched);
    EXPECT_TRUE(machine_snapshot() == before);
    KesuHwFlags = 0;
}

} // namespace
