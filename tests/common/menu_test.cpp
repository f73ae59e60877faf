// The menu framework: table operations, text writers and the selection
// bar, the menu background, the pad wait with key repeat, and the hand-over
// of the options to the core.

#include <cstring>
#include <vector>

#include "common/config.h"
#include "common/menu.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "platform/platform.h"
#include "psp/psp.h"
#include "tests/common/menu_fixture.h"

namespace {

class Menu : public MenuFramework {
protected:
    void SetUp() override
    {
        MenuFramework::SetUp();
        start();
        // Two bytes a pixel over every row, so the tests can take any pixel that is not 0 as
        // drawn.
        std::memset(back_fb, 0, FB_PITCH * PLAT_SCREEN_HEIGHT * 2);
    }
};

TEST_F(Menu, TableOperationsActOnIdsAndCountOnlyEnabledLines)
{
    int value = 5, bits = 0;
    // The 1 or 0 at the end of a line enables or hides it. Here "one" and "three" are enabled, so
    // the count is 2 while the table has 4 lines.
    menu_entry table[] = {
        {"one", ME_ACTION, 10, nullptr, 0, 0, 0, 1},
        {"two", ME_RANGE, 11, &value, 0, 2, 7, 0},
        {"three", ME_ONOFF, 12, &bits, 0x40, 0, 0, 1},
        {"last", ME_ACTION, 13, nullptr, 0, 0, 0, 0},
    };
    EXPECT_EQ(me_count_enabled(table, 4), 2);
    EXPECT_EQ(me_count_enabled(table, 0), 0);
    EXPECT_EQ(me_index2id(table, 4, 0), 10);
    // The index counts enabled lines: "one" is 0, "two" is passed over, and 1 is "three". Once
    // "two" is enabled below, index 1 gives 11.
    EXPECT_EQ(me_index2id(table, 4, 1), 12);
    EXPECT_EQ(me_index2id(table, 4, 2), 13) << "past the enabled lines: the last id, enabled or not";
    EXPECT_EQ(me_id2offset(table, 4, 12), 2);
    // An unknown id gives 0, which is also the offset of the first line, so only the log tells the
    // two apart.
    EXPECT_EQ(me_id2offset(table, 4, 99), 0);
    EXPECT_NE(log_text().find("me_id2offset: id 99 not found\n"), std::string::npos);

    me_enable(table, 4, 11, 1);
    EXPECT_EQ(me_index2id(table, 4, 1), 11);

    // Steps of a range line: the value ends inside min..max.
    struct step {
        int from, is_next, to;
    } const steps[] = {{5, 1, 6}, {7, 1, 7}, {2, 0, 2}, {9, 0, 7}, {-3, 1, 2}};
    // A step is taken first and then held to 2..7: from 9 downwards gives 8, which becomes 7, and
    // from -3 upwards gives -2, which becomes 2.
    for (const step &s : steps) {
        value = s.from;
        EXPECT_EQ(me_process(table, 4, 11, s.is_next), 1);
        EXPECT_EQ(value, s.to) << "from " << s.from << " is_next " << s.is_next;
    }
    // An on/off line flips its bit whatever the direction: is_next 0 turns 0x40 on here, and
    // is_next 1 turns it off again.
    EXPECT_EQ(me_process(table, 4, 12, 0), 1);
    EXPECT_EQ(bits, 0x40);
    EXPECT_EQ(me_process(table, 4, 12, 1), 1);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(me_process(table, 4, 10, 1), 0) << "an action line is the menu's own";
}

TEST_F(Menu, DrawnLinesHaveNoGapsForHiddenLinesAndShowTheirValues)
{
    int range = -3, bits = 1;
    int custom_calls = 0;
    menu_entry table[] = {
        {"Alpha", ME_ONOFF, 1, &bits, 1, 0, 0, 1},
        {"Hidden", ME_ACTION, 2, nullptr, 0, 0, 0, 0},
        {"Beta", ME_RANGE, 3, &range, 0, -5, 5, 1},
        {nullptr, ME_ACTION, 4, nullptr, 0, 0, 0, 1},
    };
    // A line without a name is left to the callback, which receives the pointer passed last. Rows
    // are 10 pixels apart: Alpha at 30, Beta at 40 because the hidden line takes no row, and the
    // custom line at 50.
    me_draw(table, 4, 20, 30,
            [](const menu_entry *e, int x, int y, void *param) {
                ++*static_cast<int *>(param);
                text_out16_fmt(x, y, "custom %i", e->id);
            },
            &custom_calls);
    EXPECT_TRUE(shows_menu_text(back_fb, 20, 30, "Alpha"));
    // Values stand in a column 216 pixels to the right of the names.
    EXPECT_TRUE(shows_menu_text(back_fb, 20 + 216, 30, "ON"));
    EXPECT_TRUE(shows_menu_text(back_fb, 20, 40, "Beta"));
    EXPECT_TRUE(shows_menu_text(back_fb, 20 + 216, 40, "-3"));
    EXPECT_TRUE(shows_menu_text(back_fb, 20, 50, "custom 4"));
    EXPECT_EQ(custom_calls, 1);
}

TEST_F(Menu, HexColoursBecomeFiveSixFive)
{
    // The text is RRGGBB, but red goes into the low five bits and blue into the high five, so
    // "ff0000" gives 0x001f. For 808080 the channels are 16, 32 and 16, packed as 0x8000 + 0x0400
    // + 0x10 = 0x8410. Leading blanks and 0x are skipped, reading stops at the first character
    // that is no hex digit, and no digits at all gives -1.
    struct color_case {
        const char *text;
        int want;
    } const cases[] = {
        {"ffffff", 0xffff}, {"ff0000", 0x001f}, {"00ff00", 0x07e0}, {"0000ff", 0xf800},
        {"  0x0000FF\n", 0xf800}, {"808080zz", 0x8410}, {"xyz", -1}, {"", -1}, {"0x", -1},
    };
    for (const color_case &c : cases) EXPECT_EQ(parse_hex_color(c.text), c.want) << '"' << c.text << '"';
}

TEST_F(Menu, MenuFontBlendsEachChannelAndWritesTheWholeCell)
{
    // A glyph of one pixel at half intensity (8) over white, drawn in black:
    // each channel is 255-ish * 7 / 15, truncated, then packed.
    u8 saved[MENU_GLYPH_BYTES];
    // The font is shared by all drawing, so the glyph is saved here and put back at the end.
    std::memcpy(saved, menu_font + 'A' * MENU_GLYPH_BYTES, MENU_GLYPH_BYTES);
    std::memset(menu_font + 'A' * MENU_GLYPH_BYTES, 0, MENU_GLYPH_BYTES);
    // A glyph row takes 4 bytes with two pixels in each, the left one in the high half: 0x80 gives
    // column 0 intensity 8 and column 1 intensity 0.
    menu_font['A' * MENU_GLYPH_BYTES + 9 * 4] = 0x80;  // row 9, column 0
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 10; x++) back_fb[y * FB_PITCH + x] = 0xffff;
    text_out16_aa(0, 0, "A", 0x0000);
    // The background keeps 15 - 8 = 7 parts of 15. Packed, 115 >> 3 is 14 and 117 >> 2 is 29, so
    // 0x7000 + 0x03a0 + 0x0e = 0x73ae.
    EXPECT_EQ(back_fb[9 * FB_PITCH + 0], 0x73ae);  // blue 248*7/15=115, green 252*7/15=117, red 115
    EXPECT_EQ(back_fb[9 * FB_PITCH + 1], 0xffff) << "intensity 0 leaves the pixel";
    std::memcpy(menu_font + 'A' * MENU_GLYPH_BYTES, saved, MENU_GLYPH_BYTES);

