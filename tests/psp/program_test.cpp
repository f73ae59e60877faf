// The whole program on the headless stand-in, started as main starts it:
// a game from the shared test data runs for several seconds with the pad
// driven by a script. Checked afterwards: the shown picture is the game's,
// scaled as the picture geometry says; the status row shows the notice and
// the frame rate; the pad reached the game; sound blocks reached the audio
// output at the sound rate.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/config.h"
#include "core/kesu.h"
#include "psp/emu.h"
#include "psp/psp.h"
#include "psp/video.h"
#include "tests/platform/fixture.h"
#include "tests/psp/fixture.h"
#include "tests/support/testdata.h"

extern char **environ;

namespace {

// What the child leaves behind at its exit.
struct dump_header {
    s32 mode16;
    s32 picture_offset;
    PlatSpriteVertex sprite[2];
    u32 audio_rate, audio_channels;
    u32 points;
};

std::string g_dump_path;

// Runs after the stand-in's thread records are gone: it reads, but calls
// nothing of the stand-in that blocks or names a thread.
void dump_at_exit(void)
{
    FILE *f = std::fopen(g_dump_path.c_str(), "wb");
    if (!f) return;
    PlatAudioStats stats;
    plat_headless_audio_stats(&stats);
    const std::vector<audio_point> points = audio_sampler_points();
    dump_header h{mode16, picture_offset, {picture_sprite[0], picture_sprite[1]}, (u32)stats.rate,
                  (u32)stats.channels, (u32)points.size()};
    std::fwrite(&h, sizeof h, 1, f);
    int pitch;
    std::fwrite(plat_headless_shown_frame(&pitch), 2, FB_PITCH * PLAT_SCREEN_HEIGHT, f);
    std::fwrite(plat_vram() + VRAM_PIC8, 1, PIC_ROWS * PIC_PITCH, f);
    std::fwrite(pic16_row(0), 2, PIC_ROWS * PIC_PITCH, f);
    std::fwrite(clut, 2, 256, f);
    std::fwrite(points.data(), sizeof(audio_point), points.size(), f);
    std::fclose(f);
}

[[noreturn]] void run_program(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = plat_startup((int)args.size(), argv.data());
    if (argc < 0) std::exit(3);
    if (argc > 1) psp_boot_rom = argv[1];
    audio_sampler_start();
    std::atexit(dump_at_exit);
    engine_main();
    std::exit(4);
}

struct shown_dump {
    dump_header h;
    std::vector<u16> shown, pic16, clut;
    std::vector<u8> pic8;
    std::vector<audio_point> points;
    bool read(const std::string &path)
    {
        const std::string bytes = read_file(path);
        const char *p = bytes.data();
        auto take = [&](void *dst, size_t n) {
            if ((size_t)(p - bytes.data()) + n > bytes.size()) return false;
            std::memcpy(dst, p, n);
            p += n;
            return true;
        };
        if (!take(&h, sizeof h)) return false;
        shown.resize(FB_PITCH * PLAT_SCREEN_HEIGHT);
        pic8.resize(PIC_ROWS * PIC_PITCH);
        pic16.resize(PIC_ROWS * PIC_PITCH);
        clut.resize(256);
        points.resize(h.points);
        return take(shown.data(), shown.size() * 2) && take(pic8.data(), pic8.size()) &&
               take(pic16.data(), pic16.size() * 2) && take(clut.data(), 512) &&
               take(points.data(), points.size() * sizeof(audio_point));
    }
    // The colour of texel (u, v) as the frame showed it.
    u16 texel(int u, int v) const
    {
        return h.mode16 ? pic16[v * PIC_PITCH + u] : clut[pic8[v * PIC_PITCH + 16 + u]];
    }
};

// Whether the screenshot's status row shows text at x, white on black.
::testing::AssertionResult shot_shows(const Picture &pic, int x, const char *text)
{
    std::vector<u16> fb(FB_PITCH * PLAT_SCREEN_HEIGHT);
    for (int y = STATUS_ROW; y < PLAT_SCREEN_HEIGHT; y++)
        for (int i = 0; i < PLAT_SCREEN_WIDTH; i++) {
            const unsigned char *p = pic.at(i, y);
            fb[y * FB_PITCH + i] = p[0] > 200 && p[1] > 200 && p[2] > 200 ? 0xffff : p[0] + p[1] + p[2] ? 1 : 0;
        }
    return status_row_shows(fb.data(), x, text);
}

TEST(Program, RunsAGameWithPictureSoundAndThePadByScript)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = fresh_ms("program");
    g_dump_path = dir + "/dump.bin";
    emu_SetDefaultConfig();
    current_config.bilinear = 0;  // nearest texels, so the picture can be compared exactly
    current_config.emu_opt |= EOPT_SHOW_FPS;
    write_file(dir + "/" + CONFIG_FILE_NAME, &current_config, sizeof current_config);
    const std::string script =
        "1500 shot notice.png\n"
        "2500 shot idle.png\n"
        "3000 RIGHT+CROSS\n"
        "4000 shot pressed.png\n"
        "4500 -\n"
        "6000 exit\n";
    write_file(dir + "/script.txt", script.data(), script.size());
    const std::string rom = testdata_path("roms/sgdk-joy-test.bin");

