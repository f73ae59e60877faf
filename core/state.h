#pragma once
// The machine-state transfer: savestate files and the rewind ring's memory
// form (KesuStateSaveLoad, KesuStateMemSaveLoad, state_cpu_pack and
// state_cpu_unpack are declared in core/kesu.h).

#include "core/kesu.h"

constexpr u32 STATE_CPU_RECORD = 96;     // the 68000 and Z80 state records
constexpr u32 STATE_BLOCK_MAX = 0x22494; // the memory form with every chunk
constexpr u32 STATE_FILE_MAX = 0x224b4;  // a savestate file with every chunk

// Kesu.m from the first `length` bytes of a stored record (both savestate
// formats), its fields held within what the hardware can hold.
void state_misc_load(const u8 *src, u32 length = sizeof(kesu_misc));
