// Platform services: start-up and shutdown of the system side, framebuffers
// and display, pad, CPU clock, status line, power and exit callbacks, and
// the wait for file I/O after a resume.

#include "psp/psp.h"

#include <cstdio>

#include "core/frontend.h"
#include "platform/platform.h"

// Wraps display, pad, clock, battery and power calls for the rest of the frontend. psp_init must
// run first: it starts the thread that receives system callbacks, then sets up the two
// framebuffers, the graphics unit and the pad. Drawing goes into back_fb, and psp_video_flip shows
// that buffer and picks the next one to draw into. The power and exit callbacks run on their own
// thread and only store into engine_state, suspended_state and resume_pending, which are atomic
// for that reason; after a resume, psp_wait_io_resume clears the pending flag.
std::atomic<int> engine_state{KGS_Menu};
std::atomic<int> suspended_state{KGS_Menu};
std::atomic<int> resume_pending{0};
const char *psp_boot_rom;

int fb_index;
u16 *back_fb;

extern std::atomic<int> main_thread_id;  // psp/log.cpp

u16 *psp_fb(int index)
{
    // Any non-zero index gives the second buffer, which starts right behind the first: 512 pixels
    // * 272 rows * 2 bytes = 0x44000.
    return reinterpret_cast<u16 *>(plat_vram() + (index ? VRAM_FB1 : VRAM_FB0));
}

// "update_thread": serves the exit and power callbacks for ever.
static int callback_thread(u32, void *)
{
    log_printf("callback_thread started with id %08x, priority %i\n", plat_thread_self(), plat_thread_priority());
    plat_exit_callback_register(exit_callback, nullptr);
    plat_power_callback_register(0, power_callback, nullptr);
    // The callbacks are delivered to the thread that registered them, and only while it sleeps in
    // a callback-aware wait like this one.
    plat_sleep_thread_cb();
}

void psp_init(void)
{
    // The working directory is the memory stick directory the stand-in
    // started in; every relative file name resolves there.
    char cwd[1024];
    if (plat_io_getcwd(cwd, sizeof cwd) == 0) plat_io_chdir(cwd);

    // Set before the first log line, because the log queues lines that come from other threads.
    main_thread_id = plat_thread_self();
    log_printf("running on %08x kernel\n", plat_kernel_version());
    log_printf("entered psp_init, threadId %08x, priority %i\n", main_thread_id.load(), plat_thread_priority());

    int id = plat_thread_create("update_thread", callback_thread, 17, 4000);
    if (id >= 0) plat_thread_start(id, 0, nullptr);

    plat_display_set_mode(0, PLAT_SCREEN_WIDTH, PLAT_SCREEN_HEIGHT);
    plat_display_set_frame_buf(psp_fb(1), FB_PITCH, PLAT_PSM_5650, PLAT_DISPLAY_SET_NEXTFRAME);
    fb_index = 1;
    back_fb = psp_fb(0);

    plat_gu_init();
    plat_gu_start();
    plat_gu_draw_buffer(PLAT_PSM_5650, psp_fb(0), FB_PITCH);
    plat_gu_disp_buffer(PLAT_SCREEN_WIDTH, PLAT_SCREEN_HEIGHT, psp_fb(1), FB_PITCH);
    plat_gu_clear(PLAT_GU_CLEAR_COLOR | PLAT_GU_CLEAR_DEPTH);
    plat_gu_depth_buffer(plat_vram() + VRAM_DEPTH, FB_PITCH);
    // Puts the screen's centre at 2048, the middle of the 4096-wide drawing space, matching the
    // viewport below.
    plat_gu_offset(2048 - 240, 2048 - 136);
    plat_gu_viewport(2048, 2048, PLAT_SCREEN_WIDTH, PLAT_SCREEN_HEIGHT);
    plat_gu_depth_range(50000, 10000);
    plat_gu_scissor(0, 0, PLAT_SCREEN_WIDTH, PLAT_SCREEN_HEIGHT);
    plat_gu_enable(PLAT_GU_SCISSOR_TEST);
    plat_gu_depth_mask(0xffff);
    plat_gu_disable(PLAT_GU_DEPTH_TEST);
    plat_gu_front_face(PLAT_GU_CW);
    plat_gu_enable(PLAT_GU_TEXTURE_2D);
    plat_gu_tex_func(PLAT_GU_TFX_REPLACE, PLAT_GU_TCC_RGB);
    plat_gu_ambient_color(0xffffffff);
    plat_gu_color(0xffffffff);
    plat_gu_finish();
    // Waits until the command list has run, so the picture is switched on only after the setup has
    // taken effect.
    plat_gu_sync();
    plat_display_wait_vblank_start();
    plat_gu_display(1);

    plat_ctrl_set_sampling_cycle(0);
    // Without analog mode the nub readings used by psp_pad_read would not follow the stick.
    plat_ctrl_set_sampling_mode(PLAT_CTRL_MODE_ANALOG);
}

void psp_finish(void)
{
    log_printf("psp_finish..\n");
    plat_gu_term();
    plat_exit_game();
}

