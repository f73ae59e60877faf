// The root menu and its small screens, the ROM-load screen and the CD tray
// dialog, driven through the pad and read back from the shown screen.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/config.h"
#include "common/loader.h"
#include "common/menu.h"
#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/patch.h"
#include "psp/menu.h"
#include "psp/psp.h"
#include "tests/psp/menu_fixture.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/testdata.h"

namespace {

constexpr u32 UP = PLAT_BTN_UP, DOWN = PLAT_BTN_DOWN, CIRCLE = PLAT_BTN_CIRCLE, CROSS = PLAT_BTN_CROSS;
constexpr u32 SELECT = PLAT_BTN_SELECT, L = PLAT_BTN_L, R = PLAT_BTN_R;

// The root menu's lines start at y 86, the selector at x 140.
int root_selection(const std::vector<u16> &fb) { return selector_line(fb, 140, 86, 10); }

// Moves the root menu's selection to `line` (of `lines` shown).
void root_select(int line, int lines)
{
    // The menu keeps its selection from one run to the next, so the start is unknown; the loop
    // counts on DOWN wrapping from the last line to the first. A count larger than the lines shown
    // does no harm, since the loop ends as soon as the line is reached.
    for (int i = 0; i < lines && root_selection(screen()) != line; i++) press(DOWN);
}

using RootMenu = Menus;

TEST_F(RootMenu, WithoutAGameOnlyTheGameFreeLinesShowAndSelectDoesNothing)
{
    drive(menu_loop_root, [] {
        wait_ms(200);
        const std::vector<u16> fb = screen();
        EXPECT_TRUE(shows_menu_text(fb.data(), 156, 48, "Morvalune v0.1"));
        const char *lines[] = {"Load new ROM/ISO", "Change options", "Configure controls", "Credits", "Exit"};
        for (int i = 0; i < 5; i++) EXPECT_TRUE(shows_menu_text(fb.data(), 156, 86 + 10 * i, lines[i]));
        EXPECT_FALSE(shows_menu_text(fb.data(), 156, 136, "Exit"));
        // With a game both buttons resume it; without one the menu has to stay open and the state
        // unchanged.
        press(SELECT);
        press(CROSS);
        EXPECT_EQ(engine_state, KGS_Menu);
        root_select(4, 5);
        press(CIRCLE);
    });
    EXPECT_EQ(engine_state, KGS_Quit);
}

TEST_F(RootMenu, WithAGameCrossOrSelectResumesAndTheMessageIsCleared)
{
    with_game();
    for (u32 button : {CROSS, SELECT}) {
        std::snprintf(menu_error_msg, sizeof menu_error_msg, "%s", "an old message");
        engine_state = KGS_Menu;
        drive(menu_loop_root, [&] {
            wait_ms(200);
            const std::vector<u16> fb = screen();
            EXPECT_TRUE(shows_menu_text(fb.data(), 156, 86, "Resume game"));
            EXPECT_TRUE(shows_menu_text(fb.data(), 156, 116, "Reset game"));
            EXPECT_TRUE(shows_menu_text(fb.data(), 10, 252, "an old message"));
            // Moves off the first line, so that the button itself resumes the game and not a
            // choice of "Resume game".
            press(DOWN);
            press(button);
        });
        EXPECT_EQ(engine_state, KGS_Running);
        EXPECT_EQ(menu_error_msg[0], 0);
    }
}

TEST_F(RootMenu, AKeptSelectionBeyondTheLinesMovesToTheLastOne)
{
    with_game();
    drive(menu_loop_root, [] {
        wait_ms(200);
        root_select(8, 9);  // "Exit", the last of nine lines with a game
        press(CROSS);
    });
    rom_data = nullptr;
    engine_state = KGS_Menu;
    drive(menu_loop_root, [] {
        wait_ms(200);
        EXPECT_EQ(root_selection(screen()), 4) << "on \"Exit\", the last of five lines";
        press(CIRCLE);
    });
    EXPECT_EQ(engine_state, KGS_Quit);
}

TEST_F(RootMenu, LAndRShowTheMachineStateUntilCrossOrCircle)
{
    drive(menu_loop_root, [] {
        wait_ms(200);
        press(L | R);
        const std::vector<u16> fb = screen();
        char first[56];
        std::snprintf(first, sizeof first, "%.*s", (int)std::strcspn(KesuDebugDump(), "\n"), KesuDebugDump());
        first[55] = 0;
        EXPECT_TRUE(shows_small_text(fb.data(), 1, 0, first)) << first;
        // CROSS closes just the state screen: the root menu is drawn again and still takes the
        // choice of "Exit".
        press(CROSS);
        EXPECT_TRUE(shows_menu_text(screen().data(), 156, 48, "Morvalune v0.1"));
        root_select(4, 5);
        press(CIRCLE);
    });
}

TEST_F(RootMenu, CreditsNameTheProgramAndItsLibraries)
{
    drive(menu_loop_root, [] {
        wait_ms(200);
        root_select(3, 5);
        press(CIRCLE);
        wait_ms(600);
        const std::vector<u16> fb = screen();
        EXPECT_TRUE(shows_menu_text(fb.data(), 95, 36, "Morvalune v0.1"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 95, 80, "Credits:"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 95, 140, " zlib, by Jean-loup Gailly"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 95, 180, " libmpg123, the MPEG audio decoder"));
        press(CIRCLE);
        root_select(4, 5);
        press(CIRCLE);
    });
}

TEST_F(RootMenu, ControlsDoneWritesTheConfigurationOnlyWithoutAGame)
{
    const std::string config = dir + "/" + CONFIG_FILE_NAME;
    auto controls_done = [] {
        wait_ms(200);
        // The line is found by its text because its number differs with and without a game. While
        // no selector is found, root_selection() gives -1 and the text is looked for at y 76,
        // above the list, so DOWN is pressed again.
        while (!shows_menu_text(screen().data(), 156, 86 + 10 * root_selection(screen()), "Configure controls"))
            press(DOWN);
        press(CIRCLE);
        EXPECT_TRUE(shows_menu_text(screen().data(), 145, 106, "Done"));
        EXPECT_EQ(selector_line(screen(), 129, 76, 4), 3) << "the screen opens on \"Done\"";
        press(CIRCLE);
        // With a game this resumes it and ends the loop; without one it does nothing, so the
        // second scenario goes on to "Exit".
        press(CROSS);
    };
    with_game();
    drive(menu_loop_root, controls_done);
    EXPECT_FALSE(std::filesystem::exists(config));

    rom_data = nullptr;
    engine_state = KGS_Menu;
    drive(menu_loop_root, [&] {
        controls_done();
        root_select(4, 5);
        press(CIRCLE);
    });
    EXPECT_TRUE(std::filesystem::exists(config));
}

TEST_F(RootMenu, PatchesScreenMovesByTensAndAlwaysAppliesOnLeaving)
{
    with_game();
    std::string codes;
    for (int i = 0; i < 40; i++) {
        char line[64];
        // Item i writes 0x100 + i to the word at 0xff0000 + 2 * i: item 5 becomes "FF000A:0105
        // patch number 5".
        std::snprintf(line, sizeof line, "%06X:%04X patch number %i\n", 0xff0000 + 2 * i, 0x100 + i, i);
        codes += line;
    }
    write_file(dir + "/codes.pat", codes.data(), codes.size());
    ASSERT_EQ(KesuPatchesLoad((dir + "/codes.pat").c_str()), 0);
    ASSERT_EQ(KesuPatchCount, 40);
    KesuPatchesPrepare();

    drive(menu_loop_root, [] {
        wait_ms(200);
        root_select(8, 10);  // "Patches / GameGenie"
        press(CIRCLE);
        // The cursor's item is always on row 13.
        EXPECT_TRUE(shows_small_text(screen().data(), 38, 130, "patch number 0"));
        press(CIRCLE);  // item 0 on
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 130, "ON ", 0xfff6));
        // R moves ten items on: 0, 10, 20, 30, 40. The items end at 39, so 40 is the "done" entry
        // after them.
        for (int i = 0; i < 4; i++) press(R);
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 130, "done"));
        press(PLAT_BTN_RIGHT);
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 130, "done")) << "RIGHT on \"done\" stays";
        press(DOWN);
        press(UP);
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 130, "done")) << "UP from item 0 wraps to \"done\"";
        // CROSS applies the patches as it leaves, without CIRCLE on "done".
        press(CROSS);
        EXPECT_TRUE(shows_menu_text(screen().data(), 10, 252, "Patches applied"));
        press(CROSS);
    });
    EXPECT_EQ(KesuPatches[0].active, 1);
    u16 word;
    // Kesu.ram begins at 0xff0000, so its first word is item 0's target.
    std::memcpy(&word, Kesu.ram, 2);
    EXPECT_EQ(word, 0x100) << "item 0 writes 0x100 at 0xff0000";
    // The patch list is global to the core, so it is freed before the next test.
    KesuPatchesFree();
}

