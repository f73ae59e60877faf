#pragma once
// Start-up of the stand-in, the part of the system that runs before the
// program's own main: its options, the memory stick directory and the mode.
//
// Modes:
// - windowed (default): an SDL window shows the 480x272 screen scaled up by
//   an integer factor, sound goes to the host's device, input comes from the
//   keyboard and game controllers; the clock is the host's.
// - headless: nothing opens a window or a sound device. Frames stay in video
//   memory (headless.h reads them), sound blocks are consumed at the real
//   rate or at once, input comes from the pad script. The clock is the
//   host's or virtual: a virtual clock stands still while any thread of the
//   program runs and jumps to the next deadline when every one of them waits
//   in a call of this layer (delay, vertical blank, semaphore, blocking pad
//   read or sound output), so timed runs take no real time. The threads
//   counted are the one that called plat_startup and those made by
//   plat_thread_create.
//
// Options, on the command line (removed from argv) or in the environment:
//   --headless                 MORVALUNE_HEADLESS=1
//   --ms=DIR                   MORVALUNE_MS=DIR         memory stick directory
//   --scale=N                  MORVALUNE_SCALE=N        window scale (0: fit the desktop)
//   --clock=virtual|real       MORVALUNE_CLOCK=...      headless clock (default virtual)
//   --audio=realtime|instant   MORVALUNE_AUDIO=...      headless sound consumption
//   --pad-script=FILE          MORVALUNE_PAD_SCRIPT=FILE   (headless.h)
//   --time-base=N              MORVALUNE_TIME_BASE=N    system time at start (e.g. 0xfff00000)
// Command-line options win over the environment.

#include "core/types.h"

struct PlatOptions {
    bool headless = false;
    bool virtual_clock = true;   // headless only
    bool audio_instant = false;  // headless only
    int scale = 0;
    u32 time_base = 0;
    const char *ms_dir = nullptr;      // NULL: the current directory
    const char *pad_script = nullptr;  // NULL: none
};

// Reads the options from the environment, then from argv, removing the
// stand-in's own options from argv; starts the stand-in with them. Returns
// the new argc, or -1 after printing why (a bad option, a memory stick
// directory that cannot be entered, a pad script that cannot be read).
int plat_startup(int argc, char **argv);
// Starts the stand-in with the given options: 0, or -1 after printing why.
int plat_startup_with(const PlatOptions &options);
// Closes the window and the sound device and forgets the stand-in's state,
// so that a test can start it again.
void plat_shutdown(void);

// Whether the stand-in runs headless.
bool plat_is_headless(void);
