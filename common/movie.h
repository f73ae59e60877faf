#pragma once
// GMV movie replay.

#include "core/types.h"

// The movie file in memory, NULL when no movie plays.
extern u8 *movie_data;

// Replaces KesuPads with the movie's input for the current frame.
void movie_frame_input(void);