TEST_F(RootMenu, LoadingScreenDrawsItsBarAndText)
{
    // No drive() is needed, as these functions draw and return. 50 percent of 480 pixels is 240,
    // so pixels 0 to 239 are lit and 240 is dark, in rows 20 to 27; rows 19 and 28 check the edges
    // above and below.
    menu_romload_prepare("ms0:/ROMS/game.bin");
    rom_load_progress(50);
    const u16 *fb = back_fb;
    EXPECT_EQ(fb, psp_active_fb()) << "drawn where it is seen at once";
    EXPECT_TRUE(shows_small_text(fb, 1, 1, "Loading"));
    EXPECT_TRUE(shows_small_text(fb, 1, 10, "/game.bin"));
    for (int y : {19, 20, 27, 28}) {
        const bool in_bar = y >= 20 && y <= 27;
        EXPECT_EQ(fb[y * FB_PITCH + 0], in_bar ? 0xffff : 0) << y;
        EXPECT_EQ(fb[y * FB_PITCH + 239], in_bar ? 0xffff : 0) << y;
        EXPECT_EQ(fb[y * FB_PITCH + 240], 0) << y;
    }
    // 250 percent would be 1200 pixels, past the end of the row, so the bar has to stop at 480.
    rom_load_progress(250);
    EXPECT_EQ(fb[20 * FB_PITCH + 479], 0xffff);
    EXPECT_EQ(fb[20 * FB_PITCH + 480], 0) << "never wider than the screen";
    // Preparing sets the core's progress hook and ending clears it, so that later loads do not
    // call back into this screen.
    EXPECT_NE(KesuCartLoadProgress, nullptr);
    menu_romload_end();
    EXPECT_EQ(KesuCartLoadProgress, nullptr);
    EXPECT_EQ(KesuCdLoadProgress, nullptr);
    EXPECT_TRUE(shows_small_text(fb, 1, 30, "Starting emulation..."));

    // A CD image: the CD line and its name, then the bar at y 50.
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", "disc.iso");
    // The BIOS is named as the file being loaded while rom_file_name holds the disc, whose name
    // goes on the CD line. 100 percent lights the row up to pixel 479; the bar covers rows 50 to
    // 57, so row 58 is dark.
    menu_romload_prepare("us_scd1_9210.bin");
    cd_load_progress(100);
    EXPECT_TRUE(shows_small_text(back_fb, 1, 30, "Processing CD image / MP3s"));
    EXPECT_TRUE(shows_small_text(back_fb, 1, 40, "disc.iso"));
    EXPECT_EQ(back_fb[50 * FB_PITCH + 479], 0xffff);
    EXPECT_EQ(back_fb[58 * FB_PITCH], 0);
    menu_romload_end();
}

