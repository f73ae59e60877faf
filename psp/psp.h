#pragma once
// The frontend's thin layer over the handheld's system: the engine state,
// the framebuffers and display, the pad, the CPU clock, the status line,
// power and exit callbacks, the wait for file I/O after a resume, and the
// log. Every other frontend module reaches the system through these calls
// (and the video, sound and menu drawing modules through platform/).

#include <atomic>

#include "common/port.h"
#include "core/types.h"

// ---------------------------------------------------------------------------
// Engine states (the KGS_* values and engine_state: common/port.h).

extern std::atomic<int> suspended_state;  // engine_state when a suspend began
extern std::atomic<int> resume_pending;   // set on resume, cleared by psp_wait_io_resume

// A game named on the command line: the root menu starts it (NULL: none).
extern const char *psp_boot_rom;

// ---------------------------------------------------------------------------
// Video memory: two 5-6-5 framebuffers of 272 rows, 512 pixels apart, and
// a depth buffer that is set up but never drawn into.

constexpr u32 VRAM_FB0 = 0;
constexpr u32 VRAM_FB1 = 0x44000;
constexpr u32 VRAM_DEPTH = 0x88000;
// FB_PITCH: common/port.h.
constexpr int STATUS_ROW = 264;  // rows 264-271: the notice and the frame rate
constexpr u32 STATUS_ROW_OFFSET = STATUS_ROW * FB_PITCH * 2;  // 0x42000 bytes into a framebuffer
constexpr u32 STATUS_ROW_BYTES = 8 * FB_PITCH * 2;

// Framebuffer 0 or 1; back_fb (common/port.h) is the one not shown.
u16 *psp_fb(int index);
extern int fb_index;   // the framebuffer shown

// ---------------------------------------------------------------------------
// Platform services (main thread unless said otherwise).

// One printf-style line appended to "log.txt" when that file exists; any
// thread (lines of other threads are queued and written with the main
// thread's next line). Declared in core/frontend.h.
void log_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void psp_init(void);
[[noreturn]] void psp_finish(void);
void psp_wait_vsync(void);
// Shows framebuffer 0 and draws into it, so that drawing is seen at once.
void psp_fb_reset(void);

// Pad button bits 0-27 as the system gives them, and the nub as four
// pseudo-buttons.
constexpr u32 PSP_NUB_UP = 0x10000000;
constexpr u32 PSP_NUB_RIGHT = 0x20000000;
constexpr u32 PSP_NUB_DOWN = 0x40000000;
constexpr u32 PSP_NUB_LEFT = 0x80000000;
// psp_pad_read, psp_msleep, psp_active_fb, psp_video_flip: common/port.h.

int psp_set_cpu_clock(int mhz);
int psp_get_cpu_clock(void);
// "hh:mm  bat: nnn%" (plus the time left on battery), or NULL.
const char *psp_status_line(void);
void psp_wait_io_resume(void);

int power_callback(int count, u32 flags, void *arg);
int exit_callback(int count, void *arg);
