// The options menus through the pad: values stepping within their bounds,
// the region line's orders, profiles, saving, the CD and rewind sub-menus,
// and the display options' preview pictures.

#include <cstring>
#include <filesystem>

#include "common/config.h"
#include "common/loader.h"
#include "common/menu.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "psp/menu.h"
#include "psp/psp.h"
#include "psp/rewind.h"
#include "tests/psp/menu_fixture.h"

namespace {

constexpr u32 UP = PLAT_BTN_UP, DOWN = PLAT_BTN_DOWN, LEFT = PLAT_BTN_LEFT, RIGHT = PLAT_BTN_RIGHT;
constexpr u32 CIRCLE = PLAT_BTN_CIRCLE, CROSS = PLAT_BTN_CROSS, START = PLAT_BTN_START;

// Screen places: the selector's x and the first line's y of each screen.
struct layout {
    int selector_x, text_x, y0, lines;
};
constexpr layout OPTIONS = {89, 105, 40, 20}, DISPLAY = {64, 80, 66, 10}, CD = {89, 105, 76, 11},
                 SIMPLE = {89, 105, 66, 8};

// Presses DOWN until the selector is on the line.
void go_to(const layout &l, int line)
{
    // A line above the selector is reached by wrapping past the last one; 25 presses are more than
    // the longest screen's 20 lines. The assertion below leaves just this function, so a scenario
    // carries on after a miss.
    for (int i = 0; i < 25 && selector_line(screen(), l.selector_x, l.y0, l.lines) != line; i++) press(DOWN);
    ASSERT_EQ(selector_line(screen(), l.selector_x, l.y0, l.lines), line);
}

::testing::AssertionResult line_shows(const layout &l, int line, const char *text)
{
    return shows_menu_text(screen().data(), l.text_x, l.y0 + 10 * line, text);
}

class Options : public Menus {
protected:
    // Stays -1 until menu_loop_options() returns; the tests expect 0 after leaving or a BIOS test
    // and 1 after saving.
    int result = -1;
    void run(const std::function<void()> &scenario)
    {
        drive([&] { result = menu_loop_options(); }, [&] {
            wait_ms(200);
            scenario();
        });
    }
};

TEST_F(Options, ValuesStayWithinTheirBoundsAndCrossHandsThemToTheCore)
{
    state_slot = 0;
    current_config.cpu_clock = 333;
    KesuSoundRate = 22050;
    KesuOptions = current_config.kesu_opt;
    run([] {
        EXPECT_TRUE(line_shows(OPTIONS, 4, "Frameskip                  Auto"));
        go_to(OPTIONS, 4);
        press(RIGHT);
        EXPECT_TRUE(line_shows(OPTIONS, 4, "Frameskip                  0"));
        go_to(OPTIONS, 11);  // Save slot
        press(LEFT);
        EXPECT_TRUE(shows_menu_text(screen().data(), 105 + 216, 150, "0")) << "no wrap below 0";
        press(RIGHT);
        go_to(OPTIONS, 6);  // sound quality
        press(RIGHT);
        press(RIGHT);
        EXPECT_TRUE(line_shows(OPTIONS, 6, "Sound Quality:     44100Hz stereo")) << "stays at 44100, stereo kept";
        go_to(OPTIONS, 7);  // 6 button pad
        press(CIRCLE);
        go_to(OPTIONS, 12);  // CPU clock, a held-key line
        hold(RIGHT, 500);
        wait_ms(200);
        EXPECT_TRUE(line_shows(OPTIONS, 12, "CPU/bus clock       333/166MHz"));
        // How many steps fit into 300 ms depends on the redraws, so the checks accept 300 to 332
        // instead of one value.
        hold(LEFT, 300);
        wait_ms(200);
        press(CROSS);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(current_config.frameskip, 0);
    EXPECT_EQ(state_slot, 1);
    EXPECT_EQ(KesuSoundRate, 44100) << "applied on leaving";
    EXPECT_TRUE(KesuOptions & KOPT_6BUTTON);
    EXPECT_TRUE(KesuOptions & KOPT_STEREO);
    EXPECT_LT(current_config.cpu_clock, 333);
    EXPECT_GE(current_config.cpu_clock, 300) << "one step per redraw while LEFT is held";
}

TEST_F(Options, RegionLineWalksTheAutomaticOrdersThenTheFixedRegions)
{
    KesuRegionOverride = 0;
    // The order is read from the lowest hex digit up, with 4 for US, 8 for EU and 1 for JP: 0x184
    // gives US EU JP, 0x481 gives JP EU US and 0x148 gives EU US JP.
    KesuAutoRegionOrder = 0x184;
    run([] {
        go_to(OPTIONS, 8);
        EXPECT_TRUE(line_shows(OPTIONS, 8, "Region:              Auto: US EU JP"));
        for (int i = 0; i < 4; i++) press(RIGHT);
        EXPECT_TRUE(line_shows(OPTIONS, 8, "Region:              Auto: JP EU US"));
        EXPECT_EQ(KesuAutoRegionOrder, 0x481);
        press(RIGHT);
        EXPECT_TRUE(line_shows(OPTIONS, 8, "Region:                    Japan NTSC"));
        // Four LEFTs lead from Europe back to the automatic orders, so Europe is the fourth fixed
        // region: three of these presses reach it from Japan NTSC and the last one tries the
        // bound.
        for (int i = 0; i < 4; i++) press(RIGHT);
        EXPECT_TRUE(line_shows(OPTIONS, 8, "Region:                    Europe")) << "at most Europe";
        for (int i = 0; i < 4; i++) press(LEFT);
        EXPECT_TRUE(line_shows(OPTIONS, 8, "Region:              Auto: JP EU US")) << "back to auto, the order kept";
        for (int i = 0; i < 6; i++) press(LEFT);
        EXPECT_TRUE(line_shows(OPTIONS, 8, "Region:              Auto: EU US JP")) << "stays at the first order";
        press(CROSS);
    });
    EXPECT_EQ(KesuAutoRegionOrder, 0x148);
    EXPECT_EQ(KesuRegionOverride, 0);
}

TEST_F(Options, ProfilesWrapAndTheLoadLineShowsOnlyForAnotherProfile)
{
    // The load line appears while these two differ: LEFT wraps 0 to 9 and shows it, RIGHT wraps
    // back to 0, the loaded profile, and hides it.
    config_profile = config_profile_loaded = 0;
    run([] {
        go_to(OPTIONS, 17);
        EXPECT_TRUE(line_shows(OPTIONS, 17, "Save cfg as default"));
        EXPECT_FALSE(line_shows(OPTIONS, 18, "Load cfg from profile 0"));
        press(LEFT);
        EXPECT_TRUE(line_shows(OPTIONS, 17, "Save cfg as default (profile: 9)"));
        EXPECT_TRUE(line_shows(OPTIONS, 18, "Load cfg from profile 9"));
        press(RIGHT);
        EXPECT_FALSE(line_shows(OPTIONS, 18, "Load cfg from profile 0"));
        press(CROSS);
    });
    EXPECT_EQ(config_profile, 0);
}

TEST_F(Options, SavingTheConfigurationWritesTheEditedValues)
{
    // -1 is one step below 0, so two RIGHTs go -1, 0, 1, and 1 is the value looked for in the
    // file.
    current_config.frameskip = -1;
    run([] {
        go_to(OPTIONS, 4);
        press(RIGHT);
        press(RIGHT);
        go_to(OPTIONS, 17);
        // Saving closes the menu by itself with result 1, so no CROSS follows.
        press(CIRCLE);
    });
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(menu_error_msg, "config saved");
    const std::string file = read_file(dir + "/" + CONFIG_FILE_NAME);
    ASSERT_EQ(file.size(), sizeof(emu_config));
    EXPECT_EQ(reinterpret_cast<const emu_config *>(file.data())->frameskip, 1);
}

TEST_F(Options, CdOptionsStepTheReadAheadBufferAndTestAFoundBios)
{
    // Counted in sectors of 2 KB: 64 shows as 128K, and the limit of 8192 as 16384K.
    KesuCdBufferSize = 64;
    write_file(dir + "/us_scd1_9210.bin", "bios", 4);
    run([] {
        go_to(OPTIONS, 14);
        press(CIRCLE);
        EXPECT_TRUE(line_shows(CD, 0, "USA BIOS:     us_scd1_9210.bin"));
        EXPECT_TRUE(line_shows(CD, 1, "EUR BIOS:     NOT FOUND"));
        go_to(CD, 6);
        EXPECT_TRUE(line_shows(CD, 6, "ReadAhead buffer        128K"));
        press(LEFT);
        EXPECT_TRUE(line_shows(CD, 6, "ReadAhead buffer           OFF"));
        press(RIGHT);
        for (int i = 0; i < 8; i++) press(RIGHT);
        EXPECT_TRUE(line_shows(CD, 6, "ReadAhead buffer      16384K")) << "8192 sectors at most";
        go_to(CD, 1);
        press(START);
        EXPECT_EQ(engine_state, KGS_Menu) << "no European BIOS to test";
        go_to(CD, 0);
        EXPECT_TRUE(shows_menu_text(screen().data(), 105, 250, "Press start to test selected BIOS"));
        // START on a found BIOS leaves both menus at once, with the BIOS's name as the file to
        // load, so the scenario ends without CROSS.
        press(START);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(engine_state, KGS_ReloadRom);
    EXPECT_STREQ(rom_file_name, "us_scd1_9210.bin");
    EXPECT_EQ(KesuCdBufferSize, 8192);
}

TEST_F(Options, RewindValuesStepByTheirOwnAmounts)
{
    rewind_replay_delay = 100;
    rewind_save_rate = 10;
    run([] {
        go_to(OPTIONS, 16);
        press(CIRCLE);
        go_to(SIMPLE, 1);
        // Twenty presses run from 100 into the upper bound of 1000, and twenty back into the lower
        // one of 50.
        for (int i = 0; i < 20; i++) press(RIGHT);
        EXPECT_TRUE(shows_menu_text(screen().data(), 105 + 216, 76, "1000"));
        for (int i = 0; i < 20; i++) press(LEFT);
        EXPECT_TRUE(shows_menu_text(screen().data(), 105 + 216, 76, "50"));
        go_to(SIMPLE, 0);
        press(LEFT);
        press(LEFT);
        EXPECT_TRUE(shows_menu_text(screen().data(), 105 + 216, 66, "5"));
        press(CROSS);
        press(CROSS);
    });
    EXPECT_EQ(rewind_replay_delay, 50);
    EXPECT_EQ(rewind_save_rate, 5);
}

// ---------------------------------------------------------------------------
// The display options' preview.

// How many pixels of menu_bg differ from its first one.
int varied_pixels(void)
{
    // An evenly filled background counts 0, so a large count means that a picture was drawn.
    int n = 0;
    for (u16 p : menu_bg) n += p != menu_bg[0];
    return n;
}

TEST_F(Options, WithoutAGameThePreviewIsABuiltInPictureOfEachWidth)
{
    // Called directly, without a menu loop: 1 asks for the 256-pixel picture and 0 for the
    // 320-pixel one. The first result is copied because the second call draws into the same
    // menu_bg.
    menu_gfx_preview(1);
    const std::vector<u16> low(menu_bg, menu_bg + MENU_BG_WIDTH * MENU_BG_HEIGHT);
    EXPECT_GT(varied_pixels(), 20000);
    EXPECT_FALSE(Kesu.video.reg[12] & 1) << "a 256-pixel picture";
    menu_gfx_preview(0);
    EXPECT_GT(varied_pixels(), 20000);
    EXPECT_TRUE(Kesu.video.reg[12] & 1) << "a 320-pixel picture";
    EXPECT_NE(low, std::vector<u16>(menu_bg, menu_bg + MENU_BG_WIDTH * MENU_BG_HEIGHT));
}

TEST_F(Options, WithAGameThePreviewOfTheOtherWidthKeepsTheGamesVideoState)
{
    with_game();
    // A 320-pixel game with a pattern of its own in video memory.
    for (int i = 0; i < 32768; i++) Kesu.vram[i] = u16(i * 7);
    Kesu.cram[3] = 0x0eee;
    // Bit 0 set means 320 pixels, so the 256-pixel preview asked for below has to change the video
    // state and put it back. The multiples of 7 above differ in all 32768 words, so a shifted or
    // partly restored block shows up.
    Kesu.video.reg[12] = 0x81;
    Kesu.video.reg[1] = 0x44;
    const std::vector<u16> vram(Kesu.vram, Kesu.vram + 32768);
    const kesu_video video = Kesu.video;

    menu_gfx_preview(1);
    EXPECT_GT(varied_pixels(), 20000);
    EXPECT_EQ(std::vector<u16>(Kesu.vram, Kesu.vram + 32768), vram);
    EXPECT_EQ(Kesu.cram[3], 0x0eee);
    EXPECT_EQ(std::memcmp(&Kesu.video, &video, sizeof video), 0);
}

TEST_F(Options, ScaleHeldDownStopsAtOneHundredth)
{
    current_config.scale = 0.05f;
    run([] {
        go_to(OPTIONS, 13);
        press(CIRCLE);
        go_to(DISPLAY, 0);
        hold(LEFT, 1000);
        wait_ms(200);
        EXPECT_TRUE(shows_menu_text(screen().data(), 80, 66, "Scale factor:                      0.01"));
        go_to(DISPLAY, 7);  // 4:3
        press(CIRCLE);
        press(CROSS);
        press(CROSS);
    });
    // 4:3 replaces the 0.01 along with both width factors: 256 * 1.25 and 320 * 1.0 both give 320,
    // so the two picture widths come out equal.
    EXPECT_FLOAT_EQ(current_config.scale, 1.2f);
    EXPECT_FLOAT_EQ(current_config.hscale32, 1.25f);
    EXPECT_FLOAT_EQ(current_config.hscale40, 1.0f);
}

}  // namespace
