// The whole program driven through its menus by a pad script, headless and
// in the real SDL window: it starts in the root menu, the file browser
// lists a directory of games, a game chosen there runs, SELECT leads back
// to the menu, a savestate saved from the menu shows in the slot menu with
// its picture, and an option saved from the options menu is still set
// after a restart. The screenshots stay in the build directory.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config.h"
#include "psp/psp.h"
#include "tests/common/screen_text.h"
#include "tests/platform/fixture.h"
#include "tests/psp/fixture.h"
#include "tests/support/testdata.h"

extern char **environ;

namespace {

// A pad script written step by step: presses `hold` ms long, `every` ms
// apart (short of the 300 ms after which a held button repeats). With
// `until_shown`, a press also lasts until a frame has been shown since it
// began: a menu draws only once it has read the pad.
struct pad_script {
    u32 hold = 100, every = 400;
    bool until_shown = false;
    std::string text;
    u32 t = 800;
    void press(const char *buttons, int times = 1)
    {
        for (int i = 0; i < times; i++) {
            text += std::to_string(t) + " " + buttons + "\n";
            if (until_shown) text += std::to_string(t + hold) + " frames 1\n";
            text += std::to_string(t + hold) + " -\n";
            t += every;
        }
    }
    // Waits until n frames have been shown since the line before.
    void frames(int n) { text += std::to_string(t) + " frames " + std::to_string(n) + "\n"; }
    void shot(const std::string &path)
    {
        text += std::to_string(t) + " shot " + path + "\n";
        t += 100;
    }
    void wait(u32 ms) { t += ms; }
    void exit() { text += std::to_string(t) + " exit\n"; }
};

// Runs the program with these arguments and waits for its end: its exit
// status, or -1.
int run_program(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, MORVALUNE_EXE, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A screenshot as 5-6-5 pixels in a 512-pixel pitch, as the framebuffer
// held them (the PNG's channels repeat their top bits).
std::vector<u16> shot_565(const std::string &path)
{
    const Picture pic = read_png(path);
    if (pic.width != 480 || pic.height != 272) return {};
    std::vector<u16> fb(512 * 272);
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 480; x++) {
            const unsigned char *p = pic.at(x, y);
            fb[y * 512 + x] = u16((p[0] >> 3) | (p[1] >> 2) << 5 | (p[2] >> 3) << 11);
        }
    return fb;
}

int lit(const std::vector<u16> &fb)
{
    int n = 0;
    for (u16 p : fb) n += p != 0;
    return n;
}

emu_config read_config(const std::string &path)
{
    emu_config c{};
    const std::string bytes = read_file(path);
    if (bytes.size() == sizeof c) std::memcpy(&c, bytes.data(), sizeof c);
    return c;
}

TEST(MenuProgram, StartsInTheMenuLoadsAGameFromTheBrowserAndKeepsSavedOptions)
{
    const std::string dir = fresh_ms("menu-program");
    write_file(dir + "/log.txt", "", 0);
    std::filesystem::create_directories(dir + "/ROMS/Demos");
    std::filesystem::copy_file(testdata_path("roms/sgdk-hello-world.bin"), dir + "/ROMS/hello.bin");
    std::filesystem::copy_file(testdata_path("roms/sgdk-joy-test.bin"), dir + "/ROMS/Zeta pad test.bin");
    for (const char *hidden : {"hello.srm", "notes.txt", "hello.mds.gz"}) write_file(dir + "/ROMS/" + hidden, "x", 1);
    write_file(dir + "/ROMS/a movie.gmv", "x", 1);

    pad_script s;
    s.shot(dir + "/root.png");
    s.press("CIRCLE");  // "Load new ROM/ISO": the browser in the working directory
    s.press("DOWN", 4);  // "..", brm, cfg, mds, ROMS
    s.press("CIRCLE");
    s.shot(dir + "/browser.png");
    s.press("DOWN", 3);  // "..", Demos, "a movie.gmv", hello.bin
    s.press("CIRCLE");
    s.wait(2000);
    s.shot(dir + "/game.png");
    s.press("SELECT");
    s.shot(dir + "/menu_with_game.png");
    s.press("DOWN");  // "Save State"
    s.press("CIRCLE");
    s.press("DOWN");  // from "back" to slot 0
    s.press("CIRCLE");  // saved: the game runs again
    s.wait(1000);
    s.press("SELECT");
    s.press("DOWN");  // "Load State"
    s.press("CIRCLE");
    s.shot(dir + "/slots.png");
    s.press("CROSS");
    s.press("DOWN", 3);  // "Change options"
    s.press("CIRCLE");
    s.press("DOWN", 3);  // "Show FPS"
    s.press("CIRCLE");
    s.press("DOWN", 14);  // "Save cfg as default"
    s.press("CIRCLE");
    s.shot(dir + "/saved.png");
    s.exit();
    write_file(dir + "/script1.txt", s.text.data(), s.text.size());
    ASSERT_EQ(run_program({MORVALUNE_EXE, "--headless", "--ms=" + dir, "--pad-script=" + dir + "/script1.txt"}), 0);

    // Start-up: the root menu without a game.
    const std::vector<u16> root = shot_565(dir + "/root.png");
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(shows_menu_text(root.data(), 156, 48, "Morvalune v0.1"));
    EXPECT_TRUE(shows_menu_text(root.data(), 156, 86, "Load new ROM/ISO"));
    EXPECT_TRUE(shows_menu_text(root.data(), 156, 126, "Exit"));

    // The browser in ROMS: directories first, sorted, data files hidden,
    // the cursor's row 13 on "..".
    const std::vector<u16> browser = shot_565(dir + "/browser.png");
    ASSERT_FALSE(browser.empty());
    EXPECT_TRUE(shows_small_text(browser.data(), 20, 130, "..", 0xd7ff));
    EXPECT_TRUE(shows_small_text(browser.data(), 20, 140, "Demos", 0xd7ff));
    EXPECT_TRUE(shows_small_text(browser.data(), 14, 150, "a movie.gmv", 0xaff5));
    EXPECT_TRUE(shows_small_text(browser.data(), 14, 160, "hello.bin", 0xfdf7));
    EXPECT_TRUE(shows_small_text(browser.data(), 14, 170, "Zeta pad test.bin", 0xfdf7));
    for (int y = 180; y < 272; y++)
        for (int x = 0; x < 480; x++) ASSERT_EQ(browser[y * 512 + x], 0) << "nothing more listed, at " << x << "," << y;

    // The game ran: its picture, then the menu with the game's lines over
    // the darkened picture.
    const std::vector<u16> game = shot_565(dir + "/game.png");
    ASSERT_FALSE(game.empty());
    EXPECT_GT(lit(game), 500);
    const std::vector<u16> with_game = shot_565(dir + "/menu_with_game.png");
    EXPECT_TRUE(shows_menu_text(with_game.data(), 156, 86, "Resume game"));
    EXPECT_TRUE(shows_menu_text(with_game.data(), 156, 96, "Save State"));

    // The savestate in slot 0, with its picture behind the slot list.
    EXPECT_TRUE(std::filesystem::exists(dir + "/mds/hello.mds.gz"));
    const std::vector<u16> slots = shot_565(dir + "/slots.png");
    ASSERT_FALSE(slots.empty());
    EXPECT_TRUE(shows_menu_text(slots.data(), 105, 46, "Load state"));
    EXPECT_TRUE(shows_menu_text(slots.data(), 105, 76, "SLOT 0 (USED)"));
    EXPECT_TRUE(shows_menu_text(slots.data(), 105, 86, "SLOT 1 (free)"));
    int preview = 0;  // the game's darkened text, right of the menu's lines
    for (int y = 0; y < 272; y++)
        for (int x = 220; x < 480; x++) preview += slots[y * 512 + x] != 0;
    EXPECT_GT(preview, 50);

    const std::vector<u16> saved = shot_565(dir + "/saved.png");
    EXPECT_TRUE(shows_menu_text(saved.data(), 10, 252, "config saved"));
    const emu_config first = read_config(dir + "/" + CONFIG_FILE_NAME);
    EXPECT_TRUE(first.emu_opt & EOPT_SHOW_FPS);
    EXPECT_EQ(std::string(first.last_rom_file), dir + "/ROMS/hello.bin");

    // A restart: the saved option is in the file and in the options menu.
    pad_script r;
    r.press("DOWN");  // "Change options"
    r.press("CIRCLE");
    r.shot(dir + "/options.png");
    r.exit();
    write_file(dir + "/script2.txt", r.text.data(), r.text.size());
    ASSERT_EQ(run_program({MORVALUNE_EXE, "--headless", "--ms=" + dir, "--pad-script=" + dir + "/script2.txt"}), 0);
    const std::vector<u16> options = shot_565(dir + "/options.png");
    ASSERT_FALSE(options.empty());
    EXPECT_TRUE(shows_menu_text(options.data(), 105, 70, "Show FPS"));
    EXPECT_TRUE(shows_menu_text(options.data(), 105 + 216, 70, "ON"));
    EXPECT_TRUE(read_config(dir + "/" + CONFIG_FILE_NAME).emu_opt & EOPT_SHOW_FPS);
}

// In the real window on a virtual X server (the CTest test
// "frontend_menus_under_xvfb"): the root menu, the options menu and the
// slot menu with a preview, as screenshots of the window.
TEST(MenuWindow, RootOptionsAndSlotMenusInTheWindow)
{
    if (!std::getenv("MORVALUNE_WINDOW_TEST") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs in the test frontend_menus_under_xvfb, with its X server";
    const std::string dir = fresh_ms("menu-window");
    const std::string here = std::filesystem::current_path().string();
    const std::string shots[3] = {here + "/frontend_menu_root.png", here + "/frontend_menu_options.png",
                                  here + "/frontend_menu_slots.png"};
    for (const std::string &shot : shots) std::filesystem::remove(shot);
    // Every frame of the game is drawn (no frameskip), so that the one
    // that reads SELECT is shown too.
    emu_SetDefaultConfig();
    current_config.frameskip = 0;
    write_file(dir + "/" + CONFIG_FILE_NAME, &current_config, sizeof current_config);

    // The host's clock: every press lasts until the program has drawn a
    // frame with it, however busy the machine is.
    pad_script s;
    s.hold = 200;
    s.every = 600;
    s.until_shown = true;
    s.frames(120);  // the game named on the command line runs
    // SELECT is read in a frame of the game, whose loop then leaves; the
    // root menu's first frames are its background, its lines, and its lines
    // again once SELECT is up: then it waits for the pad.
    s.press("SELECT");
    s.frames(3);
    s.shot(shots[0]);
    s.press("DOWN", 5);  // "Change options"
    s.press("CIRCLE");
    s.shot(shots[1]);
    s.press("CROSS");
    s.press("UP", 4);  // "Save State"
    s.press("CIRCLE");
    s.press("DOWN");  // slot 0
    s.press("CIRCLE");
    s.wait(500);
    s.press("SELECT");
    s.frames(3);
    s.press("DOWN");  // "Load State"
    s.press("CIRCLE");
    s.shot(shots[2]);
    s.press("CROSS");
    s.exit();
    write_file(dir + "/script.txt", s.text.data(), s.text.size());
    ASSERT_EQ(run_program({MORVALUNE_EXE, "--ms=" + dir, "--scale=1", "--pad-script=" + dir + "/script.txt",
                           testdata_path("roms/sgdk-hilight-shadow.bin")}),
              0);

    const std::vector<u16> root = shot_565(shots[0]), options = shot_565(shots[1]), slots = shot_565(shots[2]);
    ASSERT_FALSE(root.empty());
    ASSERT_FALSE(options.empty());
    ASSERT_FALSE(slots.empty());
    EXPECT_TRUE(shows_menu_text(root.data(), 156, 48, "Morvalune v0.1"));
    EXPECT_TRUE(shows_menu_text(root.data(), 156, 86, "Resume game"));
    EXPECT_TRUE(shows_menu_text(options.data(), 105, 40, "Renderer:                  accurate"));
    EXPECT_TRUE(shows_menu_text(options.data(), 105, 210, "Save cfg as default"));
    EXPECT_TRUE(shows_menu_text(slots.data(), 105, 76, "SLOT 0 (USED)"));
    int preview = 0;
    for (int y = 0; y < 272; y++)
        for (int x = 220; x < 480; x++) preview += slots[y * 512 + x] != 0;
    EXPECT_GT(preview, 50) << "the savestate's picture behind the slots";
}

}  // namespace
