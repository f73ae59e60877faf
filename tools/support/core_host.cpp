/*
 * Answers the core's log, blit and MP3 calls through global flags and hooks that start at zero, so
 * a program that sets none gets no output and no usable MP3.
 */
#include "tools/support/core_host.h"

#include <cstdarg>
#include <cstdio>

#include "core/frontend.h"

void (*core_host_blit)(void);
int core_host_log_to_stderr;
int core_host_log_keep;
std::string core_host_log_kept;

void log_printf(const char *fmt, ...)
{
    va_list ap;
    if (core_host_log_keep) {
        // The kept copy of a message is cut to 511 characters; the stderr copy below is written in
        // full.
        char line[512];
        va_start(ap, fmt);
        std::vsnprintf(line, sizeof line, fmt, ap);
        va_end(ap);
        core_host_log_kept += line;
    }
    if (!core_host_log_to_stderr) return;
    // The arguments are started afresh because the first formatting pass used them up.
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

void emu_Blit(void)
{
    if (core_host_blit) core_host_blit();
}

int (*core_host_mp3_bitrate)(const char *fname);
void (*core_host_mp3_start)(const char *fname, int pos);

// Weak: the real player's functions take their place where it is linked.
__attribute__((weak)) void mp3_start_play(const char *fname, int pos)
{
    if (core_host_mp3_start) core_host_mp3_start(fname, pos);
}
// Playback position stays at 0, even after a start.
__attribute__((weak)) int mp3_get_offset(void) { return 0; }
__attribute__((weak)) void mp3_update(s32 *, int) {}
__attribute__((weak)) int mp3_get_bitrate(const char *fname)
{
    return core_host_mp3_bitrate ? core_host_mp3_bitrate(fname) : -1;
}
