#pragma once
// What the frontend's platform-neutral part needs of its port: the engine
// state, the framebuffer it draws into, the pad and a sleep, the menu and
// notice texts and the ROM-load screen. The port (psp/) defines them; its
// own headers include this one, so includes run from psp/ to common/ only.
// At the end the two message helpers of common/ over those texts.

#include <atomic>

#include "core/types.h"

// ---------------------------------------------------------------------------
// Engine states. The power callback writes engine_state from its own
// thread, the main thread reads it once per frame or menu step.

constexpr int KGS_Running = 2;
constexpr int KGS_Quit = 3;
constexpr int KGS_ReloadRom = 5;
constexpr int KGS_Menu = 6;
constexpr int KGS_RestartRun = 7;
constexpr int KGS_Suspending = 8;

extern std::atomic<int> engine_state;

// ---------------------------------------------------------------------------
// Framebuffers: 5-6-5 pixels, FB_PITCH pixels from one row to the next.

constexpr int FB_PITCH = 512;
extern u16 *back_fb;  // where all frontend drawing goes
u16 *psp_active_fb(void);  // the framebuffer shown
// Shows back_fb and makes the framebuffer shown until now the new back_fb.
void psp_video_flip(int wait_vsync);

// ---------------------------------------------------------------------------
// Pad and time.

// Pad button bits 0-27 as the system gives them, and the nub as four
// pseudo-buttons (bits 28-31). Reads the pad once (blocking: waits for the
// next sample).
u32 psp_pad_read(int blocking);
void psp_msleep(int ms);

// ---------------------------------------------------------------------------
// Texts for the user.

// The notice on the status row (shown for 2 seconds). Whoever writes
// notice_msg calls notice_timestamp().
extern char notice_msg[64];
void notice_timestamp(void);

// The one-line message of the root menu and the CD tray dialog (empty:
// nothing to show).
extern char menu_error_msg[64];

// The ROM-load screen, shown while emu_ReloadRom reads a game, with the
// core's two load-progress hooks installed in between.
void menu_romload_prepare(const char *path);
void menu_romload_end(void);

// ---------------------------------------------------------------------------
// Defined in common/port.cpp.

// A printf-style notice_msg, time-stamped.
void notice(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A printf-style menu_error_msg.
void set_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
