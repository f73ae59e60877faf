// The Sega CD savestate on a running machine: the chunks written, a state
// saved, loaded and saved again byte for byte, files that end early or
// carry odd chunks, and damaged files refused with the machine untouched.

#include <map>
#include <random>
#include <string>

#include "core/cd/gfx.h"
#include "core/cd/pcm.h"
#include "tests/core/cd/cd_machine.h"
#include "tests/core/cd/mcd_fixture.h"

namespace {

struct chunk_pos {
    u8 id;
    u32 length;
    size_t head;  // offset of the id byte
};

// The chunks of a well-formed file, in file order.
std::vector<chunk_pos> chunks_of(const std::vector<u8> &f)
{
    std::vector<chunk_pos> out;
    for (size_t p = 12; p + 5 <= f.size();) {
        const u32 len = u32(f[p + 1]) | u32(f[p + 2]) << 8 | u32(f[p + 3]) << 16 | u32(f[p + 4]) << 24;
        out.push_back({f[p], len, p});
        p += 5 + len;
    }
    return out;
}

// The whole machine a load may change, for comparing before and after.
struct machine_copy {
    std::vector<u8> kesu, record, main_cpu, sub_cpu, z80, fm, psg;

    static std::vector<u8> of(const void *p, size_t n)
    {
        const u8 *b = static_cast<const u8 *>(p);
        return std::vector<u8>(b, b + n);
    }
    static machine_copy take()
    {
        return {of(&Kesu, sizeof Kesu),         of(Kesu.rom, MCD_STATE_SIZE),
                of(&m68k_main, sizeof m68k_main), of(&m68k_sub, sizeof m68k_sub),
                of(&z80_cpu, sizeof z80_cpu),     of(ym2612_get_regs(), 0x204),
                of(sn76496_state_block, 112)};
    }
    bool operator==(const machine_copy &) const = default;
};

class CdSavestate : public cd_machine_test {
protected:
    // A machine with every part in use: both CPUs counting, a graphics
    // operation under way, PCM channels playing, the memories filled.
    void busy_machine()
    {
        std::mt19937 rng(5);
        for (u32 a = 0x2000; a < MCD_PRG_RAM_SIZE; a++) st().prg_ram[a] = u8(rng());
        for (u32 a = 0; a < MCD_WORD_RAM_SIZE; a++) st().word_ram2M[a] = u8(rng() & 0x77);
        for (u32 a = 0; a < MCD_PCM_RAM_SIZE; a++) st().pcm_ram[a] = u8(rng() % 255);
        for (u16 &w : Kesu.vram) w = u16(rng());
        for (u16 &w : Kesu.cram) w = u16(rng() & 0xeee);
        pcm_write_reg(7, 0xc0 | 3);
        for (int r = 0; r < 7; r++) pcm_write_reg(r, int(rng() & 0xff));
        pcm_write_reg(8, 0xf0);
        pcm_write_reg(7, 0x80 | 5);
        gfx_write_reg(0x5a, 0x4000);
        gfx_write_reg(0x5e, 0xc000);
        gfx_write_reg(0x62, 64);
        gfx_write_reg(0x64, 200);
        gfx_write_reg(0x66, 0x8000);
        frames(20);
    }
};

TEST_F(CdSavestate, WritesEveryChunkInOrderWithItsProgressText)
{
    static std::vector<std::string> texts;
    texts.clear();
    KesuStateProgress = [](const char *t) { texts.push_back(t); };
    frames(5);
    const memory_file f = save();
    ASSERT_EQ(std::string(f.data.begin(), f.data.begin() + 8), "KesuSMCD");
    EXPECT_EQ(f.data[8] | f.data[9] << 8, 0x133);
    std::vector<int> ids;
    for (const chunk_pos &c : chunks_of(f.data)) ids.push_back(c.id);
    const std::vector<int> order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 19, 21, 22, 23};
    EXPECT_EQ(ids, order);
    const std::map<int, u32> lengths = {{1, 96}, {9, 96}, {12, 96}, {10, 112}, {11, 516}, {13, 0x80000},
                                        {14, 0x40000}, {18, 136}, {19, 67936}, {20, 12}, {21, 48}, {22, 96}, {23, 64}};
    for (const chunk_pos &c : chunks_of(f.data))
        if (lengths.count(c.id)) { EXPECT_EQ(c.length, lengths.at(c.id)) << int(c.id); }
    ASSERT_EQ(texts.size(), 23u);
    EXPECT_EQ(texts[0], "Saving.. M68K state");
    EXPECT_EQ(texts[18], "Saving.. CDD");
    EXPECT_EQ(texts[22], "Saving.. MCD state");

