#pragma once
// Controls and read-outs for tests and tools: the pad script, the shown
// frame, sound statistics, simulated system events, screenshots.
//
// Pad script file: one step per line, '#' starts a comment.
//   <ms> <buttons> [<nub x> <nub y>]   from <ms> milliseconds on, these
//                                      buttons are held (and the nub is there)
//   <ms> shot <file.png>               saves a screenshot (plat_screenshot)
//   <ms> exit                          an exit request, as closing the window
//   <ms> frames <n>                    the script waits at <ms> until the
//                                      program has shown <n> frames since the
//                                      line before took effect (since the
//                                      start, for a first line)
// <buttons> is "-" for none, or names joined by '+': SELECT START UP RIGHT
// DOWN LEFT L R TRIANGLE CIRCLE CROSS SQUARE HOME HOLD NOTE, or a number
// (0x... for hex). Times count from the start of the script on the
// stand-in's clock, less the time spent waiting in "frames" lines, so the
// lines after a wait keep their distances to it; lines come in rising
// order, and one at the time of a wait comes after it. Shots and exits
// happen at the first call of this layer on the main thread at or after
// their time; a line takes effect at the first pad read or main-thread call
// of this layer at or after its time, and a frame is a framebuffer switch
// (plat_display_set_frame_buf). So "<t> DOWN", "<t+100> frames 1",
// "<t+100> -" holds DOWN at least 100 ms and until a frame has been shown
// since DOWN took effect: long enough for a menu, which draws only after it
// has read the pad, however busy the host is.

#include "core/types.h"

struct PlatPadStep {
    u32 time_ms;  // from the moment the script is set
    u32 buttons;
    u8 nub_x = 128, nub_y = 128;
};

// Replaces the pad script with these steps (times from now; copied).
void plat_headless_pad_script(const PlatPadStep *steps, int count);
// Replaces the pad script with a script file's steps, shots and exits
// (times from now): 0, or -1 after printing the line that is wrong.
int plat_headless_pad_script_file(const char *path);

// An exit request, as closing the window.
void plat_headless_request_exit(void);
// A power notification with these flags (PLAT_POWER_*, kernel.h).
void plat_headless_power_event(u32 flags);
// Moves the clock forward by us microseconds, as if the calling thread had
// worked that long (e.g. to make emulation artificially slow).
void plat_headless_advance_time(u32 us);
// The next `count` file opens fail with PLAT_IO_ERR_NOT_READY, as just
// after a resume.
void plat_headless_io_not_ready(int count);
// What the battery reports in headless mode (percent < 0: no battery).
void plat_headless_set_battery(int percent, int minutes, int online);

// The framebuffer shown now (NULL when none) and its pitch in pixels.
const u16 *plat_headless_shown_frame(int *pitch);
// Framebuffer switches (plat_display_set_frame_buf) and vertical blanks
// waited for since start-up.
u32 plat_headless_frames_shown(void);
u32 plat_headless_vblanks(void);

struct PlatAudioStats {
    bool open;
    int rate, channels, block_samples;
    u64 frames;   // sample frames taken by plat_audio_output_blocking since start-up
    u64 blocks;   // blocks taken
};
void plat_headless_audio_stats(PlatAudioStats *stats);
// Copies the last `values` 16-bit values taken (at most 1 << 20; fewer when
// fewer were taken); returns how many were copied.
int plat_headless_audio_last(s16 *out, int values);

// Writes a PNG of a 5-6-5 picture (pitch in pixels): 0 or -1.
int plat_save_png565(const char *path, const u16 *pixels, int width, int height, int pitch);
// Saves what the screen shows as PNG: in windowed mode the window's picture
// as drawn (scaled), in headless mode the shown framebuffer (480x272).
// 0 or -1.
int plat_screenshot(const char *path);
