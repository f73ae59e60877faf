// The file browser: the listing's filter and order, the screen's layout,
// walking through directories and choosing a file, and long paths.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "psp/menu.h"
#include "psp/psp.h"
#include "tests/psp/menu_fixture.h"

namespace {

constexpr u32 UP = PLAT_BTN_UP, DOWN = PLAT_BTN_DOWN, CIRCLE = PLAT_BTN_CIRCLE, CROSS = PLAT_BTN_CROSS;
constexpr u32 L = PLAT_BTN_L, R = PLAT_BTN_R;

// One byte is enough, as these tests look at names and never load the files.
void touch(const std::string &path) { write_file(path, "x", 1); }

std::vector<std::string> listed(const std::string &path)
{
    browser_entry **list = nullptr;
    const int count = scandir(path.c_str(), &list, scandir_filter, scandir_compare);
    std::vector<std::string> names;
    // Names are copied out before the list is freed. Entries with the 0x10 bit, which the tests
    // expect on directories, get a leading slash.
    for (int i = 0; i < count; i++) names.push_back(std::string(list[i]->attr & 0x10 ? "/" : "") + list[i]->name);
    scandir_free(list, count);
    return names;
}

using Browser = Menus;

TEST_F(Browser, ListsDirectoriesFirstSortedWithoutTheProgramsDataFiles)
{
    const std::string roms = dir + "/ROMS";
    std::filesystem::create_directories(roms + "/Zeta");
    std::filesystem::create_directories(roms + "/alpha");
    std::filesystem::create_directories(roms + "/old.mds");  // hidden like a file
    // GAME.MDS and page.HTML check that the filter ignores case. x.mds.gz must go while a.gz
    // stays, so .gz alone does not hide a file.
    for (const char *name : {"game.srm", "GAME.MDS", "x.mds.gz", "notes.txt", "track01.mp3", "profile.1.kbcfg",
                             "disc.cue", "page.HTML", "a.gz", "Sonic.bin", "beta.zip", "movie.gmv", "codes.pat",
                             "zz.smd"})
        touch(roms + "/" + name);
    // Case is ignored in the order too: by plain character codes "Zeta" would come before "alpha",
    // and "Sonic.bin" before "a.gz".
    EXPECT_EQ(listed(roms), (std::vector<std::string>{"/.", "/..", "/alpha", "/Zeta", "a.gz", "beta.zip",
                                                      "codes.pat", "movie.gmv", "Sonic.bin", "zz.smd"}));
    browser_entry **list = nullptr;
    EXPECT_EQ(scandir((dir + "/missing").c_str(), &list, scandir_filter, scandir_compare), 0)
        << "a directory that does not open lists nothing";
    // Freeing a null list with a count of 0 must work, since that is what a failed listing leaves.
    scandir_free(list, 0);
}

TEST_F(Browser, StartsOnTheLastGameAndColoursEntriesByKind)
{
    std::filesystem::create_directories(dir + "/ROMS/sub");
    for (const char *name : {"a.bin", "game.bin", "movie.gmv", "readme"}) touch(dir + "/ROMS/" + name);
    // The path names a file, so the browser should open its directory with the cursor on that
    // file.
    std::string path = "ms0:/ROMS/game.bin";
    const char *chosen = nullptr;
    // The browser blocks until a choice is made, so the second function checks the screen and
    // presses the buttons meanwhile.
    drive([&] { chosen = menu_file_browser(path); }, [] {
        wait_ms(200);
        const std::vector<u16> fb = screen();
        // The cursor's entry is on row 13; rows above it hold "..", "/sub"
        // and "a.bin", the path two rows above the first.
        EXPECT_TRUE(shows_small_text(fb.data(), 14, 130, "game.bin", 0xfdf7));
        // Rows are 10 pixels high, so row 13 is at y 130 and the entry before the cursor's is at
        // 120.
        EXPECT_TRUE(shows_small_text(fb.data(), 14, 120, "a.bin", 0xfdf7));
        EXPECT_TRUE(shows_small_text(fb.data(), 14, 110, "/", 0xd7ff));
        // A directory's slash is drawn at x 14 and its name 6 pixels further on, in the same
        // colour; ".." has no slash but starts at the same x as the names.
        EXPECT_TRUE(shows_small_text(fb.data(), 20, 110, "sub", 0xd7ff));
        EXPECT_TRUE(shows_small_text(fb.data(), 20, 100, "..", 0xd7ff));
        EXPECT_TRUE(shows_small_text(fb.data(), 14, 80, "ms0:/ROMS"));
        EXPECT_TRUE(shows_small_text(fb.data(), 14, 140, "movie.gmv", 0xaff5));
        EXPECT_TRUE(shows_small_text(fb.data(), 14, 150, "readme", 0xffff));
        EXPECT_TRUE(shows_menu_text(fb.data(), 5, 130, ">"));
        press(DOWN);
        press(CIRCLE);
    });
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "ms0:/ROMS/movie.gmv");
    // The path comes back as the directory alone, without the file name it was given.
    EXPECT_EQ(path, "ms0:/ROMS");
}

