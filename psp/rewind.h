#pragma once
// The rewind ring of machine-state snapshots.

extern int rewind_save_rate;     // drawn frames between snapshots
extern int rewind_replay_delay;  // milliseconds between steps back

// Built when emulation starts, released when it stops.
void rewind_init(void);
void rewind_free(void);
void rewind_save(void);
// 1 when a snapshot was restored, -999 when there is none.
int rewind_step_back(void);
