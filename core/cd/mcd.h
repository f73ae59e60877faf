#pragma once
// The Sega CD as the machine core sees it.

#include "core/m68k/m68k.h"
#include "core/types.h"

int KesuInitMCD(void);
void KesuExitMCD(void);
int KesuResetMCD(int hard);
void KesuRunFrameMCD(void);
void mcd_mem_setup(void);
u32 mcd_read8(u32 a);
void mcd_write8(u32 a, u32 v);
int KesuCdSaveState(void *file);
int KesuCdLoadState(void *file);

// Size of the Sega CD machine record; its first 128 KB are the BIOS.
constexpr u32 MCD_STATE_SIZE = 1192712;

extern s32 s68k_cycles_done;
extern s32 s68k_cycles_aim;
int s68k_reset(void);
int s68k_irq_ack(int level);
