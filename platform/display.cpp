// Video memory, the shown framebuffer and the vertical blank; and the upkeep
// that the layer's calls on the main thread do (window events, redraws,
// script actions).

#include <time.h>

#include <atomic>
#include <cstring>

#include "platform/display.h"
#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/kernel.h"

namespace plat {
namespace {

alignas(64) u8 g_vram[PLAT_VRAM_SIZE];

struct Display {
    std::atomic<const u16 *> shown{nullptr};
    std::atomic<int> pitch{512};
    std::atomic<u32> frames_shown{0};
    std::atomic<u32> vblanks{0};
    // Upkeep of the window (main thread only).
    const u16 *presented = nullptr;
    u64 presented_at = 0;  // host microseconds
};

Display g_display;

u64 host_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000u + (u64)ts.tv_nsec / 1000u;
}

// Redraw the window at least this often: what the program draws into the
// shown framebuffer is on the screen at once, as on the real display.
constexpr u64 REFRESH_US = 16000;

}  // namespace

const u16 *shown_frame(int *pitch)
{
    if (pitch)
        *pitch = g_display.pitch.load();
    return g_display.shown.load();
}

void display_reset(void)
{
    std::memset(g_vram, 0, sizeof g_vram);
    g_display.shown.store(nullptr);
    g_display.pitch.store(512);
    g_display.frames_shown.store(0);
    g_display.vblanks.store(0);
    g_display.presented = nullptr;
    g_display.presented_at = 0;
}

void service_main_thread(bool force_present)
{
    if (!on_main_thread())
        return;
    script_run_due();
    if (!window_is_open())
        return;
    window_pump();
    int pitch;
    const u16 *frame = shown_frame(&pitch);
    u64 now = host_us();
    if (force_present || frame != g_display.presented || now - g_display.presented_at >= REFRESH_US) {
        window_present(frame, pitch);
        g_display.presented = frame;
        g_display.presented_at = now;
    }
}

}  // namespace plat

using namespace plat;

u8 *plat_vram(void)
{
    return g_vram;
}

int plat_display_set_mode(int mode, int width, int height)
{
    if (mode != 0 || width != PLAT_SCREEN_WIDTH || height != PLAT_SCREEN_HEIGHT)
        return PLAT_ERR_ILLEGAL_ARG;
    if (!settings().headless && !window_is_open() && !window_open(settings().scale))
        return PLAT_ERR_NO_MEMORY;
    return 0;
}

int plat_display_set_frame_buf(void *top, int pitch, int format, int sync)
{
    if (sync != PLAT_DISPLAY_SET_IMMEDIATE && sync != PLAT_DISPLAY_SET_NEXTFRAME)
        return PLAT_ERR_ILLEGAL_ARG;
    if (top) {
        uintptr_t start = (uintptr_t)g_vram;
        uintptr_t at = (uintptr_t)top;
        if (format != PLAT_PSM_5650 || pitch < PLAT_SCREEN_WIDTH || pitch > 1024 || (at & 1) ||
            at < start ||
            at - start + ((u64)(PLAT_SCREEN_HEIGHT - 1) * pitch + PLAT_SCREEN_WIDTH) * 2 > PLAT_VRAM_SIZE)
            return PLAT_ERR_ILLEGAL_ARG;
    }
    g_display.pitch.store(pitch);
    g_display.shown.store(static_cast<const u16 *>(top));
    g_display.frames_shown.fetch_add(1);
    service_main_thread(true);
    return 0;
}

int plat_display_wait_vblank_start(void)
{
    service_main_thread(false);
    // Ticks count from the clock's value at start-up.
    u64 base = settings().time_base;
    u64 elapsed = now_us() - base;
    u64 tick = elapsed * PLAT_VBLANK_DEN / PLAT_VBLANK_NUM_US + 1;
    u64 deadline = base + (tick * PLAT_VBLANK_NUM_US + PLAT_VBLANK_DEN - 1) / PLAT_VBLANK_DEN;
    sleep_until_us(deadline);
    g_display.vblanks.fetch_add(1);
    service_main_thread(false);
    return 0;
}

const u16 *plat_headless_shown_frame(int *pitch)
{
    return shown_frame(pitch);
}

u32 plat_headless_frames_shown(void)
{
    return g_display.frames_shown.load();
}

u32 plat_headless_vblanks(void)
{
    return g_display.vblanks.load();
}
