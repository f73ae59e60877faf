// The test BIOS (tests/cd/bios) run whole on both CPUs: the results its main
// program collects, the cycles each CPU gets per frame, and the results as
// the main CPU shows them on screen.

#include "tests/core/cd/mcd_fixture.h"

#include <cstdio>

#include "core/m68k/m68k.h"
#include "tests/core/file_fixture.h"
#include "tests/support/disc_fixture.h"
#include "tools/headless/picture.h"
#include "tools/support/core_host.h"

namespace {

constexpr u32 RESULT = 0xff0100;
constexpr int RESULT_COUNT = 25;
constexpr u16 DONE = 0x600d;

enum : int {
    R_DONE, R_HELLO, R_ECHO_NOT, R_ECHO_INC, R_2M_SUB_SUM, R_2M_RETURNED, R_2M_MAIN_SUM, R_1M_SUB_SUM,
    R_1M_DOT0, R_1M_MAIN_SUM, R_2M_MODE, R_TIMER, R_IRQ2, R_STOPWATCH, R_BUSY, R_2M_WORD4, R_2M_WORD6,
    R_PROTECTED, R_UNPROTECTED, R_RAMCART_SIZE, R_RAMCART_CELL, R_BRAM_CELLS, R_BRAM_FORMAT, R_SWAP_PENDING,
    R_1M_DOT6,
};

u16 result(int i) { return u16(mcd_read16(RESULT + 2 * u32(i))); }

// The 16-bit sum of the 256 pattern words start + step * i.
u16 pattern_sum(u32 start, u32 step)
{
    u32 sum = 0;
    for (u32 i = 0; i < 256; i++) sum += start + step * i;
    return u16(sum);
}

struct run_case {
    const char *name;
    u32 options;
    int region;   // 4 USA (60 Hz), 8 Europe (50 Hz)
};

constexpr run_case run_cases[] = {
    {"60 Hz", 0, 4},
    {"60 Hz interleaved", KOPT_MCD_SYNC, 4},
    {"50 Hz with the RAM cartridge", KOPT_MCD_RAMCART, 8},
    {"50 Hz interleaved", KOPT_MCD_SYNC, 8},
};

struct bios_program : mcd_machine {
    int run_to_done(int max_frames = 600)
    {
        int frames = 0;
        while (frames < max_frames && result(R_DONE) == 0) {
            KesuRunFrame();
            frames++;
        }
        return frames;
    }
    // A clean machine running the test BIOS in case c to the end of its tests.
    void run_case_to_done(const run_case &c)
    {
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(load_bios(c.options, c.region));
        const int frames = run_to_done();
        ASSERT_EQ(result(R_DONE), DONE) << "after " << frames << " frames, sub status " << std::hex
                                        << mcd_read16(0xa12020);
    }
};

TEST_F(bios_program, every_test_of_both_cpus_gives_its_result)
{
    for (const run_case &c : run_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(run_case_to_done(c));
        const bool pal = c.region == 8;
        const bool ramcart = c.options & KOPT_MCD_RAMCART;
        struct { int index; u16 want; } exact[] = {
            {R_HELLO, 0xcd01},
            {R_ECHO_NOT, u16(~0x1234)},
            {R_ECHO_INC, 0x5679},
            {R_SWAP_PENDING, 0x02},     // RET 0 and DMNA 1 while the hand-over waits for the line's end
            {R_2M_SUB_SUM, pattern_sum(0, 3)},
            {R_2M_RETURNED, 0x01},      // RET: Word RAM back with the main CPU
            {R_2M_MAIN_SUM, pattern_sum(0xa000, 1)},
            {R_1M_SUB_SUM, pattern_sum(0xc000, 2)}, // bank 0 after the swap: the main CPU's
            {R_1M_MAIN_SUM, pattern_sum(0xb000, 5)}, // bank 1: the sub CPU's
            {R_1M_DOT0, 0x0c00},        // bank byte 0xc0 as two pixels
            {R_1M_DOT6, 0x0002},        // bank byte 3, 0x02
            {R_2M_MODE, 0x01},
            {R_2M_WORD4, 0xc002},       // 2M word 4k + 0: bank 0's word k
            {R_2M_WORD6, 0xb005},       // 2M word 4k + 2: bank 1's word k
            {R_IRQ2, 2},                // the request made while level 2 was disabled is lost
            {R_PROTECTED, 0x1234},
            {R_UNPROTECTED, 0x5555},
            {R_BRAM_CELLS, 0x3412},
            {R_BRAM_FORMAT, 'S'},
            {R_RAMCART_SIZE, u16(ramcart ? 3 : 0)},
            {R_RAMCART_CELL, u16(ramcart ? 0x5a : 0)},
        };
        for (const auto &e : exact) EXPECT_EQ(result(e.index), e.want) << "result " << e.index;
        // Timer and stopwatch share their clock: reload 0x20 over 0x8000 counts.
        EXPECT_NEAR(result(R_TIMER), 0x8000 / 0x20, 1);
        // 60 frames of stopwatch counts: lines x step / 65536.
        const double counts = pal ? 60.0 * 312 * 136752 / 65536 : 60.0 * 262 * 135708 / 65536;
        EXPECT_NEAR(result(R_STOPWATCH), counts, 1.0);
        if (ramcart) {
            EXPECT_EQ(KesuSram.data[0x2000], 0x5a);
        }
        EXPECT_EQ(KesuSram.changed, 1); // backup RAM written
    }
}

// Cycles each CPU ran in a frame: the done count at its end less what the
// previous frame carried over.
struct cycle_meter {
    s64 main = 0, sub = 0;
    s32 main_carry = cpu_cycles_done - cpu_cycles_aim;
    s32 sub_carry = s68k_cycles_done - s68k_cycles_aim;
    void frame()
    {
        KesuRunFrame();
        main += cpu_cycles_done - main_carry;
        sub += s68k_cycles_done - sub_carry;
        main_carry = cpu_cycles_done - cpu_cycles_aim;
        sub_carry = s68k_cycles_done - s68k_cycles_aim;
    }
};

TEST_F(bios_program, both_cpus_get_their_cycles_every_line)
{
    for (const run_case &c : run_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(run_case_to_done(c));
        run_frames(2); // the sub program's busy loop has begun
        const int lines = c.region == 8 ? 312 : 262;
        constexpr int FRAMES = 100;
        cycle_meter meter;
        const u16 busy = result(R_BUSY);
        for (int f = 0; f < FRAMES; f++) meter.frame();
        EXPECT_NE(result(R_BUSY), busy); // the sub CPU kept running
        EXPECT_FALSE(m68k_sub.exec_flags & M68K_FLAG_STOPPED);
        const double main_per_frame = double(meter.main) / FRAMES, sub_per_frame = double(meter.sub) / FRAMES;
        std::printf("[ %s ] main CPU %.2f cycles a frame (488 x %d = %d), sub CPU %.2f (795 x %d = %d)\n", c.name,
                    main_per_frame, lines, 488 * lines, sub_per_frame, lines, 795 * lines);
        // Each run may overshoot its aim by the last instruction, carried over.
        EXPECT_NEAR(main_per_frame, 488.0 * lines, 1.0);
        EXPECT_NEAR(sub_per_frame, 795.0 * lines, 1.0);
    }
}

// After its tests the BIOS plays the disc's track 2 through the drive when
// the disc has one: the drive's play command starts the player at the
// track's start and the PCM chip falls silent. Without a disc, or with a
// disc of its data track alone, the BIOS goes on to its busy loop with the
// PCM chip playing.
TEST_F(bios_program, after_its_tests_the_bios_plays_track_2_of_a_disc_that_has_one)
{
    const disc_images &discs = test_discs();
    if (discs.dir.empty()) GTEST_SKIP() << "genisoimage missing";
    temp_dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string data_only = dir.path + "/single.iso", with_track = dir.path + "/disc.iso";
    const std::string track = dir.path + "/disc 02.mp3";
    std::filesystem::copy_file(discs.iso, data_only);
    std::filesystem::copy_file(discs.iso, with_track);
    write_file(track, std::vector<u8>(16000 * 10, 0x55)); // ten seconds at the stand-in's 128 kbit/s
    static std::vector<std::pair<std::string, int>> starts;
    // The stand-in player: every file a 128 kbit/s track, its starts kept.
    struct player_standin {
        player_standin()
        {
            core_host_mp3_bitrate = [](const char *) { return 128; };
            core_host_mp3_start = [](const char *fname, int pos) { starts.emplace_back(fname, pos); };
        }
        ~player_standin()
        {
            core_host_mp3_bitrate = nullptr;
            core_host_mp3_start = nullptr;
        }
    } standin;
    struct disc_case { const char *name, *image; u16 track; } cases[] = {
        {"no disc", nullptr, 0}, {"the data track alone", data_only.c_str(), 0}, {"an audio track 2", with_track.c_str(), 2}};
    for (const disc_case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        starts.clear();
        ASSERT_NO_FATAL_FAILURE(load_bios(KOPT_MCD_PCM | KOPT_MCD_CDDA, 4));
        if (c.image) {
            ASSERT_EQ(Insert_CD(c.image, 0), 0);
        }
        ASSERT_EQ(st().track_count, c.track ? 2 : c.image ? 1 : 0);
        ASSERT_GT(run_to_done(), 0);
        run_frames(10);
        EXPECT_EQ(mcd_read16(0xff0204), c.track) << "the track the drive reports playing";
        EXPECT_NE(result(R_BUSY), 0) << "the busy loop runs";
        if (c.track) {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].first, track);
            EXPECT_EQ(starts[0].second, 0);
        } else {
            EXPECT_TRUE(starts.empty());
        }
        EXPECT_EQ(bool(mcd_cdda_playing()), c.track != 0);
        EXPECT_EQ(st().pcm.enabled != 0, c.track == 0) << "the PCM chip plays unless CD audio does";
    }
}

