#pragma once
// CD audio tracks from MP3 files (Sega CD mode). The core's calls are in
// core/frontend.h.

// Non-zero after a failed start of the player: -1 unsupported file format,
// else the codec's error.
extern int mp3_error;

// Starts the player (its codec and decode thread): 0, or non-zero with
// mp3_error set.
int mp3_init(void);
// Starts the player without a thread: each frame is decoded at once, on the
// thread that asks for it (the one that starts a track or mixes), for
// programs that run the core alone. 0, or non-zero with mp3_error set.
int mp3_init_synchronous(void);
void mp3_deinit(void);
// Reopens the current MP3 file after a power resume.
void mp3_reopen_file(void);
