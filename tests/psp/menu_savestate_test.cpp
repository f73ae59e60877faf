// The savestate slot menu: saving into a slot, the slot shown as used with
// the savestate's picture behind the menu, the game's own video state back
// afterwards, and the cursor's way over the slots.

#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "common/config.h"
#include "common/loader.h"
#include "common/menu.h"
#include "core/kesu.h"
#include "psp/menu.h"
#include "psp/preview_pictures.h"
#include "psp/psp.h"
#include "tests/psp/menu_fixture.h"

namespace {

// Drives the savestate slot menu with scripted button presses and checks what it draws, returns
// and leaves on disk. Each scenario opens the menu for saving or loading, moves the cursor by
// reading the screen back, and ends with a button that closes it. The selected slot outlives one
// opening of the menu, so later scenarios start where earlier ones left the cursor.
constexpr u32 UP = PLAT_BTN_UP, DOWN = PLAT_BTN_DOWN, CIRCLE = PLAT_BTN_CIRCLE, CROSS = PLAT_BTN_CROSS;
constexpr int BACK = 10;

// Eleven rows, slots 0 to 9 and then BACK, 10 pixels apart from y = 76: slot 3 is at 76 + 3 * 10 =
// 106, where the tests look for its text.
int slot_selection(void) { return selector_line(screen(), 89, 76, 11); }

void go_to_slot(int slot)
{
    // A full lap is 11 presses, so 12 tries reach any slot the cursor can stop on; when loading, a
    // free slot is passed over and the assertion fails.
    for (int i = 0; i < 12 && slot_selection() != slot; i++) press(DOWN);
    ASSERT_EQ(slot_selection(), slot);
}

// Pixels of the menu background that are not black.
int lit_pixels(void)
{
    int n = 0;
    for (u16 p : menu_bg) n += p != 0;
    return n;
}

class SlotMenu : public Menus {
protected:
    void SetUp() override
    {
        Menus::SetUp();
        with_game();
        // The savestate names come from this one: slot 3 becomes mds/idle.3.mds, with .gz added
        // when compressed.
        std::snprintf(rom_file_name, sizeof rom_file_name, "%s", "ms0:/idle.bin");
    }
    int result = -1;
    void run(int load, const std::function<void()> &scenario)
    {
        // The menu call returns only once the scenario has closed the menu, so result is valid
        // after run(), not inside the scenario.
        drive([&] { result = menu_loop_savestate(load); }, [&] {
            wait_ms(200);
            scenario();
        });
    }
};

TEST_F(SlotMenu, ASavedSlotIsUsedAndShowsItsPictureWhileTheGameKeepsItsOwn)
{
    for (const bool gzip : {true, false}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        if (gzip) current_config.emu_opt |= EOPT_GZIP_SAVES;
        else current_config.emu_opt &= ~EOPT_GZIP_SAVES;
        // Without this the second pass would find slot 3 already used by the first.
        std::filesystem::remove_all(dir + "/mds");
        std::filesystem::create_directory(dir + "/mds");

        // The game shows a picture: the built-in 320-pixel one.
        std::vector<u8> picture(PREVIEW_STATE_BYTES);
        uLongf size = picture.size();
        ASSERT_EQ(uncompress(picture.data(), &size, preview_h40_packed, preview_h40_packed_size), Z_OK);
        preview_state_load(picture.data());

        run(0, [] {
            go_to_slot(3);
            EXPECT_TRUE(shows_menu_text(screen().data(), 105, 46, "Save state"));
            EXPECT_TRUE(shows_menu_text(screen().data(), 105, 106, "SLOT 3 (free)"));
            press(CIRCLE);
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(std::filesystem::exists(dir + (gzip ? "/mds/idle.3.mds.gz" : "/mds/idle.3.mds")));

        // Now the game's screen is black: what the menu shows comes from
        // the file.
        std::fill(std::begin(Kesu.vram), std::end(Kesu.vram), 0);
        std::fill(std::begin(Kesu.cram), std::end(Kesu.cram), 0);
        const std::vector<u16> vram(std::begin(Kesu.vram), std::end(Kesu.vram));
        std::fill(std::begin(menu_bg), std::end(menu_bg), 0);
        run(1, [] {
            go_to_slot(3);
            EXPECT_TRUE(shows_menu_text(screen().data(), 105, 46, "Load state"));
            EXPECT_TRUE(shows_menu_text(screen().data(), 105, 106, "SLOT 3 (USED)"));
            EXPECT_GT(lit_pixels(), 50000) << "the savestate's picture, darkened";
            // CROSS leaves without loading; CIRCLE would put the saved picture into VRAM and
            // defeat the comparison below.
            press(CROSS);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(std::vector<u16>(std::begin(Kesu.vram), std::end(Kesu.vram)), vram) << "the game's own VRAM";
        for (u16 c : Kesu.cram) EXPECT_EQ(c, 0);
    }
}

TEST_F(SlotMenu, LoadingSkipsFreeSlotsAndAKeptFreeSlotFailsToLoad)
{
    // Here the files only have to exist for the cursor to stop at them; neither is ever loaded.
    for (int slot : {2, 5}) write_file(dir + "/mds/idle." + std::to_string(slot) + ".mds.gz", "not a savestate", 15);
    run(0, [] {
        // Saving: the cursor visits every slot and "back".
        go_to_slot(9);
        press(DOWN);
        EXPECT_EQ(slot_selection(), BACK);
        press(DOWN);
        EXPECT_EQ(slot_selection(), 0);
        go_to_slot(BACK);
        press(CROSS);
    });
    EXPECT_EQ(result, 1);
    run(1, [] {
        EXPECT_EQ(slot_selection(), BACK) << "the selection is kept";
        press(DOWN);
        EXPECT_EQ(slot_selection(), 2);
        press(DOWN);
        EXPECT_EQ(slot_selection(), 5);
        press(DOWN);
        EXPECT_EQ(slot_selection(), BACK);
        press(DOWN);
        press(UP);
        EXPECT_EQ(slot_selection(), BACK) << "UP from slot 2";
        press(CROSS);
    });
    // Saving lets the cursor rest on free slot 7, and CROSS leaves it free for the failing load
    // that follows.
    run(0, [] {
        go_to_slot(7);
        press(CROSS);
    });
    run(1, [] {
        EXPECT_EQ(slot_selection(), 7);
        press(CIRCLE);
    });
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(menu_error_msg, "Load failed");
}

}  // namespace
