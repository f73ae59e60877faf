#pragma once
// Frontend stand-ins for programs that link the core alone. They keep the
// core's calls observable: a program may install a blit hook and read the
// log lines.

#include <string>

// Called by emu_Blit, when set.
extern void (*core_host_blit)(void);
// When non-zero, log_printf writes to the standard error stream.
extern int core_host_log_to_stderr;
// When non-zero, log_printf also appends its text to core_host_log_kept.
extern int core_host_log_keep;
extern std::string core_host_log_kept;

// CD audio: the bit rate the track search is told for a file (kbit/s, or
// -1: no usable MP3; -1 for every file while unset) and the player's starts.
// These stand-ins of the player give way to the real one (psp/mp3.cpp, the
// library morvalune_mp3) in a program that links it, as the headless runner
// does.
extern int (*core_host_mp3_bitrate)(const char *fname);
extern void (*core_host_mp3_start)(const char *fname, int pos);