// ---------------------------------------------------------------------------
// The screen: row 2 + i shows "ii vvvv" from column 2 in the BIOS's font.

struct bios_screen : bios_program {
    std::vector<u8> font; // 16 glyphs of 8 row bytes, from the BIOS image

    void SetUp() override
    {
        bios_program::SetUp();
        const std::vector<u8> image = read_bytes(test_bios_path());
        ASSERT_EQ(image.size(), 0x20000u);
        font.assign(image.begin() + 0x1000, image.begin() + 0x1000 + 16 * 8);
    }

    // The digit shown in cell (col, row): 0-15, 16 for a blank cell, -1 for
    // anything else.
    int cell_digit(int col, int row) const
    {
        u8 rows[8];
        for (int y = 0; y < 8; y++) {
            const u8 *line = picture::row8(picture::first_row() + row * 8 + y);
            rows[y] = 0;
            for (int x = 0; x < 8; x++)
                if (line[col * 8 + x] & 0x3f) rows[y] |= u8(0x80 >> x);
        }
        bool blank = true;
        for (u8 r : rows) blank &= r == 0;
        if (blank) return 16;
        for (int d = 0; d < 16; d++)
            if (std::equal(rows, rows + 8, font.begin() + 8 * d)) return d;
        return -1;
    }
};