TEST_F(Browser, JumpsByTensAndTwentyFoursAndStopsAtTheEnds)
{
    std::filesystem::create_directories(dir + "/many");
    for (int i = 1; i <= 29; i++) {
        // Two digits keep the sorted order the same as the numeric one, so entry i is file i, with
        // ".." at 0.
        char name[16];
        std::snprintf(name, sizeof name, "f%02i.bin", i);
        touch(dir + "/many/" + name);
    }
    // 30 shown entries: "..", then f01 ... f29.
    struct jump_case {
        // R and L move by 24, RIGHT and LEFT by 10, and both stop at the ends: R twice goes 0, 24,
        // 29, and L then gives 5. In the fourth case RIGHT goes to 10, the first LEFT to 0, the
        // second stays there, and DOWN reaches 1. Only the single step UP wraps, from 0 to 29.
        std::vector<u32> presses;
        const char *chosen;
    } const cases[] = {
        {{R, CIRCLE}, "f24.bin"},                    // to the 25th
        {{R, R, CIRCLE}, "f29.bin"},                 // to the 30th
        {{R, R, L, CIRCLE}, "f05.bin"},              // back to the 6th
        {{PLAT_BTN_RIGHT, PLAT_BTN_LEFT, PLAT_BTN_LEFT, DOWN, CIRCLE}, "f01.bin"},
        {{UP, CIRCLE}, "f29.bin"},                   // from the first to the last
    };
    for (const jump_case &c : cases) {
        // Made anew for each case because the browser changes the string it is given.
        std::string path = dir + "/many";
        const char *chosen = nullptr;
        drive([&] { chosen = menu_file_browser(path); }, [&] {
            wait_ms(200);
            for (u32 b : c.presses) press(b);
        });
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(std::string(chosen), dir + "/many/" + c.chosen);
    }
}

TEST_F(Browser, WalksIntoDirectoriesAndUpToTheParentAndCrossLeavesAtAnyDepth)
{
    std::filesystem::create_directories(dir + "/GAMES/MD");
    touch(dir + "/GAMES/MD/deep.bin");
    std::string path = "ms0:/";
    const char *chosen = nullptr;
    drive([&] { chosen = menu_file_browser(path); }, [] {
        wait_ms(200);
        press(CIRCLE);  // ".." at the root lists the root again
        // The path is drawn two rows above the first entry, so finding it at y 110 also shows that
        // the cursor is on the first entry.
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 110, "ms0:/"));
        while (!shows_small_text(screen().data(), 20, 130, "GAMES", 0xd7ff)) press(DOWN);
        // The root holds other entries, such as the idle cartridge's file, so the loop above steps
        // down until GAMES is on the cursor's row instead of counting presses.
        press(CIRCLE);
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 110, "ms0:/GAMES"));
        // One step past ".." to MD, the only other entry.
        press(DOWN);
        press(CIRCLE);
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 110, "ms0:/GAMES/MD"));
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 140, "deep.bin", 0xfdf7));
        press(CIRCLE);  // ".."
        // Going up starts the parent's listing at its first entry again, not on the directory just
        // left.
        EXPECT_TRUE(shows_small_text(screen().data(), 14, 110, "ms0:/GAMES"));
        press(CROSS);
    });
    // Leaving with CROSS gives null, even after a walk through several directories.
    EXPECT_EQ(chosen, nullptr);
}

TEST_F(Browser, ALongWorkingDirectoryIsListedAndItsFilesChosenWhole)
{
    // A directory path of more than 1100 characters, with a name of 200.
    std::string deep = dir;
    // Each turn adds 61 characters, so the path grows long while every single name stays short
    // enough for common file systems.
    for (int i = 0; deep.size() < 1100; i++) deep += "/" + std::string(60, char('a' + i % 26));
    const std::string long_name = std::string(200, 'n') + ".bin";
    std::filesystem::create_directories(deep);
    touch(deep + "/" + long_name);
    std::string path = deep;
    const char *chosen = nullptr;
    drive([&] { chosen = menu_file_browser(path); }, [] {
        wait_ms(200);
        // The directory holds only ".." and the file, so one step down reaches it.
        press(DOWN);
        press(CIRCLE);
    });
    ASSERT_NE(chosen, nullptr);
    // The whole string is compared, so a path or name cut short anywhere fails here.
    EXPECT_EQ(std::string(chosen), deep + "/" + long_name);
    EXPECT_TRUE(std::filesystem::exists(chosen));
}

}  // namespace
