#pragma once
// The handheld's thread manager as the frontend uses it: threads, counting
// semaphores, delays, the 32-bit microsecond system time, the exit and power
// callbacks and the exit to the system.
//
// Every blocking call here (delay, semaphore wait, callback sleep) is also a
// point where the stand-in's virtual clock may move on (see startup.h).

#include "core/types.h"

// Errors are negative results (the file manager's are in io.h).
constexpr int PLAT_ERR_ILLEGAL_ARG = (int)0x80020001;     // a count or size out of range
constexpr int PLAT_ERR_UNKNOWN_THREAD = (int)0x80020002;  // no such thread id
constexpr int PLAT_ERR_NOT_DORMANT = (int)0x80020003;     // thread already started
constexpr int PLAT_ERR_NO_MEMORY = (int)0x80020004;       // thread could not be made
constexpr int PLAT_ERR_UNKNOWN_SEMA = (int)0x80020011;    // no such semaphore id
constexpr int PLAT_ERR_SEMA_OVERFLOW = (int)0x80020012;   // signal would pass the maximum
constexpr int PLAT_ERR_WAIT_DELETE = (int)0x80020013;     // semaphore deleted while waiting

// ---------------------------------------------------------------------------
// Threads. A thread is made dormant and runs once started; it ends when its
// entry returns or it calls plat_thread_exit. Priorities are kept and
// reported, not applied to the host's scheduler. Every thread gets at least
// PLAT_MIN_STACK bytes of stack, whatever it asks for.

constexpr int PLAT_MIN_STACK = 256 * 1024;

// args and argp are the byte count and the copy of the argument block given
// to plat_thread_start (argp is NULL for an empty block).
typedef int (*PlatThreadEntry)(u32 args, void *argp);

// Makes a dormant thread; returns its id (> 0) or a negative error.
int plat_thread_create(const char *name, PlatThreadEntry entry, int priority, int stack_size);
// Starts a dormant thread with a copy of the args bytes at argp.
int plat_thread_start(int id, u32 args, const void *argp);
// Ends the calling thread (a started thread also ends by returning).
[[noreturn]] void plat_thread_exit(int status);
// The calling thread's id (> 0); threads not made here get one on first call.
int plat_thread_self(void);
// The calling thread's priority (32 for threads not made here).
int plat_thread_priority(void);

// ---------------------------------------------------------------------------
// Semaphores: a count between 0 and a maximum; waiters are served in arrival
// order. Deleting a semaphore releases its waiters with PLAT_ERR_WAIT_DELETE.

// Returns the id (> 0), or PLAT_ERR_ILLEGAL_ARG unless 0 <= initial <= max
// and max >= 1.
int plat_sema_create(const char *name, int initial, int max);
int plat_sema_delete(int id);
// Blocks until count units are available and takes them; 0 or an error.
int plat_sema_wait(int id, int count);
// Adds count units, waking waiters; a signal that would lift the count above
// the maximum changes nothing and returns PLAT_ERR_SEMA_OVERFLOW.
int plat_sema_signal(int id, int count);

// ---------------------------------------------------------------------------
// Time. The system time counts microseconds in 32 bits and wraps about every
// 71.6 minutes: compare times only through their difference.

u32 plat_time_us(void);

// later - earlier as a signed interval; right for intervals under 35 minutes
// whichever side of a wrap the two times lie.
constexpr s32 plat_time_diff(u32 later, u32 earlier) { return (s32)(later - earlier); }
// Whether time `now` has reached `deadline`.
constexpr bool plat_time_reached(u32 now, u32 deadline) { return plat_time_diff(now, deadline) >= 0; }

// Suspends the calling thread for us microseconds; 0 only yields.
void plat_delay_us(u32 us);

// ---------------------------------------------------------------------------
// Exit and power callbacks. They run on the thread that sleeps in
// plat_sleep_thread_cb, one at a time, with the number of the notification
// (1 for the first of its kind, 2 for the second ...).
//
// An exit request comes from closing the window, from SIGINT or SIGTERM, or
// from plat_headless_request_exit. With no exit callback registered it ends
// the program at once; with one, the callback decides (typically: the first
// request quits through the engine state, a later one calls plat_exit_game).

typedef int (*PlatExitCallback)(int count, void *arg);
typedef int (*PlatPowerCallback)(int count, u32 flags, void *arg);

// Power callback flags (the host sends none; plat_headless_power_event does).
constexpr u32 PLAT_POWER_SWITCH = 0x80000000;
constexpr u32 PLAT_POWER_SUSPENDING = 0x00010000;
constexpr u32 PLAT_POWER_RESUME_COMPLETE = 0x00040000;
constexpr u32 PLAT_POWER_STANDBY = 0x00080000;

int plat_exit_callback_register(PlatExitCallback callback, void *arg);
int plat_power_callback_register(int slot, PlatPowerCallback callback, void *arg);
// Sleeps for ever, running the callbacks as their notifications come.
[[noreturn]] void plat_sleep_thread_cb(void);

// Ends the program at once: closes the window and the sound device and
// leaves with status 0.
[[noreturn]] void plat_exit_game(void);

// The system software's version word (for the start-up log).
u32 plat_kernel_version(void);

// Writes the processor's data cache back so that the graphics engine sees
// what the processor wrote; the stand-in's engine reads memory directly.
void plat_dcache_writeback_all(void);