TEST_F(bios_screen, the_main_cpu_shows_the_sub_cpus_results)
{
    picture::start();
    ASSERT_NO_FATAL_FAILURE(load_bios(0, 4));
    for (int f = 0; f < 600 && result(R_DONE) == 0; f++) picture::run_frame();
    ASSERT_EQ(result(R_DONE), DONE);
    // The vertical interrupt writes the rows that the next frame shows.
    picture::run_frame();
    picture::run_frame();
    ASSERT_EQ(picture::width(), 320);
    for (int i = 0; i < RESULT_COUNT; i++) {
        SCOPED_TRACE(i);
        const int row = 2 + i;
        int digits[7];
        for (int k = 0; k < 7; k++) digits[k] = cell_digit(2 + k, row);
        EXPECT_EQ(digits[0] * 16 + digits[1], i);
        EXPECT_EQ(digits[2], 16); // a blank between index and value
        u32 shown = 0;
        for (int k = 3; k < 7; k++) {
            ASSERT_GE(digits[k], 0);
            ASSERT_LT(digits[k], 16);
            shown = shown << 4 | u32(digits[k]);
        }
        if (i != R_BUSY) { // the busy count moves on
            EXPECT_EQ(shown, result(i));
        }
    }
    EXPECT_EQ(cell_digit(2, 2 + RESULT_COUNT), 16); // nothing below
}

} // namespace
