// The shared test programs, and a fixture program built with the cross
// tools, run whole through the core, drawn as the headless runner draws
// them, with the frontend's default options and region order (the shared
// images name "JUE" and run as USA, 60 Hz); the last frame is read back as
// 8-bit pixels and their CRAM colours: the text the programs print, the
// colours of their verdicts, and the CPU state one of them ends in.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/memory.h"
#include "tests/support/testdata.h"
#include "tools/headless/picture.h"

namespace {

constexpr u32 FRONTEND_OPTIONS = 0x1c0f;
constexpr s32 FRONTEND_REGION_ORDER = 0x184; // USA, Europe, Japan

std::string rom_path(const std::string &name) { return testdata_path("roms/" + name); }

std::vector<u8> file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------
// The last frame, in screen coordinates and 8x8 cells.

int screen_lines(void) { return (Kesu.video.reg[1] & 8) ? 240 : 224; }
int screen_cols(void) { return picture::width() / 8; }
int screen_rows(void) { return screen_lines() / 8; }

u8 pixel(int x, int y) { return picture::row8(picture::first_row() + y)[x]; }

// A pixel shown in the backdrop's colour is background, whatever its index:
// a console may fill its plane with an opaque colour equal to the backdrop.
bool shows_backdrop(u8 p) { return picture::colour_of(p) == picture::colour_of(Kesu.video.reg[7] & 0x3f); }

std::array<u8, 64> cell_pixels(int col, int row)
{
    std::array<u8, 64> px{};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) px[y * 8 + x] = pixel(col * 8 + x, row * 8 + y);
    return px;
}

template <class Pred> bool cell_has(int col, int row, Pred pred)
{
    for (u8 p : cell_pixels(col, row))
        if (pred(p)) return true;
    return false;
}

bool cell_has_text(int col, int row) { return cell_has(col, row, [](u8 p) { return !shows_backdrop(p); }); }

// Rows of cells holding any text, top first.
std::vector<int> text_rows(void)
{
    std::vector<int> rows;
    for (int row = 0; row < screen_rows(); row++)
        for (int col = 0; col < screen_cols(); col++)
            if (cell_has_text(col, row)) {
                rows.push_back(row);
                break;
            }
    return rows;
}

// CRAM entries whose colour is plainly one primary: that component (0 red,
// 1 green, 2 blue; 3 bits each) at least 4 and at least twice each other.
enum primary { RED, GREEN, BLUE };
std::array<bool, 64> cram_entries_of(primary which)
{
    std::array<bool, 64> hit{};
    for (int c = 0; c < 64; c++) {
        auto level = [&](int k) { return (Kesu.cram[c] >> (1 + 4 * k)) & 7; };
        const int v = level(which), a = level((which + 1) % 3), b = level((which + 2) % 3);
        hit[c] = v >= 4 && v >= 2 * a && v >= 2 * b;
    }
    return hit;
}

// ---------------------------------------------------------------------------

class rom_picture : public ::testing::Test {
protected:
    void TearDown() override { eject(); }

    // A fresh machine with the shared image inserted, run for the given frames.
    ::testing::AssertionResult run(const std::string &name, int frames, u32 extra_options = 0)
    {
        return run_image(rom_path(name), frames, extra_options);
    }

    ::testing::AssertionResult run_image(const std::string &path, int frames, u32 extra_options = 0)
    {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        eject();
        KesuInit();
        KesuOptions = FRONTEND_OPTIONS | extra_options;
        KesuAutoRegionOrder = FRONTEND_REGION_ORDER;
        kesu_file *f = KesuFileOpen(path.c_str());
        if (!f) return ::testing::AssertionFailure() << "cannot open " << name;
        u32 size = 0;
        const int failed = KesuCartLoad(f, &rom_, &size);
        KesuFileClose(f);
        if (failed) return ::testing::AssertionFailure() << name << " does not load";
        picture::start();
        if (KesuCartInsert(rom_, size) != 0) return ::testing::AssertionFailure() << name << " is not inserted";
        for (int i = 0; i < frames; i++) picture::run_frame();
        return ::testing::AssertionSuccess();
    }

    void eject(void)
    {
        if (!rom_) return;
        KesuExit();
        Kesu.rom = nullptr;
        std::free(rom_);
        rom_ = nullptr;
    }

private:
    u8 *rom_ = nullptr;
};