    // With no sound option the Z80 record is left out, the PSG and FM blocks
    // are written without their texts.
    KesuOptions &= ~(KOPT_EMU_FM | KOPT_EMU_PSG | KOPT_EMU_Z80);
    texts.clear();
    const memory_file quiet = save();
    ids.clear();
    for (const chunk_pos &c : chunks_of(quiet.data)) ids.push_back(c.id);
    std::vector<int> without9 = order;
    without9.erase(without9.begin() + 8);
    EXPECT_EQ(ids, without9);
    EXPECT_EQ(texts.size(), 20u);
}

TEST_F(CdSavestate, SaveLoadSaveGivesTheSameFile)
{
    busy_machine();
    const memory_file a = save();
    frames(10);
    ASSERT_FALSE(save().data == a.data);
    ASSERT_EQ(load(a), 0);
    EXPECT_TRUE(save().data == a.data);
    // A second round trip from a later state gives its file too.
    frames(10);
    const memory_file later = save();
    ASSERT_EQ(load(a), 0);
    ASSERT_EQ(load(later), 0);
    EXPECT_TRUE(save().data == later.data);
}

TEST_F(CdSavestate, WordRamOf1MModeIsStoredIn2MLayoutAndComesBack)
{
    busy_machine();
    const std::vector<u8> layout2m(st().word_ram2M, st().word_ram2M + MCD_WORD_RAM_SIZE);
    s68k_write8(0xff8003, 4); // the sub CPU selects 1M mode
    ASSERT_TRUE(st().s68k_regs[3] & 4);
    const std::vector<u8> area1m(st().word_ram2M, st().word_ram2M + MCD_WORD_RAM_AREA_SIZE);
    const memory_file f = save();
    EXPECT_EQ(std::vector<u8>(st().word_ram2M, st().word_ram2M + MCD_WORD_RAM_AREA_SIZE), area1m);
    const chunk_pos wram = chunks_of(f.data)[13];
    ASSERT_EQ(wram.id, 14);
    EXPECT_TRUE(std::equal(layout2m.begin(), layout2m.end(), f.data.begin() + long(wram.head + 5)));

    std::memset(st().word_ram2M, 0, MCD_WORD_RAM_AREA_SIZE);
    ASSERT_EQ(load(f), 0);
    EXPECT_EQ(std::vector<u8>(st().word_ram2M, st().word_ram2M + MCD_WORD_RAM_AREA_SIZE), area1m);
}

// A chunk of `length` bytes of `fill` under the id.
std::vector<u8> chunk(u8 id, u32 length, u8 fill)
{
    std::vector<u8> c(5 + size_t(length), fill);
    c[0] = id;
    for (int i = 0; i < 4; i++) c[1 + i] = u8(length >> (8 * i));
    return c;
}