    // The formatted writer draws in the text colour.
    menu_text_color = 0x07e0;
    text_out16_fmt(40, 100, "%s %i", "x", 42);
    EXPECT_TRUE(shows_menu_text(back_fb, 40, 100, "x 42", 0x07e0));
}

TEST_F(Menu, SmallWritersCutTheirLengthAndNothingIsWrittenOutsideTheFramebuffer)
{
    const std::string long_text(100, 'I');
    text_out_small_len(0, 0, long_text.c_str(), 0xffff, 100);
    int columns = 0;
    // The break leaves only the inner loop, so columns ends with the 6-pixel cell of the rightmost
    // drawn pixel. 85 cells take 510 pixels; one more would run past a row of 512.
    for (int x = 0; x < FB_PITCH; x++)
        for (int y = 0; y < 8; y++)
            if (back_fb[y * FB_PITCH + x]) {
                columns = x / 6 + 1;
                break;
            }
    EXPECT_EQ(columns, 85);
    // A negative length must draw nothing rather than be taken as a very large one.
    text_out_small_len(0, 20, "I", 0xffff, -4);
    for (int x = 0; x < 6; x++) EXPECT_EQ(back_fb[22 * FB_PITCH + x], 0);

    // Text past the right edge and the bottom: no wrap into the next row,
    // nothing below the last row.
    u16 *fb = back_fb;
    // Its value is remembered, not assumed to be 0, because SetUp clears no further than the last
    // row.
    const u16 below = fb[FB_PITCH * PLAT_SCREEN_HEIGHT];  // the word after the framebuffer
    // Rows follow each other in memory, so pixels written past the end of row 100 would appear at
    // the start of row 101, which is checked below.
    text_out16(504, 100, "MMMM");
    // Starting at 268, only the first four rows of the glyphs lie on the screen, whose last row is
    // 271.
    text_out16_aa(0, 268, "MMMM", 0xffff);
    for (int x = 0; x < 8; x++) EXPECT_EQ(fb[101 * FB_PITCH + x], 0) << x;
    EXPECT_EQ(fb[FB_PITCH * PLAT_SCREEN_HEIGHT], below);
}