// ---------------------------------------------------------------------------
// "Reset game" on a Sega CD game (the test BIOS, loaded on its own) with the
// RAM cartridge, whose backup data come from the game's battery file.

class ResetSegaCd : public Menus {
protected:
    // The reload puts the loader's image into rom_data and sets globals that would otherwise reach
    // the next test. Menus::TearDown() clears rom_data, so the pointer has to be taken before it
    // runs.
    void TearDown() override
    {
        u8 *const image = rom_data;  // the loader's, which Menus leaves alone
        Menus::TearDown();
        std::free(image);
        KesuHwFlags = 0;
        rom_file_name[0] = 0;
    }
};

TEST_F(ResetSegaCd, TheRamCartridgeKeepsItsDataAndTheFileWrittenAfterwardsHoldsThem)
{
    const std::string bios = read_file(test_bios_path());
    ASSERT_EQ(bios.size(), 0x20000u) << "the test BIOS was not built";
    write_file(dir + "/us_scd1_9210.bin", bios.data(), bios.size());
    std::vector<u8> file(MCD_RAMCART_SIZE);  // backup RAM, then the cartridge
    // Two patterns, so that data taken from the wrong part show up: the backup RAM begins 1, 4, 7,
    // while the cartridge goes up in steps of 5.
    for (size_t i = 0; i < file.size(); i++) file[i] = u8(i < MCD_BRAM_SIZE ? i * 3 + 1 : i * 5 + 2);
    write_file(dir + "/brm/us_scd1_9210.brm", file.data(), file.size());
    // Set before loading, so that the save memory is made large enough for the cartridge; the size
    // check below depends on it.
    current_config.kesu_opt |= KOPT_MCD_RAMCART;
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", "us_scd1_9210.bin");
    ASSERT_EQ(emu_ReloadRom(), 1) << menu_error_msg;
    ASSERT_TRUE(KesuHwFlags & KHW_MCD);
    ASSERT_NE(KesuSram.data, nullptr);
    ASSERT_EQ(KesuSram.size, MCD_RAMCART_SIZE);
    ASSERT_TRUE(std::equal(file.begin() + MCD_BRAM_SIZE, file.end(), KesuSram.data + MCD_BRAM_SIZE));
    run_frames(20);
    // Taken after the 20 frames, so that whatever they wrote to the cartridge counts as its
    // contents before the reset.
    const std::vector<u8> cart(KesuSram.data + MCD_BRAM_SIZE, KesuSram.data + MCD_RAMCART_SIZE);

    engine_state = KGS_Menu;
    drive(menu_loop_root, [] {
        for (int i = 0; i < 200 && !shows_menu_text(screen().data(), 156, 116, "Reset game"); i++) wait_ms(50);
        root_select(3, 10);  // "Reset game"
        press(CIRCLE);
    });
    ASSERT_EQ(engine_state, KGS_Running);
    EXPECT_TRUE(std::equal(cart.begin(), cart.end(), KesuSram.data + MCD_BRAM_SIZE));

    // The game writes its backup RAM; leaving it writes the battery file.
    s68k_write8(0xfe0001, 0x77);
    run_frames(1);
    const std::string written = read_file(dir + "/brm/us_scd1_9210.brm");
    ASSERT_EQ(written.size(), MCD_RAMCART_SIZE);
    // Address 0xfe0001 is the first byte of backup RAM, so it is byte 0 of the file, where the
    // pattern had 1. The cartridge part has to be written along with it, unchanged.
    EXPECT_EQ(u8(written[0]), 0x77);
    EXPECT_TRUE(std::equal(cart.begin(), cart.end(), reinterpret_cast<const u8 *>(written.data()) + MCD_BRAM_SIZE));
}

