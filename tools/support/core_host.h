#pragma once
// Frontend stand-ins for programs that link the core alone. They keep the
// core's calls observable: a program may install a blit hook and read the
// log lines.

// Called by emu_Blit, when set.
extern void (*core_host_blit)(void);
// When non-zero, log_printf writes to the standard error stream.
extern int core_host_log_to_stderr;

// CD audio: the bit rate the track search is told for a file (kbit/s, or
// -1: no usable MP3; -1 for every file while unset) and the player's starts.
extern int (*core_host_mp3_bitrate)(const char *fname);
extern void (*core_host_mp3_start)(const char *fname, int pos);
