// The Sega CD machine in its least form: the machine core's calls into the
// add-on exist and do nothing beyond a plain map for the main CPU; the sub
// CPU never runs.

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/memory.h"

m68k_context m68k_sub;
s32 s68k_cycles_done;
s32 s68k_cycles_aim;
s68k_poll_state s68k_poll;

mcd_state *mcd(void)
{
    return (KesuHwFlags & KHW_MCD) && Kesu.rom ? reinterpret_cast<mcd_state *>(Kesu.rom) : nullptr;
}

int KesuInitMCD(void) { return 0; }
int KesuExitMCD(void) { return 0; }
int KesuResetMCD(int) { return 0; }
int KesuRunFrameMCD(void) { return 0; }
// Without the add-on's own maps the main CPU sees the BIOS as a cartridge
// image, so that the reset after inserting it reads its vectors through a
// complete map (the sub CPU never runs).
void mcd_mem_setup(void) { mem_setup(); }
u32 mcd_read8(u32) { return 0; }
void mcd_write8(u32, u32) {}
int s68k_reset(void) { return 1; }
int s68k_irq_ack(int) { return 0; }
u8 *mcd_prg_ram(void) { return nullptr; }
u8 *mcd_word_ram(void) { return nullptr; }
u8 mcd_memory_mode(void) { return 0; }
void mcd_vdp_dma_cell(u32, u32, u32, u32) {}
u8 *mcd_s68k_regs(void) { return nullptr; }

u8 *mcd_bram(void)
{
    mcd_state *st = mcd();
    return st ? st->bram : nullptr;
}
