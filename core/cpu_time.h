#pragma once
// The main 68000's time within the frame. The Sega CD's interleaved mode
// (KOPT_MCD_SYNC) runs both 68000s in short slices and keeps the main CPU's
// time in cpu_cycles_done alone; otherwise the main context's cycles_left
// counts down to cpu_cycles_aim, the end of the current run.

#include "core/kesu.h"
#include "core/m68k/m68k.h"

inline bool cpu_interleaved(void) { return (KesuHwFlags & KHW_MCD) && (KesuOptions & KOPT_MCD_SYNC); }

// The main 68000's cycles left before the end of the current run.
inline s32 cpu_cycles_left(void)
{
    return cpu_interleaved() ? cpu_cycles_aim - cpu_cycles_done : m68k_main.cycles_left;
}

// The current 68000 cycle within the frame while the main 68000 runs;
// between runs, the cycle the last run ended at.
inline s32 cpu_cycles_now(void)
{
    return cpu_interleaved() ? cpu_cycles_done : cpu_cycles_aim - m68k_main.cycles_left;
}
