#pragma once
// CD audio tracks from MP3 files (Sega CD mode). The core's calls are in
// core/frontend.h.

// Non-zero after a failed start of the player: -1 unsupported file format,
// else the codec's error.
extern int mp3_error;

// Starts the player (its codec and thread): 0, or non-zero with mp3_error set.
int mp3_init(void);
void mp3_deinit(void);
// Reopens the current MP3 file after a power resume.
void mp3_reopen_file(void);
