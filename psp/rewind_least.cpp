// Least form of the rewind ring, standing in until it lands: there is no
// ring, so holding the rewind key only pauses.

#include "psp/rewind.h"

int rewind_save_rate = 10;
int rewind_replay_delay = 100;

void rewind_init(void) {}
void rewind_free(void) {}
void rewind_save(void) {}
int rewind_step_back(void) { return -999; }