TEST_F(rom_picture, hello_world_shows_its_text_with_both_renderers)
{
    const std::string text = "Hello world !";
    constexpr int TEXT_COL = 12, TEXT_ROW = 12;
    std::vector<u8> frames[2];
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast renderer" : "line renderer");
        ASSERT_TRUE(run("sgdk-hello-world.bin", 300, fast ? KOPT_FAST_RENDERER : 0));
        ASSERT_EQ(screen_cols(), 40);
        ASSERT_EQ(screen_rows(), 28);
        for (int row = 0; row < screen_rows(); row++)
            for (int col = 0; col < screen_cols(); col++) {
                const int i = col - TEXT_COL;
                const bool letter = row == TEXT_ROW && i >= 0 && i < int(text.size()) && text[size_t(i)] != ' ';
                EXPECT_EQ(cell_has_text(col, row), letter) << "cell " << col << ", " << row;
            }
        for (int y = 0; y < screen_lines(); y++) {
            const u8 *line = picture::row8(picture::first_row() + y);
            frames[fast].insert(frames[fast].end(), line, line + picture::width());
        }
    }
    // A static scene: both renderers draw the same bytes.
    EXPECT_TRUE(frames[0] == frames[1]);
}

// One line per case, "Test #NN... OK" with OK in green; a failing case adds
// a line in red.
TEST_F(rom_picture, formatstring_passes_every_case)
{
    ASSERT_TRUE(run("mdmodules-test-formatstring.gen", 600));
    const std::array<bool, 64> red = cram_entries_of(RED), green = cram_entries_of(GREEN);
    ASSERT_NE(std::count(red.begin(), red.end(), true), 0) << "the failure colour is loaded";
    ASSERT_NE(std::count(green.begin(), green.end(), true), 0) << "the pass colour is loaded";

    int red_pixels = 0;
    for (int y = 0; y < screen_lines(); y++)
        for (int x = 0; x < picture::width(); x++) red_pixels += red[pixel(x, y) & 0x3f];
    EXPECT_EQ(red_pixels, 0);

    const std::vector<int> rows = text_rows();
    EXPECT_EQ(rows.size(), 11u) << "cases #00 to #0A";
    for (int row : rows) {
        std::vector<int> green_cols;
        for (int col = 0; col < screen_cols(); col++)
            if (cell_has(col, row, [&](u8 p) { return green[p & 0x3f]; })) green_cols.push_back(col);
        EXPECT_EQ(green_cols, (std::vector<int>{12, 13})) << "OK after the case name, row " << row;
    }
}

// Nine "Iteration #000N" lines counting down from 8, then the label lookup
// in two lines.
TEST_F(rom_picture, console_prints_nine_iterations)
{
    ASSERT_TRUE(run("mdmodules-test-console.gen", 600));
    const std::vector<int> rows = text_rows();
    ASSERT_EQ(rows.size(), 11u);
    constexpr int DIGIT_COL = 15; // "Iteration #000" from column 1, then the count
    std::set<std::array<u8, 64>> digits;
    for (int i = 0; i < 9; i++) {
        for (int col = 0; col < DIGIT_COL; col++)
            EXPECT_EQ(cell_pixels(col, rows[size_t(i)]), cell_pixels(col, rows[0])) << "line " << i << ", cell " << col;
        digits.insert(cell_pixels(DIGIT_COL, rows[size_t(i)]));
    }
    EXPECT_EQ(digits.size(), 9u) << "nine different counts";
    EXPECT_NE(cell_pixels(1, rows[9]), cell_pixels(1, rows[0])) << "the lookup line follows the ninth";
}

// When every check passes, the program ends in its own endless loop at 0xeb0
// with D0-D7/A0-A6 still holding the 15 longwords it loaded from 0x1352
// before the first console call (a corrupted register halts elsewhere).
TEST_F(rom_picture, flow_ends_in_its_loop_with_every_register_kept)
{
    const std::string name = "mdmodules-test-flow.gen";
    const std::vector<u8> image = file_bytes(rom_path(name));
    constexpr u32 LOOP = 0xeb0, VALUES = 0x1352;
    ASSERT_GE(image.size(), VALUES + 15 * 4);
    ASSERT_TRUE(run(name, 60));
    EXPECT_EQ(m68k_main.pc, LOOP);
    for (int r = 0; r < 15; r++) {
        const u8 *v = &image[VALUES + 4 * r];
        const u32 expected = u32(v[0]) << 24 | u32(v[1]) << 16 | u32(v[2]) << 8 | v[3];
        EXPECT_EQ(m68k_reg(m68k_main, r), expected) << (r < 8 ? "D" : "A") << r % 8;
    }
}