TEST_F(Menu, SelectionBarOnlyWithASelectionColour)
{
    auto bar_rows = [] {
        std::vector<int> rows;
        for (int y = 0; y < 40; y++)
            if (back_fb[y * FB_PITCH + 14 + 30] == 0x1234) rows.push_back(y);
        return rows;
    };
    menu_draw_selection(30, 20, 50);
    EXPECT_TRUE(shows_menu_text(back_fb, 30, 20, ">")) << "the selector in the text colour";
    EXPECT_TRUE(bar_rows().empty());

    // Until now the colour was -1, the value for no bar, which TearDown also restores.
    menu_sel_color = 0x1234;
    menu_draw_selection(30, 20, 50);
    const std::vector<int> rows = bar_rows();
    // The bar covers rows 19 to 29, from one row above the text line at 20.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows.front(), 19);
    EXPECT_EQ(back_fb[19 * FB_PITCH + 14 + 30 + 49], 0x1234);
    EXPECT_EQ(back_fb[19 * FB_PITCH + 14 + 30 + 50], 0) << "50 pixels wide";
    EXPECT_EQ(back_fb[19 * FB_PITCH + 30 + 13], 0);

    // The first bar is wiped, as its rows would otherwise be counted with those of the second.
    std::memset(back_fb, 0, FB_PITCH * 40 * 2);
    menu_draw_selection(30, 0, 50);
    EXPECT_EQ(bar_rows().front(), 0) << "a line at the top starts its bar at row 0";
}