void psp_msleep(int ms)
{
    plat_delay_us((u32)ms * 1000);
}

void psp_wait_vsync(void)
{
    plat_display_wait_vblank_start();
}

u16 *psp_active_fb(void)
{
    return psp_fb(fb_index);
}

void psp_video_flip(int wait_vsync)
{
    if (wait_vsync) plat_display_wait_vblank_start();
    // After the wait the switch can be immediate without tearing; without it the switch is left to
    // the next frame and the caller goes on at once. From the state psp_init leaves, buffer 0 is
    // shown, fb_index becomes 0 and back_fb becomes buffer 1.
    plat_display_set_frame_buf(back_fb, FB_PITCH, PLAT_PSM_5650,
                               wait_vsync ? PLAT_DISPLAY_SET_IMMEDIATE : PLAT_DISPLAY_SET_NEXTFRAME);
    fb_index ^= 1;
    back_fb = psp_fb(fb_index ^ 1);
}

void psp_fb_reset(void)
{
    plat_display_set_frame_buf(psp_fb(0), FB_PITCH, PLAT_PSM_5650, PLAT_DISPLAY_SET_NEXTFRAME);
    back_fb = psp_fb(0);
    fb_index = 0;
}

u32 psp_pad_read(int blocking)
{
    PlatPadData pad;
    if (blocking) plat_ctrl_read(&pad);
    else plat_ctrl_peek(&pad);
    // Clears the top four bits, which the nub's pseudo-buttons occupy.
    u32 buttons = pad.buttons & 0x0fffffff;
    // 48 to 208 is the dead zone, 80 either side of 128: 47 counts as left, 48 does not. Both axes
    // are tested, so a diagonal sets two bits.
    if (pad.nub_x < 48) buttons |= PSP_NUB_LEFT;
    if (pad.nub_x > 208) buttons |= PSP_NUB_RIGHT;
    if (pad.nub_y < 48) buttons |= PSP_NUB_UP;
    if (pad.nub_y > 208) buttons |= PSP_NUB_DOWN;
    return buttons;
}

int psp_set_cpu_clock(int mhz)
{
    // The bus runs at half the CPU clock, rounded down: 333 gives 166.
    int ret = plat_power_set_clock(mhz, mhz, mhz / 2);
    if (ret != 0) log_printf("failed to set clock: %i\n", ret);
    return ret;
}

int psp_get_cpu_clock(void)
{
    return plat_power_get_cpu_clock();
}

const char *psp_status_line(void)
{
    // Static, so the returned text lasts only until the next call overwrites it.
    static char text[64];
    PlatDateTime now;
    int percent = plat_power_battery_percent();
    int minutes = plat_power_battery_minutes();
    if (plat_rtc_local_time(&now) < 0 || percent < 0 || minutes < 0) return nullptr;
    int n = std::snprintf(text, sizeof text, "%02i:%02i  bat: %3i%%", now.hour, now.minute, percent);
    // The time left is added only on battery power: 125 minutes reads " (2:05)".
    if (!plat_power_is_online() && n > 0 && n < (int)sizeof text)
        std::snprintf(text + n, sizeof text - n, " (%i:%02i)", minutes / 60, minutes % 60);
    return text;
}

void psp_wait_io_resume(void)
{
    int tries = 0, fd;
    do {
        fd = plat_io_open("dummy.txt", PLAT_O_WRONLY | PLAT_O_APPEND, 0);
        // Only "not ready" is worth another try; any other result, even a missing file, shows that
        // the storage answers again.
        if (fd != PLAT_IO_ERR_NOT_READY) break;
        // 0x8000 is 32,768 microseconds, so 30 tries give up after about one second.
        plat_delay_us(0x8000);
    } while (++tries < 30);
    if (fd >= 0) plat_io_close(fd);
    plat_display_wait_vblank_start();
    resume_pending = 0;
    if (tries >= 30) log_printf("io resume failed\n");
    else log_printf("io resumed after %i tries\n", tries);
}

int power_callback(int, u32 flags, void *)
{
    log_printf("power_callback: flags: 0x%08X\n", flags);
    if (flags & (PLAT_POWER_SWITCH | PLAT_POWER_SUSPENDING | PLAT_POWER_STANDBY)) {
        // A suspend may be announced more than once; saving again would store KGS_Suspending
        // itself, and the resume would then never get back to the earlier state.
        if (engine_state != KGS_Suspending) {
            suspended_state = engine_state.load();
            engine_state = KGS_Suspending;
        }
    } else if (flags & PLAT_POWER_RESUME_COMPLETE) {
        // Raised before the state is restored, so a thread that sees the old state return also
        // sees that file I/O must be waited for.
        resume_pending = 1;
        engine_state = suspended_state.load();
    }
    return 0;
}

// The first exit request (closing the window, SIGINT, SIGTERM) quits as
// the menu's "Exit" does, so that battery RAM and the last ROM path are
// written; a second one, while that is still going on, leaves at once.
int exit_callback(int count, void *)
{
    if (count >= 2) plat_exit_game();
    engine_state = KGS_Quit;
    return 0;
}
