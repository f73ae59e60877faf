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

// What the VDP's DMA from the main CPU reads of the Sega CD memories, all
// host-order words: PRG RAM (512 KB), the Word RAM area (the 2M layout in
// its first 256 KB; 1M bank b at byte 0x20000 + b * 0x20000) and the sub
// CPU's memory-mode register (bit 0 RET, bit 2 1M mode, bits 6-7 the PRG RAM
// bank). The memories are NULL while there is no Sega CD record.
u8 *mcd_prg_ram(void);
u8 *mcd_word_ram(void);
u8 mcd_memory_mode(void);
// A VDP DMA whose source lies in the main CPU's 1M cell-image window.
void mcd_vdp_dma_cell(u32 source, u32 addr, u32 count, u32 inc);

// What the frontend uses of the Sega CD: the read-ahead buffer over the
// disc image (its size in 2048-byte sectors, set up while a game runs), the
// sub CPU's gate-array registers (byte 0 holds the drive's LEDs; NULL while
// there is no Sega CD record), and the slot of the data track's open file
// (entry 0 of the track table; NULL while there is none).
extern s32 KesuCdBufferSize;
void KesuCdBufferInit(void);
void KesuCdBufferFree(void);
u8 *mcd_s68k_regs(void);
struct kesu_file **mcd_data_track_file(void);

// Disc images and backup RAM, for the loading road and the battery file:
// Insert_CD puts the disc image at path into the drive (is_bin: raw
// 2352-byte sectors), 0 or the loader's error; KesuCdUnload takes it out.
// mcd_bram is the 8 KB internal backup RAM (NULL while there is no Sega CD
// record). KesuCdLoadStateGfx reads only the video chunks of a Sega CD
// savestate into the machine (the savestate preview), 0 or non-zero.
constexpr u32 MCD_BRAM_SIZE = 0x2000;
int Insert_CD(const char *path, int is_bin);
void KesuCdUnload(void);
u8 *mcd_bram(void);
int KesuCdLoadStateGfx(void *file);

// What the sound driver uses of the Sega CD.
void pcm_set_rate(int rate);
void pcm_update(s32 *mix, int count, int stereo); // adds the PCM chip into mix
int mcd_pcm_sounding(void);       // the PCM chip is on and has a channel enabled
int mcd_cdda_playing(void);       // the drive plays an audio track
void mcd_cdda_keep_position(void); // keeps the audio track's position across a rerate
// Resumes the audio track from the kept position, when the kept track index
// names an entry of the track table.
void mcd_cdda_resume(void);