TEST_F(Menu, BackgroundIsADarkenedGameScreenOrBlack)
{
    u16 pixels[4] = {0xffff, 0xf800, 0x07e0, 0x001f};
    u16 half[4], darker[4];
    // With 0 as the last argument, full channels of 31 and 63 become 15 and 30; with 1 they become
    // 12 and 24. Each channel is dimmed within its own bits, so none spills into its neighbour.
    dim_image16(half, pixels, 4, 0);
    dim_image16(darker, pixels, 4, 1);
    EXPECT_EQ((std::vector<u16>(half, half + 4)), (std::vector<u16>{0x7bcf, 0x7800, 0x03c0, 0x000f}));
    EXPECT_EQ((std::vector<u16>(darker, darker + 4)), (std::vector<u16>{0x630c, 0x6000, 0x0300, 0x000c}));

    u16 *shown = psp_active_fb();
    // The whole pitch is filled, beyond the visible 480 pixels too, so a copy that took more than
    // the picture would show up in column 480 below.
    for (int i = 0; i < FB_PITCH * PLAT_SCREEN_HEIGHT; i++) shown[i] = 0xffff;
    menu_bg_load(1, 1);
    EXPECT_EQ(menu_bg[0], 0x630c);
    EXPECT_EQ(menu_bg[MENU_BG_WIDTH * MENU_BG_HEIGHT - 1], 0x630c);
    menu_bg_draw();
    EXPECT_EQ(back_fb[271 * FB_PITCH + 479], 0x630c);
    EXPECT_EQ(back_fb[271 * FB_PITCH + 480], 0) << "the picture is 480 wide";

    menu_bg_load(0, 0);
    // The assertion stops at the first wrong pixel instead of reporting each one.
    for (u16 p : menu_bg) ASSERT_EQ(p, 0);
}

TEST_F(Menu, ApplyingTheOptionsSetsTheCoreAndDropsSixButtonBindings)
{
    emu_SetDefaultConfig();
    current_config.sound_rate = 44100;
    current_config.kesu_opt = KOPT_EMU_FM | KOPT_6BUTTON;
    current_config.region_override = 8;
    current_config.key_binds[3] = KPAD_X | KPAD_START;
    // Starts at 0, so the 1 seen below can only come from the region override of 8.
    Kesu.m.pal = 0;
    menu_apply_config();
    EXPECT_EQ(KesuSoundRate, 44100);
    EXPECT_EQ(KesuOptions, KOPT_EMU_FM | KOPT_6BUTTON);
    EXPECT_EQ(KesuRegionOverride, 8);
    EXPECT_EQ(Kesu.m.pal, 1);
    EXPECT_EQ(current_config.key_binds[3], KPAD_X | KPAD_START);

    current_config.kesu_opt = KOPT_EMU_FM;
    // The override of 4 takes the machine from PAL back to NTSC, so pal has to change in this
    // direction as well.
    current_config.region_override = 4;
    menu_apply_config();
    EXPECT_EQ(Kesu.m.pal, 0);
    EXPECT_EQ(current_config.key_binds[3], KPAD_START) << "X, Y, Z and MODE go without the 6-button pad";

    current_config.region_override = 0;
    Kesu.m.pal = 1;
    menu_apply_config();
    EXPECT_EQ(Kesu.m.pal, 1) << "auto region: the machine's own";
}

// ---------------------------------------------------------------------------
// The pad wait, on the stand-in's virtual clock.

class MenuInput : public Menu {
protected:
    // The times (ms from the script's start) at which menu_wait_input
    // returned a word with the key, until `until_ms`.
    std::vector<u32> returns(u32 keys, u32 until_ms, int raw = 0)
    {
        std::vector<u32> times;
        const u32 start = plat_time_us();
        // The time is looked at only between calls, and a call without a press can take over five
        // seconds, so the loop may end well after until_ms. Such a call adds no entry. The signed
        // difference keeps working when the clock wraps.
        while (plat_time_diff(plat_time_us(), start) < (s32)until_ms * 1000)
            if (menu_wait_input(keys, raw) & keys) times.push_back((plat_time_us() - start) / 1000);
        return times;
    }
    void SetUp() override
    {
        Menu::SetUp();
        // The repeat state outlives a single wait, so each test starts from the longest delay with
        // no button remembered as held.
        menu_repeat_delay = 50;
        menu_repeat_count = 0;
        menu_last_pad = 0;
    }
};

