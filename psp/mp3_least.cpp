// Least form of the CD audio player, standing in until it lands: it starts
// and plays nothing.

#include "core/frontend.h"
#include "psp/mp3.h"

int mp3_error;

int mp3_init(void) { return 0; }
void mp3_deinit(void) {}
void mp3_reopen_file(void) {}

void mp3_start_play(const char *, int) {}
int mp3_get_offset(void) { return 0; }
void mp3_update(s32 *, int) {}
int mp3_get_bitrate(const char *) { return -1; }
