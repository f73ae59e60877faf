// The machine record and the core's global words and hooks.

#include "core/kesu.h"

// Holds the state the core's modules share; static storage zeroes it, so options start off and
// hooks start NULL.
kesu_machine Kesu;
kesu_sram KesuSram;

u32 KesuOptions;
u32 KesuHwFlags;
s32 KesuRegionOverride;
s32 KesuAutoRegionOrder;
s32 KesuSkipFrame;
u32 KesuPads[2];
char KesuDebugText[1024];

// Each frame's start subtracts the aim from this, so overshoot carries over: 495 done against an
// aim of 488 leaves 7.
s32 cpu_cycles_done;
s32 cpu_cycles_aim;
u32 cpu_cycles_total;

// Bit 0, set from FM writes, is copied to bit 1 at frame end to split the next frame's render.
u32 sound_split_flags;
s32 sound_samples_done;
s32 z80_run_start_cycle;
s32 z80_busreq_cycle;
u8 z80_fake_toggle;

size_t (*areaRead)(void *buf, size_t size, size_t count, void *file);
size_t (*areaWrite)(const void *buf, size_t size, size_t count, void *file);
int (*areaEof)(void *file);
int (*areaSeek)(void *file, long offset, int whence);
int (*areaClose)(void *file);
void (*KesuMessage)(const char *text);
void (*KesuCartLoadProgress)(int percent);
void (*KesuCdLoadProgress)(int percent);
void (*KesuWriteSound)(int samples);
void (*KesuCdTrayOpened)(void);
int (*KesuCdTrayClose)(void);
void (*KesuStateProgress)(const char *text);