TEST_F(MenuInput, AHeldButtonRepeatsAfterSixDelaysThenFaster)
{
    // The button goes down at 100 ms and stays down past the 2990 ms at which recording ends, so
    // no release falls among the times.
    const PlatPadStep steps[] = {{100, PLAT_BTN_DOWN}, {3000, 0}};
    plat_headless_pad_script(steps, 2);
    const std::vector<u32> t = returns(PLAT_BTN_DOWN, 2990);
    // Nine returns give the eight gaps compared below.
    ASSERT_GE(t.size(), 9u);
    std::vector<u32> gaps;
    for (size_t i = 1; i < t.size(); i++) gaps.push_back(t[i] - t[i - 1]);
    EXPECT_LE(t[0], 140u) << "the press counts at once";
    // Six sleeps of 50, 50, 25, 25, 12, 12, then 15 ms, plus the pad reads
    // (a vertical blank each).
    const u32 delays[] = {50, 50, 25, 25, 12, 12, 15, 15};
    for (int i = 0; i < 8; i++) {
        // The shortest gaps allowed are 300, 300, 150, 150, 72, 72, 90 and 90 ms. The upper bound
        // adds 8 blanks of 17 ms, 136 ms, for reading the pad. Even with every gap at its longest
        // the eight end before 2990 ms.
        EXPECT_GE(gaps[i], 6 * delays[i]) << "repeat " << i + 1;
        EXPECT_LE(gaps[i], 6 * delays[i] + 8 * 17) << "repeat " << i + 1;
    }
}

TEST_F(MenuInput, DiagonalsCountAsVerticalAndTheNubAsTheDpad)
{
    // A nub value of 128 is the centre and 0 is fully left. On a diagonal the horizontal part is
    // dropped, raw or not, while raw 1 keeps the nub from being turned into a D-pad button as
    // well.
    struct press_case {
        u32 buttons;
        u8 nub_x, nub_y;
        int raw;
        u32 want;
    } const cases[] = {
        {PLAT_BTN_RIGHT | PLAT_BTN_DOWN, 128, 128, 0, PLAT_BTN_DOWN},
        {PLAT_BTN_LEFT | PLAT_BTN_UP, 128, 128, 0, PLAT_BTN_UP},
        {PLAT_BTN_LEFT | PLAT_BTN_UP, 128, 128, 1, PLAT_BTN_UP},
        {0, 0, 128, 0, PSP_NUB_LEFT | PLAT_BTN_LEFT},
        {0, 0, 128, 1, PSP_NUB_LEFT},
    };
    for (const press_case &c : cases) {
        menu_last_pad = 0;
        const PlatPadStep steps[] = {{20, c.buttons, c.nub_x, c.nub_y}, {200, 0}};
        plat_headless_pad_script(steps, 2);
        // A raw wait has to ask for PSP_NUB_LEFT itself, because in that mode the nub sets no
        // D-pad bit that could end the wait.
        const u32 keys = c.raw ? PLAT_BTN_UP | PLAT_BTN_LEFT | PLAT_BTN_DOWN | PSP_NUB_LEFT : 0xf0;
        EXPECT_EQ(menu_wait_input(keys, c.raw), c.want) << "buttons " << std::hex << c.buttons << " raw " << c.raw;
        // Waits past the release at 200 ms, so the next case does not start with this one's
        // buttons down.
        psp_msleep(300);
    }
}

TEST_F(MenuInput, FiveSecondsWithoutAPressReturnNothing)
{
    plat_headless_pad_script(nullptr, 0);
    const u32 start = plat_time_us();
    EXPECT_EQ(menu_wait_input(PLAT_BTN_CROSS, 0), 0u);
    const s32 waited = plat_time_diff(plat_time_us(), start);
    // The times are in microseconds: at least the full five seconds, with up to 2.5 more for what
    // the wait does between its sleeps.
    EXPECT_GE(waited, 5000000);
    EXPECT_LE(waited, 7500000);
}

}  // namespace
