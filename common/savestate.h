#pragma once
// Savestate and battery-RAM files of the loaded game.

// The current savestate slot, 0-9.
extern int state_slot;

// 1 when a savestate file exists for the slot.
int state_slot_used(int slot);
// Saves (load 0) or loads (load 1) the savestate of state_slot, or with
// battery set the battery RAM file: 0 done (or nothing to do), -1 failed.
// Savestate results are shown as the notice.
int emu_SaveLoad(int load, int battery);