// ---------------------------------------------------------------------------
// The CD tray dialog, as the core's hook calls it inside a running frame.

class CdTray : public Menus {
protected:
    void SetUp() override
    {
        Menus::SetUp();
        with_game();
        engine_state = KGS_Running;
    }
};

TEST_F(CdTray, InsertNothingRestartsTheRunWithTheDriveEmpty)
{
    int result = -1;
    drive([&] { result = cd_tray_close(); }, [] {
        wait_ms(200);
        const std::vector<u16> fb = screen();
        EXPECT_TRUE(shows_menu_text(fb.data(), 70, 20, "The unit is about to"));
        EXPECT_TRUE(shows_menu_text(fb.data(), 54, 90, ">"));
        press(DOWN);
        EXPECT_TRUE(shows_menu_text(screen().data(), 54, 100, ">"));
        press(CIRCLE);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(engine_state, KGS_RestartRun);
}

TEST_F(CdTray, ARefusedImageKeepsTheOldDiscNameAfterItsBackupRamWasSaved)
{
    // The old disc's backup RAM is in the save memory, changed.
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", "ms0:/old disc.iso");
    // The browser opens on last_rom_file, so that file is created for the cursor to stand on.
    std::snprintf(current_config.last_rom_file, sizeof current_config.last_rom_file, "%s", "ms0:/old disc.iso");
    write_file(dir + "/old disc.iso", "x", 1);
    // 15 bytes are less than one 2048-byte sector, so the image is refused.
    write_file(dir + "/not a disc.bin", "no sectors here", 15);
    u8 backup[64];
    for (int i = 0; i < 64; i++) backup[i] = u8(i + 1);
    // The buffer on the stack stands in for the save memory during the dialog; pointer and size
    // are put back before it goes out of scope.
    u8 *saved_data = KesuSram.data;
    const u32 saved_size = KesuSram.size;
    KesuSram.data = backup;
    KesuSram.size = sizeof backup;
    // Marks the memory as unsaved. The dialog has to write it while the old disc's name is still
    // set, and the 0 checked below shows that it did.
    KesuSram.changed = 1;

    int result = -1;
    drive([&] { result = cd_tray_close(); }, [] {
        wait_ms(200);
        press(CIRCLE);  // "Load new CD image": the browser, on the last disc
        press(UP);      // "not a disc.bin", before "old disc.iso"
        press(CIRCLE);
        EXPECT_TRUE(shows_menu_text(screen().data(), 5, 226, "Load failed, invalid CD image?"));
        press(DOWN);
        EXPECT_FALSE(shows_menu_text(screen().data(), 5, 226, "Load failed, invalid CD image?"))
            << "input without CIRCLE clears the message";
        // DOWN has moved to the second line, so this inserts nothing and the dialog returns 0.
        press(CIRCLE);
    });
    KesuSram.data = saved_data;
    KesuSram.size = saved_size;
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(rom_file_name, "ms0:/old disc.iso");
    EXPECT_EQ(KesuSram.changed, 0);
    const std::string written = read_file(dir + "/srm/old disc.srm");
    ASSERT_EQ(written.size(), sizeof backup) << "saved under the old disc's name";
    EXPECT_EQ(std::memcmp(written.data(), backup, sizeof backup), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/srm/not a disc.srm"));
}


TEST_F(CdTray, ANewDiscGoesIntoTheDriveAndBackupRamStays)
{
    const disc_images &discs = test_discs();
    if (discs.dir.empty()) GTEST_SKIP() << "disc tools missing";
    std::filesystem::copy_file(discs.iso, dir + "/new disc.iso", std::filesystem::copy_options::overwrite_existing);
    write_file(dir + "/old disc.iso", "x", 1);
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", "ms0:/old disc.iso");
    std::snprintf(current_config.last_rom_file, sizeof current_config.last_rom_file, "%s", "ms0:/old disc.iso");
    // A Sega CD record whose backup RAM holds the game's saves.
    auto record = std::make_unique<mcd_state>();
    std::memset(record.get(), 0, sizeof(mcd_state));
    for (u32 i = 0; i < MCD_BRAM_SIZE; i++) record->bram[i] = u8(i * 7 + 1);
    const std::vector<u8> bram(record->bram, record->bram + MCD_BRAM_SIZE);
    u8 *const game = Kesu.rom;
    const u32 flags = KesuHwFlags;
    // The CD state is reached through Kesu.rom while KHW_MCD is set, so the record takes the
    // game's place until the dialog has ended.
    Kesu.rom = reinterpret_cast<u8 *>(record.get());
    KesuHwFlags |= KHW_MCD;

    int result = -1;
    drive([&] { result = cd_tray_close(); }, [] {
        wait_ms(200);
        press(CIRCLE);  // "Load new CD image": the browser, on the last disc
        press(UP);      // "new disc.iso"
        press(CIRCLE);
    });
    // Read before KesuCdUnload() takes the disc out again. The unload in turn comes before
    // Kesu.rom is put back, while the record is still in place.
    const int present = cdd_disc_present;
    const s32 sectors = record->toc[0].length;
    KesuCdUnload();
    Kesu.rom = game;
    KesuHwFlags = flags;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(engine_state, KGS_RestartRun);
    EXPECT_STREQ(rom_file_name, "ms0:/new disc.iso");
    EXPECT_EQ(present, 1);
    // An ISO image holds 2048 bytes a sector: one of 2048000 bytes has to give a track of 1000.
    EXPECT_EQ(sectors, s32(discs.iso_bytes.size() / 2048));
    EXPECT_EQ(std::vector<u8>(record->bram, record->bram + MCD_BRAM_SIZE), bram);
}

}  // namespace
