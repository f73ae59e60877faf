// The program in the real SDL window, run by the CTest test
// "frontend_window_under_xvfb" on a virtual X server: a game named on the
// command line is shown scaled up in the window, and closing the window
// (the script's exit) quits through the engine's normal road. The
// screenshot stays in the build directory.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "common/config.h"
#include "tests/platform/fixture.h"
#include "tests/psp/fixture.h"
#include "tests/support/testdata.h"

extern char **environ;

TEST(Window, ShowsAGameStartedFromTheCommandLine)
{
    if (!std::getenv("MORVALUNE_WINDOW_TEST") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs in the test frontend_window_under_xvfb, with its X server";
    const std::string dir = fresh_ms("window");
    write_file(dir + "/log.txt", "", 0);
    const std::string shot = (std::filesystem::current_path() / "frontend_window.png").string();
    std::filesystem::remove(shot);
    // The shot once the game has drawn four seconds of frames: the region
    // notice of its first two seconds is gone.
    const std::string script = "0 frames 240\n0 shot " + shot + "\n500 exit\n";
    write_file(dir + "/script.txt", script.data(), script.size());
    const std::string rom = testdata_path("roms/sgdk-hello-world.bin");

    std::vector<std::string> args = {MORVALUNE_EXE, "--ms=" + dir, "--scale=2", "--pad-script=" + dir + "/script.txt",
                                     rom};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, MORVALUNE_EXE, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The 480x272 screen at twice its size; "Hello world !" in white in the
    // middle of a black picture.
    const Picture pic = read_png(shot);
    ASSERT_EQ(pic.width, 960);
    ASSERT_EQ(pic.height, 544);
    int white = 0, other = 0;
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++) {
            const unsigned char *p = pic.at(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                white++;
                EXPECT_TRUE(x > 250 && x < 650 && y > 200 && y < 290) << "white at " << x << "," << y;
            } else if (p[0] + p[1] + p[2] > 60) {
                other++;
            }
        }
    EXPECT_GT(white, 500);

    // The close went the way of the menu's exit: the last ROM path is kept.
    const std::string config = read_file(dir + "/" + CONFIG_FILE_NAME);
    ASSERT_EQ(config.size(), sizeof(emu_config));
    EXPECT_STREQ(reinterpret_cast<const emu_config *>(config.data())->last_rom_file, rom.c_str());
    EXPECT_NE(read_file(dir + "/log.txt").find("psp_finish..\n"), std::string::npos);
}
