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
        char line[512];
        va_start(ap, fmt);
        std::vsnprintf(line, sizeof line, fmt, ap);
        va_end(ap);
        core_host_log_kept += line;
    }
    if (!core_host_log_to_stderr) return;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

void emu_Blit(void)
{
    if (core_host_blit) core_host_blit();
}

void mp3_start_play(const char *, int) {}
int mp3_get_offset(void) { return 0; }
void mp3_update(s32 *, int) {}
int mp3_get_bitrate(const char *) { return -1; }
