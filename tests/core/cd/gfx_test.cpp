// The graphics chip driven through its registers, with stamps, a map, trace
// vectors and an image buffer laid out in Word RAM as the sub CPU would.

#include <random>
#include <vector>

#include "core/cd/gfx.h"
#include "tests/core/cd/chip_fixture.h"
#include "tests/core/cd/stamp_reference.h"

namespace {

constexpr u32 MAP = 0x10000;    // stamp map (register 0x5a = MAP / 4)
constexpr u32 TRACE = 0x20000;  // trace vectors (register 0x66 = TRACE / 4)
constexpr u32 IMAGE = 0x30000;  // image buffer (register 0x5e = IMAGE / 4)
constexpr u32 CELLS_HIGH = 4;   // image buffer height in cells

class GfxTest : public CdChipTest {
protected:
    void SetUp() override
    {
        CdChipTest::SetUp();
        KesuOptions |= KOPT_MCD_SCALEROT;
        gfx_reset();
    }

    // A stamp dot, addressed as the chip's stamps are laid out: cells of 8x8
    // dots column by column, 4 bytes a row, the left dot in the high nibble.
    void stamp_dot(u32 number, bool big, u32 sx, u32 sy, u32 v)
    {
        const u32 cell = (sx / 8) * (big ? 4 : 2) + sy / 8;
        const u32 a = number * 128 + cell * 32 + (sy % 8) * 4 + (sx % 8) / 2;
        const u8 b = wram_r8(a);
        wram_w8(a, u8(sx % 2 ? (b & 0xf0) | v : (b & 0x0f) | v << 4));
    }
    u32 image_dot(u32 x, u32 y)
    {
        const u32 a = IMAGE + (x / 8) * CELLS_HIGH * 32 + (y / 8) * 32 + (y % 8) * 4 + (x % 8) / 2;
        return x % 2 ? wram_r8(a) & 15 : wram_r8(a) >> 4;
    }
    void fill_image(u8 v)
    {
        for (u32 a = 0; a < 64 * CELLS_HIGH * 32; a++) wram_w8(IMAGE + a, v);
    }
    void map_entry(u32 index, u32 entry) { wram_w16(MAP + 2 * index, entry); }
    // The trace vector of line k: start (x, y) in dots, steps in 1/2048 dot.
    void trace(u32 k, u32 x8, u32 y8, s32 dx, s32 dy)
    {
        wram_w16(TRACE + 8 * k, x8);
        wram_w16(TRACE + 8 * k + 2, y8);
        wram_w16(TRACE + 8 * k + 4, u32(dx) & 0xffff);
        wram_w16(TRACE + 8 * k + 6, u32(dy) & 0xffff);
    }
    void identity_traces(u32 lines)
    {
        for (u32 k = 0; k < lines; k++) trace(k, 0, k * 8, 0x800, 0);
    }
    // Registers as the sub CPU writes them; the last write starts the chip.
    void start(u32 size_bits, u32 width, u32 lines, u32 offset = 0)
    {
        gfx_write_reg(0x58, int(size_bits));
        gfx_write_reg(0x5a, MAP / 4);
        gfx_write_reg(0x5c, CELLS_HIGH - 1);
        gfx_write_reg(0x5e, IMAGE / 4);
        gfx_write_reg(0x60, int(offset));
        gfx_write_reg(0x62, int(width));
        gfx_write_reg(0x64, int(lines));
        gfx_write_reg(0x66, TRACE / 4);
    }
    bool busy() { return gfx_read_reg(0x58) & 0x8000; }
    // Scanlines run until the chip is idle (at most limit).
    int run_to_end(int limit = 1000)
    {
        int n = 0;
        while (busy() && n < limit) {
            gfx_run();
            n++;
        }
        return n;
    }
};

TEST_F(GfxTest, IdentityTraceCopiesStampRowsUnchanged)
{
    std::mt19937 rng(7);
    std::vector<u32> pix(16 * 16);
    for (u32 y = 0; y < 16; y++)
        for (u32 x = 0; x < 16; x++) stamp_dot(1, false, x, y, pix[y * 16 + x] = rng() & 15);
    map_entry(0, 1);
    identity_traces(16);
    start(0, 16, 16);
    run_to_end();
    for (u32 y = 0; y < 16; y++)
        for (u32 x = 0; x < 16; x++) ASSERT_EQ(image_dot(x, y), pix[y * 16 + x]) << x << "," << y;
    // Past the width nothing was written.
    EXPECT_EQ(image_dot(16, 0), 0u);
}

TEST_F(GfxTest, EveryRotationAndFlipReadsTheStampDotOfTheFormula)
{
    std::mt19937 rng(11);
    for (bool big : {false, true}) {
        const u32 S = big ? 31 : 15, number = 4;
        std::vector<u32> pix((S + 1) * (S + 1));
        for (u32 y = 0; y <= S; y++)
            for (u32 x = 0; x <= S; x++) stamp_dot(number, big, x, y, pix[y * (S + 1) + x] = rng() & 15);
        for (u32 flip = 0; flip < 2; flip++) {
            for (u32 rot = 0; rot < 4; rot++) {
                SCOPED_TRACE(testing::Message() << "stamp " << S + 1 << " flip " << flip << " rotation " << rot);
                gfx_reset();
                fill_image(0);
                map_entry(0, number | rot << 13 | flip << 15);
                identity_traces(S + 1);
                start(big ? 2 : 0, S + 1, S + 1);
                run_to_end();
                for (u32 y = 0; y <= S; y++) {
                    for (u32 x = 0; x <= S; x++) {
                        u32 sx, sy;
                        expected_dot(flip, rot, S, x, y, sx, sy);
                        ASSERT_EQ(image_dot(x, y), pix[sy * (S + 1) + sx]) << x << "," << y;
                    }
                }
            }
        }
    }
    // Rotation 1 without flip reads (15 - y', x').
    u32 sx, sy;
    expected_dot(0, 1, 15, 3, 5, sx, sy);
    EXPECT_EQ(sx, 10u);
    EXPECT_EQ(sy, 3u);
}

TEST_F(GfxTest, ScaledAndRotatedTraceFollowsTheVector)
{
    // A 2x magnification rotated by 90 degrees: dot x of line k reads the
    // map point (k / 2, x / 2) read along the y axis.
    for (u32 y = 0; y < 16; y++)
        for (u32 x = 0; x < 16; x++) stamp_dot(1, false, x, y, (x + 2 * y) & 15);
    map_entry(0, 1);
    for (u32 k = 0; k < 16; k++) trace(k, k * 4, 0, 0, 0x400);
    start(0, 16, 16);
    run_to_end();
    for (u32 k = 0; k < 16; k++)
        for (u32 x = 0; x < 16; x++) ASSERT_EQ(image_dot(x, k), ((k / 2) + 2 * (x / 2)) & 15) << x << "," << k;
}

TEST_F(GfxTest, PriorityModesAndTransparentEntries)
{
    // Dots 0-15 come from map entry 0 (no stamp: value 0), dots 16-31 from a
    // stamp of value 9; the buffer holds 5 and 0 in turn beforehand.
    for (u32 y = 0; y < 16; y++)
        for (u32 x = 0; x < 16; x++) stamp_dot(1, false, x, y, 9);
    map_entry(1, 1);
    struct mode_case {
        u8 reg3;
        u32 zero_on5, zero_on0, nine_on5, nine_on0;
    };
    const mode_case cases[] = {
        {0x00, 0, 0, 9, 9}, // normal: every value is written
        {0x08, 5, 0, 5, 9}, // underwrite: only onto zero
        {0x10, 5, 0, 9, 9}, // overwrite: only non-zero values
        {0x18, 5, 0, 9, 9},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(int(c.reg3));
        gfx_reset();
        fill_image(0x50);
        st().s68k_regs[3] = c.reg3;
        trace(0, 0, 0, 0x800, 0);
        start(0, 32, 1);
        run_to_end();
        for (u32 x = 0; x < 32; x++) {
            const bool five = x % 2 == 0;
            const u32 want = x < 16 ? (five ? c.zero_on5 : c.zero_on0) : (five ? c.nine_on5 : c.nine_on0);
            ASSERT_EQ(image_dot(x, 0), want) << x;
        }
    }
}

TEST_F(GfxTest, PointsOutsideTheMapAreZeroUnlessRepeated)
{
    for (u32 y = 0; y < 16; y++)
        for (u32 x = 0; x < 16; x++) stamp_dot(1, false, x, y, 7);
    map_entry(0, 1);
    for (u32 repeat = 0; repeat < 2; repeat++) {
        gfx_reset();
        fill_image(0x55);
        trace(0, 256 * 8, 0, 0x800, 0); // x = 256: one dot past a one-screen map
        start(repeat, 8, 1);
        run_to_end();
        for (u32 x = 0; x < 8; x++) EXPECT_EQ(image_dot(x, 0), repeat ? 7u : 0u) << x;
    }
}

TEST_F(GfxTest, LinesPerScanlineFollowTheBufferWidth)
{
    identity_traces(200);
    struct width_case {
        u32 width;
        u32 at_start;            // lines drawn by the write of register 0x66
        std::vector<u32> lines;  // lines drawn by the following scanlines
    };
    const width_case cases[] = {
        {4, 5, {5, 5, 6, 5, 5, 5, 6}},   // 5.25 lines a scanline
        {0, 5, {5, 5, 6, 5}},            // width 0 still consumes lines
        {160, 1, {1, 1, 1, 1}},          // 1 a scanline
        {511, 0, {1, 0, 1, 0, 1}},       // about 0.5
    };
    for (const width_case &c : cases) {
        SCOPED_TRACE(c.width);
        gfx_reset();
        start(0, c.width, 200);
        u32 left = 200 - c.at_start;
        EXPECT_EQ(u32(gfx_read_reg(0x64)), left);
        for (u32 n : c.lines) {
            gfx_run();
            ASSERT_EQ(left - u32(gfx_read_reg(0x64)), n);
            left -= n;
        }
    }
}

TEST_F(GfxTest, EndInterruptComesAtTheSameScanlineWithDrawingOff)
{
    for (u32 y = 0; y < 16; y++)
        for (u32 x = 0; x < 16; x++) stamp_dot(1, false, x, y, 3);
    map_entry(0, 1);
    identity_traces(16);
    int scanlines[2];
    for (int drawing = 1; drawing >= 0; drawing--) {
        gfx_reset();
        fill_image(0);
        st().m.s68k_pend_ints = 0;
        st().s68k_regs[0x33] = 2; // level 1 enabled
        if (drawing) KesuOptions |= KOPT_MCD_SCALEROT;
        else KesuOptions &= ~KOPT_MCD_SCALEROT;
        start(0, 16, 16);
        scanlines[drawing] = run_to_end();
        EXPECT_EQ(st().m.s68k_pend_ints & 2, 2);
        EXPECT_EQ(gfx_read_reg(0x64), 0);
        EXPECT_EQ(image_dot(5, 5), drawing ? 3u : 0u);
    }
    EXPECT_EQ(scanlines[0], scanlines[1]);
    EXPECT_GT(scanlines[0], 1);
}

TEST_F(GfxTest, StartsOnlyIn2MModeAndStopsOnRegister58)
{
    st().s68k_regs[3] = 4; // 1M mode
    st().s68k_regs[0x33] = 2;
    start(0, 16, 16);
    EXPECT_FALSE(busy());
    EXPECT_EQ(st().m.s68k_pend_ints, 0);
    EXPECT_EQ(st().rot_comp.reg66, TRACE / 4);

    st().s68k_regs[3] = 0;
    start(0, 16, 100);
    EXPECT_TRUE(busy());
    gfx_write_reg(0x58, 0); // clears the busy bit: no end interrupt
    EXPECT_FALSE(busy());
    EXPECT_EQ(st().m.s68k_pend_ints, 0);
    EXPECT_EQ(gfx_read_reg(0x66), 0);
}

TEST_F(GfxTest, ABufferLaidOverTheMapChangesTheEntriesStillToBeRead)
{
    // The image buffer starts on the stamp map: the first dots overwrite
    // map entries 0 and 1, which the dots after them read.
    std::mt19937 rng(3);
    for (u32 n = 1; n <= 8; n++)
        for (u32 y = 0; y < 16; y++)
            for (u32 x = 0; x < 16; x++) stamp_dot(n, false, x, y, rng() & 15);
    map_entry(0, 0x0001);
    map_entry(1, 0x6002);
    trace(0, 0, 8 * 3, 0x800, 0);
    std::vector<u8> ram(st().word_ram2M, st().word_ram2M + MCD_WORD_RAM_AREA_SIZE);
    for (u32 i = 0; i < 32; i++) { // the line as each dot reads and writes it
        const u32 v = reference_point(ram.data(), MAP, i, 3);
        const u32 a = (MAP + (i / 8) * 32 + (i % 8) / 2) ^ 1;
        ram[a] = u8(i % 2 ? (ram[a] & 0xf0) | v : (ram[a] & 0x0f) | v << 4);
    }
    gfx_write_reg(0x58, 0);
    gfx_write_reg(0x5a, MAP / 4);
    gfx_write_reg(0x5c, 0);
    gfx_write_reg(0x5e, MAP / 4);
    gfx_write_reg(0x60, 0);
    gfx_write_reg(0x62, 32);
    gfx_write_reg(0x64, 1);
    gfx_write_reg(0x66, TRACE / 4);
    EXPECT_FALSE(busy());
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), st().word_ram2M));
}

TEST_F(GfxTest, RestoredOutOfRangeRecordStaysInsideWordRam)
{
    // Values a savestate may hold but no register write produces.
    for (u32 v : {0xffffffffu, 0x7fffffffu, 0x00060000u}) {
        gfx_reset();
        mcd_rot_comp &rc = st().rot_comp;
        rc = {};
        rc.reg58 = 0x8007;
        rc.reg5a = rc.reg5c = rc.reg5e = rc.reg60 = rc.reg62 = v;
        rc.reg64 = 300;
        rc.stamp_map_addr = rc.trace_addr = rc.line = v;
        rc.mode = v;
        rc.acc = rc.step = 0x54000;
        // ASan reports any access outside Word RAM; the 300 lines still end.
        EXPECT_LT(run_to_end(), 1000);
        EXPECT_FALSE(busy());
    }
}

} // namespace
