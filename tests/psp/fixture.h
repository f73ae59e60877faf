#pragma once
// The frontend started in-process on the headless stand-in, a cartridge
// that idles, and the record of the frames the emulation loop runs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/types.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Frames. Every KesuRunFrame call goes through a wrapper (the link option
// --wrap) that notes it and can make it take time on the stand-in's clock.

struct frame_note {
    u32 time;  // system time when the frame began
    bool skipped;
};

struct frame_watch {
    std::vector<frame_note> frames;
    int limit = 0;             // when this many frames ran, engine_state = KGS_Menu
    u32 drawn_cost_us = 0;     // time a drawn frame takes
    u32 skipped_cost_us = 0;   // time a skipped frame takes
    // Called as each frame begins, with its index.
    std::function<void(int)> on_frame;
};
extern frame_watch frame_watch_now;

// ---------------------------------------------------------------------------
// The audio output as a thread of the stand-in samples it every 2 ms.

struct audio_point {
    u32 time;
    u64 frames;  // sample frames the output has taken
};
void audio_sampler_start(void);
std::vector<audio_point> audio_sampler_stop(void);
// The points so far, without a call of the stand-in (also at exit).
std::vector<audio_point> audio_sampler_points(void);
// Sample frames per second taken from `from_us` after the first point to
// the end, timed between the points where blocks were taken; 0 when there
// are too few.
double audio_rate(const std::vector<audio_point> &points, u32 from_us);

// ---------------------------------------------------------------------------
// Files.

// A fresh directory "ms-" + name in the test's working directory (the
// build tree): the same path every time.
std::string fresh_ms(const std::string &name);
void write_file(const std::string &path, const void *data, size_t size);
std::string read_file(const std::string &path);

// A cartridge image: stack at the end of work RAM, code at 0x200 that
// loops for ever.
std::vector<u8> idle_cartridge(void);
// Opens, loads and inserts the image at path through the core: the image
// buffer (owned by the caller, free()), or NULL.
u8 *insert_cartridge(const std::string &path);

// A copy of the framebuffer shown now (272 rows of 512 pixels).
std::vector<u16> shown_copy(void);

// Whether the 8 status rows of a 512-pitch framebuffer show text at x as
// the 8x8 font draws it (white on black).
::testing::AssertionResult status_row_shows(const u16 *fb, int x, const char *text);

// ---------------------------------------------------------------------------
// The frontend as engine_main starts it (platform, configuration defaults,
// emu_Init), with an idle cartridge inserted; the stand-in headless with
// the virtual clock.

class Frontend : public ::testing::Test {
protected:
    std::string dir;
    std::string test_cwd;  // the working directory before psp_init entered dir
    u8 *rom = nullptr;

    // with_log: a "log.txt" in the memory stick, so that logging is on.
    void start(PlatOptions options = {}, bool with_log = false);
    void TearDown() override;
    // Runs emu_Loop until `frames` frames have run.
    void run_frames(int frames);
    std::string log_text() { return read_file(dir + "/log.txt"); }
};
