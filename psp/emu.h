#pragma once
// The program's run: the engine-state loop, start-up and shutdown of the
// frontend, and the emulation loop with its frame timing, frameskip,
// notices and status row.

#include "common/port.h"
#include "core/types.h"

// Product name and version, shown in the log's first line and the menus.
constexpr const char *MORVALUNE_NAME = "Morvalune";
constexpr const char *MORVALUNE_VERSION = "0.1";

// The whole program run; returns 0 only if the system's exit returns.
int engine_main(void);
void emu_Init(void);
void emu_Deinit(void);
void emu_HandleResume(void);

// Runs the loaded game while engine_state is KGS_Running.
void emu_Loop(void);
// One frame emulated, nothing drawn.
void emu_SkipFrame(void);
// Soft reset of the game from the menu.
void emu_ResetGame(void);

// Frame timing in 1/256 microsecond.
constexpr s64 FRAME_TIME_60HZ = 4266667;
constexpr s64 FRAME_TIME_50HZ = 5120000;

// When set, the next iteration of emu_Loop restarts its timing window.
extern int reset_timing;

// The notice on the status row (notice_msg, notice_timestamp and notice:
// common/port.h), shown for 2 seconds from notice_time (system time; 0 = no
// notice).
constexpr u32 NOTICE_DURATION_US = 2000000;
extern u32 notice_time;
extern int notice_sum;

extern int mp3_started;

// Sleeps until system time t when it lies 512 us to about 100 ms ahead.
void wait_until(u32 t);
// Text on the status row (rows 264-271) at column x of the back (or the
// shown) framebuffer, after clearing its width or the whole row.
void osd_text(int x, const char *text, int on_shown, int full_width);
// Notice, frame rate and CD LEDs over the finished picture, then the flip.
void osd_and_flip(const char *fps_text, const char *notice, int late);
