// The Sega CD in its least form: the machine core's calls into the add-on
// exist and do nothing beyond a plain map for the main CPU; no Sega CD image
// can be run (Insert_CD refuses every disc). Only the backup RAM is found in the record, so that its file
// can be kept.

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/memory.h"

m68k_context m68k_sub;
s32 s68k_cycles_done;
s32 s68k_cycles_aim;
s32 KesuCdBufferSize;

int KesuInitMCD(void) { return 0; }
void KesuExitMCD(void) {}
int KesuResetMCD(int) { return 0; }
void KesuRunFrameMCD(void) {}
// Without the add-on's own maps the main CPU sees the BIOS as a cartridge
// image, so that the reset after inserting it reads its vectors through a
// complete map (the sub CPU never runs).
void mcd_mem_setup(void) { mem_setup(); }
u32 mcd_read8(u32) { return 0; }
void mcd_write8(u32, u32) {}
int KesuCdSaveState(void *) { return 1; }
int KesuCdLoadState(void *) { return 1; }
int s68k_reset(void) { return 1; }
int s68k_irq_ack(int) { return 0; }
u8 *mcd_prg_ram(void) { return nullptr; }
u8 *mcd_word_ram(void) { return nullptr; }
u8 mcd_memory_mode(void) { return 0; }
void mcd_vdp_dma_cell(u32, u32, u32, u32) {}
void pcm_set_rate(int) {}
void pcm_update(s32 *, int, int) {}
int mcd_pcm_sounding(void) { return 0; }
int mcd_cdda_playing(void) { return 0; }
void mcd_cdda_keep_position(void) {}
void mcd_cdda_resume(void) {}
void KesuCdBufferInit(void) {}
void KesuCdBufferFree(void) {}
u8 *mcd_s68k_regs(void) { return nullptr; }
kesu_file **mcd_data_track_file(void) { return nullptr; }
int Insert_CD(const char *, int) { return -1; }
void KesuCdUnload(void) {}
int KesuCdLoadStateGfx(void *) { return 1; }

// The backup RAM's place in the Sega CD record: after the BIOS (128 KB),
// PRG RAM (512 KB), the Word RAM area (384 KB), PCM RAM (64 KB) and the
// gate-array registers (512 bytes).
u8 *mcd_bram(void)
{
    constexpr u32 bram_offset = 0x110200;
    static_assert(bram_offset + MCD_BRAM_SIZE <= MCD_STATE_SIZE);
    return (KesuHwFlags & KHW_MCD) && Kesu.rom ? Kesu.rom + bram_offset : nullptr;
}