// The fixture program vcount (tests/core/fixtures/vcount.s) waits for V
// counter values 0xdf (the last active line), 0xe8 (in the blank) and 0x00
// with a two-instruction polling loop, and shows a green cell for each one
// it saw in every frame. With the frontend's default options (the block
// frame), with accurate timing and with either renderer, in both regions,
// it sees every one every frame. After 120 frames it waits in a loop that
// tests only RAM, which the block frame still skips as idle.
TEST_F(rom_picture, vcount_fixture_sees_every_target_line_every_frame)
{
    constexpr u32 FRAMES = 0xff0100, RAM_WAITS = 0xff0104, SEEN = 0xff0110, MISSED = 0xff0118;
    constexpr int POLL_FRAMES = 120;
    // A block frame whose first idle test finds the loop: the active area
    // counted as run, the vertical blank and the first blank block run.
    constexpr s32 IDLE_FRAME = 16 * 6841 + 72 + 9164;
    const std::string image = build_path("tests/core/fixtures/vcount.bin");
    auto word = [](u32 a) { return int(mem_read16(a) & 0xffff); };
    const struct {
        const char *name;
        s32 region;
        u32 options;
        bool pal;
        s32 polling_cycles, waiting_cycles; // a frame's 68000 time while polling, and in the RAM loop
    } cases[] = {
        {"header JUE, usual order: USA, block frame", 0, 0, false, 127856, IDLE_FRAME},
        {"USA, block frame, fast renderer", 4, KOPT_FAST_RENDERER, false, 127856, IDLE_FRAME},
        {"USA, per-line frame", 4, KOPT_ACC_TIMING, false, 127856, 127856},
        {"Europe, block frame", 8, 0, true, 146184, IDLE_FRAME},
        {"Europe, block frame, fast renderer", 8, KOPT_FAST_RENDERER, true, 146184, IDLE_FRAME},
        {"Europe, per-line frame", 8, KOPT_ACC_TIMING | KOPT_FAST_RENDERER, true, 152256, 152256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KesuRegionOverride = c.region;
        const ::testing::AssertionResult ran = run_image(image, POLL_FRAMES - 20, c.options);
        KesuRegionOverride = 0;
        ASSERT_TRUE(ran);
        EXPECT_EQ(bool(Kesu.m.pal), c.pal);
        EXPECT_EQ(cpu_cycles_aim, c.polling_cycles);
        const int frames = word(FRAMES);
        EXPECT_EQ(frames, POLL_FRAMES - 20);
        for (int t = 0; t < 3; t++) {
            EXPECT_NEAR(word(SEEN + 2 * t), frames, 1) << "target " << t;
            EXPECT_EQ(word(MISSED + 2 * t), 0) << "target " << t;
            // Row 2, columns 2, 4 and 6: tile 1 in colour 1 (green).
            EXPECT_EQ(pixel(16 * t + 20, 20) & 0x3f, 1) << "target " << t;
        }

        for (int i = 0; i < 30; i++) picture::run_frame();
        const int waits = word(RAM_WAITS);
        EXPECT_GT(waits, 0);
        picture::run_frame();
        EXPECT_EQ(word(RAM_WAITS), waits + 1);
        EXPECT_EQ(cpu_cycles_aim, c.waiting_cycles);
        for (int t = 0; t < 3; t++) EXPECT_EQ(pixel(16 * t + 20, 20) & 0x3f, 1) << "target " << t;
    }
}

// SGDK's bitmap mode flips its buffers in the horizontal interrupt. The
// fast renderer always runs the block frame, which has no horizontal
// interrupts, so these programs wait for a flip that never comes and their
// picture stands still (their frame counters read 0); switched back to the
// line renderer mid-game they go on.
TEST_F(rom_picture, bitmap_programs_wait_under_the_fast_renderer_and_go_on_after_it)
{
    auto shown = [] {
        int w = 0, h = 0;
        return picture::rgb(w, h);
    };
    for (const char *name : {"sgdk-cube-3d.bin", "sgdk-partic.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(run(name, 300));
        ASSERT_TRUE(Kesu.video.reg[0] & 0x10) << "horizontal interrupts on";
        KesuOptions |= KOPT_FAST_RENDERER;
        for (int i = 0; i < 200; i++) picture::run_frame();
        const std::vector<u8> waiting = shown();
        for (int i = 0; i < 60; i++) picture::run_frame();
        EXPECT_TRUE(shown() == waiting) << "the picture stands still";
        KesuOptions &= ~KOPT_FAST_RENDERER;
        for (int i = 0; i < 120; i++) picture::run_frame();
        EXPECT_FALSE(shown() == waiting) << "the program goes on";
    }
}

// Effects without a verdict of their own: the last frame is kept as a PNG
// beside the test program for a person to look at, and must not be blank.
TEST_F(rom_picture, effect_programs_leave_their_last_frame)
{
    for (const char *name : {"sgdk-hilight-shadow", "sgdk-hint-scaling", "sgdk-starfield-donut"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(run(std::string(name) + ".bin", 600));
        int w = 0, h = 0;
        const std::vector<u8> rgb = picture::rgb(w, h);
        const std::string png = build_path(std::string("tests/tools/headless/") + name + ".png");
        EXPECT_TRUE(picture::write_png(png.c_str(), w, h, rgb)) << png;

        // Not blank: several colours, none covering nine tenths of the picture.
        std::map<u32, int> colours;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) colours[u32(rgb[i]) << 16 | u32(rgb[i + 1]) << 8 | rgb[i + 2]]++;
        int most = 0;
        for (const auto &[colour, count] : colours) most = std::max(most, count);
        EXPECT_GE(colours.size(), 4u);
        EXPECT_LT(most, w * h * 9 / 10);
    }
}

} // namespace