// A file made of the chunks of f that pass keep, with extra bytes after.
std::vector<u8> edited(const std::vector<u8> &f, bool (*keep)(const chunk_pos &), std::vector<u8> tail = {})
{
    std::vector<u8> out(f.begin(), f.begin() + 12);
    for (const chunk_pos &c : chunks_of(f))
        if (keep(c)) out.insert(out.end(), f.begin() + long(c.head), f.begin() + long(c.head + 5 + c.length));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST_F(CdSavestate, ShortFilesOddChunksAndLengths)
{
    busy_machine();
    const memory_file full = save();

    // Ending after chunk 11 loads: the Sega CD part keeps its contents.
    frames(5);
    const std::vector<u8> prg(st().prg_ram, st().prg_ram + MCD_PRG_RAM_SIZE);
    memory_file md_only{edited(full.data, [](const chunk_pos &c) { return c.id <= 11; })};
    ASSERT_EQ(load(md_only), 0);
    EXPECT_EQ(std::vector<u8>(st().prg_ram, st().prg_ram + MCD_PRG_RAM_SIZE), prg);
    EXPECT_EQ(std::memcmp(Kesu.ram, full.data.data() + chunks_of(full.data)[1].head + 5, 0x10000), 0);

    // A chunk of an unknown id is skipped.
    memory_file skipped{edited(full.data, [](const chunk_pos &) { return true; }, chunk(30, 10, 7))};
    EXPECT_EQ(load(skipped), 0);

    // A VRAM chunk of half the length fills the first half of VRAM.
    const std::vector<u8> half = chunk(3, 0x8000, 0xa5);
    std::memset(Kesu.vram, 0x11, sizeof Kesu.vram);
    memory_file short_vram{edited(full.data, [](const chunk_pos &c) { return c.id == 1; }, half)};
    ASSERT_EQ(load(short_vram), 0);
    EXPECT_EQ(Kesu.vram[0], 0xa5a5);
    EXPECT_EQ(Kesu.vram[0x3fff], 0xa5a5);
    EXPECT_EQ(Kesu.vram[0x4000], 0x1111);

    // Longer than expected, above the length limit, or a bad magic: refused.
    for (const std::vector<u8> &tail : {chunk(3, 0x10001, 0), chunk(13, 0x80001, 0)}) {
        const machine_copy before = machine_copy::take();
        memory_file bad{edited(full.data, [](const chunk_pos &) { return true; }, tail)};
        EXPECT_EQ(load(bad), 1);
        EXPECT_TRUE(machine_copy::take() == before);
    }
    memory_file magic = full;
    magic.data[7] = 'X';
    EXPECT_EQ(load(magic), 1);
}

TEST_F(CdSavestate, CutOrDamagedFilesAreRefusedWithTheMachineUntouched)
{
    busy_machine();
    const memory_file full = save();
    const std::vector<chunk_pos> layout = chunks_of(full.data);
    frames(3);

    // Cuts inside the header, a chunk's head or its data are refused; cuts
    // at a chunk boundary are whole files.
    std::vector<size_t> cuts = {0, 1, 7, 8, 11};
    for (const chunk_pos &c : layout)
        for (size_t p : {c.head, c.head + 1, c.head + 4, c.head + 5, c.head + 6, c.head + 5 + c.length / 2,
                         c.head + 4 + c.length})
            cuts.push_back(p);
    int refused = 0;
    for (size_t cut : cuts) {
        bool boundary = cut == 12;
        for (const chunk_pos &c : layout) boundary |= cut == c.head + 5 + c.length;
        if (cut == layout.front().head) boundary = true;
        const machine_copy before = machine_copy::take();
        memory_file f{std::vector<u8>(full.data.begin(), full.data.begin() + long(cut))};
        const int result = load(f);
        if (boundary) {
            EXPECT_EQ(result, 0) << cut;
            ASSERT_EQ(load(full), 0);
            continue;
        }
        EXPECT_EQ(result, 1) << cut;
        EXPECT_TRUE(machine_copy::take() == before) << cut;
        refused++;
    }
    EXPECT_GT(refused, 100);

    // Flipped bits in the header and the chunk heads: a refused file leaves
    // the machine as it was; an accepted one runs on.
    std::mt19937 rng(9);
    std::vector<size_t> heads = {0, 3, 7, 9};
    for (const chunk_pos &c : layout)
        for (size_t k = 0; k < 5; k++) heads.push_back(c.head + k);
    int flips_refused = 0;
    for (size_t p : heads) {
        for (int bit : {0, 3, 7}) {
            memory_file f = full;
            f.data[p] ^= u8(1 << bit);
            const machine_copy before = machine_copy::take();
            if (load(f)) {
                EXPECT_TRUE(machine_copy::take() == before) << p << " bit " << bit;
                flips_refused++;
            } else {
                frames(2);
                ASSERT_EQ(load(full), 0);
            }
        }
    }
    EXPECT_GT(flips_refused, 50);

    // Random bytes over the data are taken as stored and held in range, and
    // both renderers draw from the video record and memories they give.
    for (int round = 0; round < 6; round++) {
        KesuOptions ^= KOPT_FAST_RENDERER;
        memory_file f = full;
        for (const chunk_pos &c : layout)
            for (u32 k = 0; k < c.length && k < 256; k++) f.data[c.head + 5 + k] = u8(rng());
        ASSERT_EQ(load(f), 0);
        frames(2);
    }
}

TEST_F(CdSavestate, ARestoredTickAccumulatorIsBroughtBelowItsLimit)
{
    frames(3);
    ASSERT_EQ(Kesu.m.pal, 0) << "a 60 Hz machine: the limit is 2096";
    const memory_file good = save();
    size_t misc = 0;  // the data of the small-state chunk (23)
    for (const chunk_pos &c : chunks_of(good.data))
        if (c.id == 23) misc = c.head + 5;
    ASSERT_NE(misc, 0u);

    struct restored { s32 stored, held; };
    const restored cases[] = {{0, 0}, {2095, 2095}, {2096, 0}, {-10, 1286}, {-2096 * 5, 1296}, {0x7fffffff, 1695}};
    for (const restored &c : cases) {
        SCOPED_TRACE(c.stored);
        memory_file f = good;
        for (int i = 0; i < 4; i++) f.data[misc + 8 + i] = u8(u32(c.stored) >> (8 * i));  // tick_acc
        ASSERT_EQ(load(f), 0);
        EXPECT_EQ(st().m.tick_acc, c.held);
        // A frame of 262 lines gives the drive one or two ticks, not one a line.
        const int ticks = mcd_test_ticks;
        frames(1);
        EXPECT_LE(mcd_test_ticks - ticks, 2);
        EXPECT_GE(mcd_test_ticks - ticks, 1);
    }
}

TEST_F(CdSavestate, ThePreviewReadsOnlyThePictureChunks)
{
    busy_machine();
    const memory_file f = save();
    const machine_copy saved = machine_copy::take();
    frames(8);
    std::memset(Kesu.vram, 0, sizeof Kesu.vram);
    std::memset(Kesu.cram, 0, sizeof Kesu.cram);
    std::memset(Kesu.vsram, 0, sizeof Kesu.vsram);
    const std::vector<u8> ram(Kesu.ram, Kesu.ram + sizeof Kesu.ram);
    const std::vector<u8> record(Kesu.rom, Kesu.rom + MCD_STATE_SIZE);
    memory_file g = f;
    ASSERT_EQ(KesuCdLoadStateGfx(&g), 0);
    EXPECT_EQ(std::memcmp(Kesu.vram, saved.kesu.data() + offsetof(kesu_machine, vram), sizeof Kesu.vram), 0);
    EXPECT_EQ(std::memcmp(Kesu.cram, saved.kesu.data() + offsetof(kesu_machine, cram), sizeof Kesu.cram), 0);
    EXPECT_EQ(std::memcmp(&Kesu.video, saved.kesu.data() + offsetof(kesu_machine, video), sizeof Kesu.video), 0);
    EXPECT_EQ(std::vector<u8>(Kesu.ram, Kesu.ram + sizeof Kesu.ram), ram);
    EXPECT_EQ(std::vector<u8>(Kesu.rom, Kesu.rom + MCD_STATE_SIZE), record);
    memory_file cut{std::vector<u8>(f.data.begin(), f.data.begin() + 6)};
    EXPECT_EQ(KesuCdLoadStateGfx(&cut), 1);
}

} // namespace
