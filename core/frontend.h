#pragma once
// Functions of the frontend that the core calls directly. The program's
// frontend defines them; tools and tests that link the core alone provide
// their own (see tools/support).

#include "core/types.h"

// Appends a printf-style line to "log.txt"; writes nothing when that file
// does not exist. Core lines begin with "%05i:%03i: " (frame, scanline).
void log_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Shows the finished picture; called once per drawn frame.
void emu_Blit(void);

// CD audio from MP3 files (Sega CD mode).
// pos is the start position in 1024ths of the file; mp3_update adds
// `length` output frames into the 32-bit mix buffer (left/right pairs in
// stereo, one value a frame in mono, through cdda_mix); mp3_get_offset is
// the position played so far, in 1024ths of the file.
void mp3_start_play(const char *fname, int pos);
int mp3_get_offset(void);
void mp3_update(s32 *buffer, int length);
int mp3_get_bitrate(const char *fname);
