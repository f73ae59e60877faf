#pragma once
// GMV movie replay: a 64-byte header ("Gens Movie TEST", version, pad
// kind, region flag, comment), then 3 input bytes per frame, active low.

#include "core/types.h"

// The movie file in memory, NULL when no movie plays; its length in bytes.
extern u8 *movie_data;
extern int movie_size;

// Reads the movie file at path: 1, or 0 with the reason in menu_error_msg
// ("Failed to open movie.", "Invalid GMV file.", "low memory.") and no
// movie loaded.
int movie_load(const char *path);
// Releases the movie (nothing when none is loaded).
void movie_release(void);
// After the movie's game was inserted: its pad kind, accurate timing, its
// region (version 'A' on, with a soft reset) and the notice "MOVIE: ...".
void movie_start(void);
// Replaces KesuPads with the movie's input for the current frame, or ends
// the movie after its last frame.
void movie_frame_input(void);
// What a movie forced (6-button pads, accurate timing, the region) put
// back to the values before it, and KOPT_MOVIE dropped, in a copy of the
// core's options and region override: what the configuration files keep.
void movie_unforced(u32 *options, s32 *region);
