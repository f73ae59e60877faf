// The pad: scripted input, sampled at the vertical blank; the script file's
// steps, shots and exits.

#include <filesystem>
#include <fstream>

#include "tests/platform/fixture.h"

using Ctrl = Headless;

namespace {

// Writes a pad script into dir/name and loads it: the loader's result.
int load_script(const std::string &dir, const std::string &text, const char *name = "pad.txt")
{
    std::ofstream(dir + "/" + name) << text;
    return plat_headless_pad_script_file((dir + "/" + name).c_str());
}

}  // namespace

TEST_F(Ctrl, VerticalBlankTicksAt5994Hz)
{
    // 600 blanks from the start last 600 * 1001 / 60 ms = 10.01 s.
    u32 t0 = plat_time_us();
    for (int i = 0; i < 600; i++)
        plat_display_wait_vblank_start();
    EXPECT_EQ(plat_time_us() - t0, 10010000u);
    EXPECT_EQ(plat_headless_vblanks(), 600u);
    // A wait from the middle of a frame ends at the next tick.
    plat_delay_us(5000);
    plat_display_wait_vblank_start();
    EXPECT_EQ(plat_time_us() - t0, 10026684u);  // tick 601, rounded up to the microsecond
}

TEST_F(Ctrl, ScriptedStepsHoldUntilTheNextOne)
{
    plat_ctrl_set_sampling_cycle(0);
    plat_ctrl_set_sampling_mode(PLAT_CTRL_MODE_ANALOG);
    PlatPadStep steps[] = {
        {100, PLAT_BTN_START},
        {200, PLAT_BTN_CROSS | PLAT_BTN_UP, 10, 250},
        {300, 0},
    };
    plat_headless_pad_script(steps, 3);
    PlatPadData pad;
    // Blocking reads, one per vertical blank (16.7 ms): collect what each
    // sees up to 350 ms.
    std::vector<std::pair<u32, u32>> changes;  // (ms, buttons)
    u32 t0 = plat_time_us(), last = ~0u;
    while (plat_time_us() - t0 < 350000) {
        ASSERT_EQ(plat_ctrl_read(&pad), 1);
        if (pad.buttons != last)
            changes.push_back({(plat_time_us() - t0) / 1000, pad.buttons});
        last = pad.buttons;
        if (pad.buttons & PLAT_BTN_CROSS) {
            EXPECT_EQ(pad.nub_x, 10);
            EXPECT_EQ(pad.nub_y, 250);
        } else {
            EXPECT_EQ(pad.nub_x, 128);
            EXPECT_EQ(pad.nub_y, 128);
        }
    }
    // Each change shows at the first vertical blank at or after its time
    // (blanks 6, 12 and 18 fall at 100.1, 200.2 and 300.3 ms).
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0], (std::pair<u32, u32>{16, 0}));
    EXPECT_EQ(changes[1], (std::pair<u32, u32>{100, PLAT_BTN_START}));
    EXPECT_EQ(changes[2], (std::pair<u32, u32>{200, PLAT_BTN_CROSS | PLAT_BTN_UP}));
    EXPECT_EQ(changes[3], (std::pair<u32, u32>{300, 0u}));

    // Peeking does not wait; in digital mode the nub stays centred.
    plat_headless_pad_script(steps + 1, 1);
    plat_ctrl_set_sampling_mode(PLAT_CTRL_MODE_DIGITAL);
    plat_delay_us(200000);
    u32 before = plat_time_us();
    ASSERT_EQ(plat_ctrl_peek(&pad), 1);
    EXPECT_EQ(plat_time_us(), before);
    EXPECT_EQ(pad.timestamp, before);
    EXPECT_EQ(pad.buttons, PLAT_BTN_CROSS | PLAT_BTN_UP);
    EXPECT_EQ(pad.nub_x, 128);
}