    EXPECT_EXIT(run_program({"morvalune", "--headless", "--ms=" + dir, "--pad-script=" + dir + "/script.txt", rom}),
                ::testing::ExitedWithCode(0), "");

    shown_dump d;
    ASSERT_TRUE(d.read(g_dump_path));

    // Picture present: the game's screen is not one colour.
    const Picture idle = read_png(dir + "/idle.png"), pressed = read_png(dir + "/pressed.png");
    ASSERT_EQ(idle.width, 480);
    ASSERT_EQ(pressed.width, 480);
    int differing = 0, not_background = 0;
    for (int y = 0; y < STATUS_ROW; y++)
        for (int x = 0; x < 480; x++) {
            differing += std::memcmp(idle.at(x, y), pressed.at(x, y), 3) != 0;
            not_background += std::memcmp(idle.at(x, y), idle.at(240, 250), 3) != 0;
        }
    EXPECT_GT(not_background, 1000);
    EXPECT_GT(differing, 0) << "the pressed buttons show in the game's picture";

    // Scaled as the geometry says: the defaults in 40-cell mode.
    const PlatSpriteVertex &a = d.h.sprite[0], &b = d.h.sprite[1];
    EXPECT_EQ((std::vector<int>{a.u, a.v, a.x, a.y, b.u, b.v, b.x, b.y}),
              (std::vector<int>{1, 8, 1, 0, 318, 232, 479, 272}));
    EXPECT_EQ(d.h.picture_offset, 0);
    int checked = 0, matching = 0;
    for (int y = 0; y < STATUS_ROW; y++)
        for (int x = a.x; x < b.x; x++) {
            const int u = a.u + int((x - a.x + 0.5) * (b.u - a.u) / (b.x - a.x));
            const int v = a.v + int((y - a.y + 0.5) * (b.v - a.v) / (b.y - a.y));
            checked++;
            matching += d.shown[y * FB_PITCH + x] == d.texel(u, v);
        }
    EXPECT_GT(matching, checked * 99 / 100) << matching << " of " << checked << " pixels";

    // Status row: the region notice for two seconds, the frame rate after
    // the first second.
    const Picture notice = read_png(dir + "/notice.png");
    ASSERT_EQ(notice.width, 480);
    EXPECT_TRUE(shot_shows(notice, 4, "NTSC SYSTEM / 60 FPS"));
    EXPECT_TRUE(shot_shows(notice, 432, "60/60"));
    EXPECT_FALSE(shot_shows(idle, 4, "NTSC SYSTEM / 60 FPS"));
    EXPECT_TRUE(shot_shows(idle, 432, "60/60"));

    // Sound: 22050 Hz stereo blocks at the sound rate.
    EXPECT_EQ(d.h.audio_rate, 22050u);
    EXPECT_EQ(d.h.audio_channels, 2u);
    EXPECT_NEAR(audio_rate(d.points, 1000000), 22050, 220.5);
}

TEST(Program, TerminateSignalQuitsThroughTheEngine)
{
    const std::string dir = fresh_ms("sigterm");
    write_file(dir + "/log.txt", "", 0);
    const std::vector<u8> image = idle_cartridge();
    const std::string rom = dir + "/idle.bin";
    write_file(rom, image.data(), image.size());
    std::vector<std::string> args = {MORVALUNE_EXE, "--headless", "--ms=" + dir, rom};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, MORVALUNE_EXE, nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_TRUE(wait_for([&] { return read_file(dir + "/log.txt").find("entered emu_Loop()") != std::string::npos; }));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(read_file(dir + "/log.txt").find("psp_finish..\n"), std::string::npos);
    const std::string config = read_file(dir + "/" + CONFIG_FILE_NAME);
    ASSERT_EQ(config.size(), sizeof(emu_config));
    EXPECT_STREQ(reinterpret_cast<const emu_config *>(config.data())->last_rom_file, rom.c_str());
}

}  // namespace
