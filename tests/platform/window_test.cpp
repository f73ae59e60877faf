// The real SDL window, run under a virtual X server by the CTest test
// "platform_window_under_xvfb": the screen scaled up by a whole factor with
// its aspect kept, read back as a screenshot, and a window close turned
// into an exit request. The screenshots stay in the build directory.

#include <SDL.h>

#include <atomic>
#include <cstdlib>

#include "tests/platform/fixture.h"

namespace {

std::atomic<int> g_exits{0};

void expect_rgb(const Picture &pic, int x, int y, int r, int g, int b)
{
    const unsigned char *p = pic.at(x, y);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{r, g, b})) << "at " << x << "," << y;
}

}  // namespace

TEST(Window, ShowsTheScreenScaledAndTurnsACloseIntoAnExitRequest)
{
    if (!std::getenv("MORVALUNE_WINDOW_TEST") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs in the test platform_window_under_xvfb, with its X server";
    PlatOptions o;
    o.scale = 2;
    ASSERT_EQ(plat_startup_with(o), 0);
    ASSERT_FALSE(plat_is_headless());
    ASSERT_EQ(plat_display_set_mode(0, 480, 272), 0);

    // Left half red, right half blue, a green band across, one white pixel
    // in the top-left corner.
    u16 *fb = reinterpret_cast<u16 *>(plat_vram() + 0x44000);
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 512; x++)
            fb[y * 512 + x] = y >= 100 && y < 110 ? 0x07e0 : x < 240 ? 0x001f : 0xf800;
    fb[0] = 0xffff;
    ASSERT_EQ(plat_display_set_frame_buf(fb, 512, PLAT_PSM_5650, PLAT_DISPLAY_SET_NEXTFRAME), 0);

    ASSERT_EQ(plat_screenshot("window_screenshot.png"), 0);
    Picture pic = read_png("window_screenshot.png");
    ASSERT_EQ(pic.width, 960);
    ASSERT_EQ(pic.height, 544);
    expect_rgb(pic, 0, 0, 255, 255, 255);
    expect_rgb(pic, 1, 1, 255, 255, 255);  // one pixel became 2x2
    expect_rgb(pic, 2, 2, 255, 0, 0);
    expect_rgb(pic, 479, 50, 255, 0, 0);
    expect_rgb(pic, 480, 50, 0, 0, 255);
    expect_rgb(pic, 700, 205, 0, 255, 0);
    expect_rgb(pic, 959, 543, 0, 0, 255);

    // A window of another shape keeps the largest whole factor that fits,
    // centred between black bars.
    SDL_Window *window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 1100, 600);
    PlatPadData pad;
    ASSERT_TRUE(wait_for([&] {
        plat_ctrl_peek(&pad);  // handles the window's events
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(SDL_GetRenderer(window), &w, &h);
        return w == 1100 && h == 600;
    }));
    EXPECT_EQ(pad.buttons, 0u);
    ASSERT_EQ(plat_screenshot("window_resized_screenshot.png"), 0);
    pic = read_png("window_resized_screenshot.png");
    ASSERT_EQ(pic.width, 1100);
    ASSERT_EQ(pic.height, 600);
    expect_rgb(pic, 69, 300, 0, 0, 0);     // bar
    expect_rgb(pic, 70, 28, 255, 255, 255);  // the picture's corner at (70, 28)
    expect_rgb(pic, 72, 30, 255, 0, 0);
    expect_rgb(pic, 1029, 571, 0, 0, 255);
    expect_rgb(pic, 1030, 571, 0, 0, 0);
    expect_rgb(pic, 500, 27, 0, 0, 0);

    // Closing the window is an exit request; the second close says so.
    plat_exit_callback_register([](int count, void *) { return g_exits = count; }, nullptr);
    int cb = plat_thread_create("update_thread", [](u32, void *) -> int { plat_sleep_thread_cb(); }, 17, 0);
    ASSERT_EQ(plat_thread_start(cb, 0, nullptr), 0);
    for (int close = 1; close <= 2; close++) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        EXPECT_TRUE(wait_for([&] {
            plat_ctrl_peek(&pad);
            return g_exits >= close;
        }));
        EXPECT_EQ(g_exits, close);
    }
    plat_shutdown();
}
