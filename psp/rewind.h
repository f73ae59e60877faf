#pragma once
// The rewind ring of machine-state snapshots: a circle of slots, sized from
// the memory free when emulation starts, one snapshot every
// rewind_save_rate drawn frames; stepping back restores them newest first.
// The snapshots hold the Mega Drive machine only: in Sega CD mode there is
// no ring.

#include "core/types.h"

extern int rewind_save_rate;     // drawn frames between snapshots
extern int rewind_replay_delay;  // milliseconds between steps back

// One slot of the ring.
struct rewind_node {
    s32 used;  // 1 while it holds a snapshot not yet restored
    u8 *buffer;
    rewind_node *next;
    rewind_node *prev;
};

constexpr int REWIND_SLOT_SIZE = 153600;

extern int rewind_enabled;        // the ring exists
extern rewind_node *rewind_cur;   // the slot the next snapshot goes into
extern int rewind_count;          // slots in the ring

// Built when emulation starts, released when it stops.
void rewind_init(void);
void rewind_free(void);
// A snapshot into rewind_cur, which then moves on (the oldest snapshot is
// overwritten when the ring is full).
void rewind_save(void);
// 1 when a snapshot was restored, -999 when there is none (or no ring).
int rewind_step_back(void);
// The bytes that could be allocated, probed in 512,000-byte blocks (at most
// 64 of them).
int rewind_probe_free_mem(void);
// The slots that 85 percent of free_bytes hold.
int rewind_slots_for(int free_bytes);
