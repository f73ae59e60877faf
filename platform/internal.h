#pragma once
// What the stand-in's parts share among themselves; not for the frontend.

#include <string>

#include "core/types.h"
#include "platform/startup.h"

namespace plat {

// The options in force and the memory stick directory (absolute, no
// trailing '/').
struct Settings {
    bool started = false;
    bool headless = false;
    bool virtual_clock = false;
    bool audio_instant = false;
    int scale = 0;
    u32 time_base = 0;
    std::string ms_root;
};
Settings &settings();

// kernel.cpp: the clock and the scheduler.
void kernel_reset(bool virtual_clock, u32 time_base);  // the caller becomes the main thread
void kernel_release_main(void);
u64 now_us(void);  // the system time in 64 bits (never wraps)
void sleep_until_us(u64 deadline);
bool on_main_thread(void);
void advance_time(u32 us);  // plat_headless_advance_time

// events.cpp: exit requests and power notifications.
void events_reset(void);
void request_exit(void);
void post_power_event(u32 flags);

// display.cpp: the shown framebuffer and the main thread's upkeep.
const u16 *shown_frame(int *pitch);
void display_reset(void);
// Called by the layer's calls on the main thread: handles window events,
// runs due script actions and redraws the window when due (or now, with
// force).
void service_main_thread(bool force_present);

// window.cpp: SDL itself, the window and the live input (windowed mode).
bool sdl_init(u32 subsystems);  // SDL_INIT_* bits
void sdl_shutdown(void);
bool window_open(int scale);
void window_close(void);
bool window_is_open(void);
void window_pump(void);  // window events; a close becomes an exit request
void window_present(const u16 *frame, int pitch);  // frame NULL: black
int window_screenshot(const char *path);
u32 window_buttons(u8 *nub_x, u8 *nub_y);  // live buttons and nub
void window_battery(int *percent, int *minutes, int *online);

// ctrl.cpp: the pad script.
void script_reset(void);
int script_load_file(const char *path);
void script_run_due(void);  // shots and exits whose time has come

// audio.cpp
void audio_reset(void);

// io.cpp
void io_reset(void);

// power.cpp
void power_reset(void);

}  // namespace plat