TEST_F(Ctrl, ScriptFileDrivesButtonsShotsAndExit)
{
    std::string dir = fresh_dir("script");
    std::string shot = dir + "/frame.png";
    static int exits = 0;
    exits = 0;
    plat_exit_callback_register([](int, void *) { return ++exits; }, nullptr);
    int cb = plat_thread_create("update_thread", [](u32, void *) -> int { plat_sleep_thread_cb(); }, 17, 0);
    plat_thread_start(cb, 0, nullptr);

    ASSERT_EQ(load_script(dir, "# start in the menu\n"
                               "0     -\n"
                               "50    start+cross        # two buttons\n"
                               "100   0x4010  0 255\n"
                               "150   shot " + shot + "\n"
                               "200   exit\n"),
              0);
    plat_ctrl_set_sampling_mode(PLAT_CTRL_MODE_ANALOG);
    PlatPadData pad;
    plat_delay_us(60000);
    plat_ctrl_peek(&pad);
    EXPECT_EQ(pad.buttons, PLAT_BTN_START | PLAT_BTN_CROSS);
    plat_delay_us(50000);
    plat_ctrl_peek(&pad);
    EXPECT_EQ(pad.buttons, PLAT_BTN_CROSS | PLAT_BTN_UP);
    EXPECT_EQ(pad.nub_x, 0);
    EXPECT_EQ(pad.nub_y, 255);
    EXPECT_FALSE(std::filesystem::exists(shot));
    plat_delay_us(50000);  // the shot is due at 150 ms and taken on the way
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(read_png(shot).width, 480);
    EXPECT_EQ(exits, 0);
    for (int i = 0; i < 100 && exits == 0; i++)
        plat_delay_us(10000);
    EXPECT_EQ(exits, 1);

    // Wrong lines are refused whole.
    for (const char *bad : {"10 JUMP\n", "10 cross 300 0\n", "20 up\n10 down\n", "x up\n", "5 shot\n", "5 frames\n",
                            "5 frames x\n", "5 frames 2 3\n"}) {
        EXPECT_EQ(load_script(dir, bad, "bad.txt"), -1) << bad;
    }
    EXPECT_EQ(plat_headless_pad_script_file((dir + "/missing.txt").c_str()), -1);
}

// A "frames" line holds the script until that many frames were shown since
// the line before took effect, however long that takes; the lines after it
// keep their distances to it.
TEST_F(Ctrl, FramesLineWaitsForFramesShownSinceTheLineBefore)
{
    std::string dir = fresh_dir("frames");
    std::string shot = dir + "/after.png";
    ASSERT_EQ(load_script(dir, "0    cross\n"
                               "50   frames 3\n"
                               "50   -\n"
                               "80   shot " + shot + "\n"
                               "100  start\n"),
              0);
    u16 *fb = reinterpret_cast<u16 *>(plat_vram());
    auto show_frame = [&] { ASSERT_EQ(plat_display_set_frame_buf(fb, 512, PLAT_PSM_5650, PLAT_DISPLAY_SET_NEXTFRAME), 0); };
    PlatPadData pad;
    plat_delay_us(10000);
    show_frame();  // counts: it comes after the cross took effect
    plat_delay_us(990000);
    plat_ctrl_peek(&pad);
    EXPECT_EQ(pad.buttons, PLAT_BTN_CROSS) << "a second on, still waiting at 50 ms";
    EXPECT_FALSE(std::filesystem::exists(shot));
    show_frame();
    plat_ctrl_peek(&pad);
    EXPECT_EQ(pad.buttons, PLAT_BTN_CROSS);
    show_frame();  // the third: the script goes on from 50 ms
    plat_ctrl_peek(&pad);
    EXPECT_EQ(pad.buttons, 0u);
    plat_delay_us(30000);
    EXPECT_TRUE(std::filesystem::exists(shot)) << "80 ms on the script's clock";
    plat_delay_us(19000);
    plat_ctrl_peek(&pad);
    EXPECT_EQ(pad.buttons, 0u);
    plat_delay_us(1000);
    plat_ctrl_peek(&pad);
    EXPECT_EQ(pad.buttons, PLAT_BTN_START);
}
