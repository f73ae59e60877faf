#pragma once
// The Sega CD: its machine record, lifecycle, frame scheduler, the sub 68000's
// control and both CPUs' memory maps, as the machine core and the frontend see
// them. The drive and the disc (cdd.h), the data controller (cdc.h), the
// graphics chip (gfx.h) and the PCM chip (pcm.h) have headers of their own.

#include <cstddef>

#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/types.h"

struct kesu_file;

// ---------------------------------------------------------------------------
// The machine record. Records kept byte for byte in savestates hold no
// pointers; their multi-byte fields are little-endian (the host's order).

// mcd_misc.state_flags
constexpr u32 MCD_FLAG_RESET_PENDING = 0x1; // the next release of the sub CPU's reset resets it
constexpr u32 MCD_FLAG_SWAP_REQUEST = 0x2;  // a 2M Word RAM hand-over to the sub CPU is pending

struct mcd_misc {
    u16 hint_vector;    // the BIOS word at 0x72 (horizontal-interrupt vector), for savestates
    u8 busreq;          // bit 0: sub CPU out of reset; bit 1: main CPU holds its bus
    u8 s68k_pend_ints;  // pending sub-CPU interrupts, bit n = level n
    u32 state_flags;    // MCD_FLAG_*
    s32 tick_acc;       // drive-tick accumulator, +10 a line
    u16 cdda_offs1024;  // audio track position in 1/1024 of the track
    u8 cdda_track;      // track table index of the audio track last started, 0 none
    u8 reserved15;
    s32 timer;          // CD timer down-counter, 16.16
    u32 stopwatch;      // stopwatch up-counter, 16.16
    u8 ramcart_wen;     // bit 0: the RAM cartridge accepts writes
    u8 reserved25[39];
};
static_assert(sizeof(mcd_misc) == 64);
static_assert(offsetof(mcd_misc, busreq) == 2 && offsetof(mcd_misc, state_flags) == 4);
static_assert(offsetof(mcd_misc, tick_acc) == 8 && offsetof(mcd_misc, cdda_offs1024) == 12);
static_assert(offsetof(mcd_misc, cdda_track) == 14 && offsetof(mcd_misc, timer) == 16);
static_assert(offsetof(mcd_misc, stopwatch) == 20 && offsetof(mcd_misc, ramcart_wen) == 24);

struct mcd_pcm_channel {
    u8 env;             // envelope level
    u8 pan;             // left gain bits 0-3, right gain bits 4-7
    u16 freq;           // step, 1.0 = 0x800
    u16 loop_addr;      // loop address in sample RAM
    u8 start;           // start address >> 8
    u8 reserved7;
    u32 addr;           // position in sample RAM in 1/2048 byte
    u8 reserved12[4];
};
static_assert(sizeof(mcd_pcm_channel) == 16);
static_assert(offsetof(mcd_pcm_channel, loop_addr) == 4 && offsetof(mcd_pcm_channel, addr) == 8);

struct mcd_pcm {
    u8 control;         // last register 7 value; bit 7 = chip on
    u8 enabled;         // bit n: channel n sounding
    u8 cur_ch;          // channel addressed by registers 0-6
    u8 bank;            // sample-RAM bank of the sub CPU's window (4 KB units)
    u8 reserved4[4];
    mcd_pcm_channel ch[8];
};
static_assert(sizeof(mcd_pcm) == 136 && offsetof(mcd_pcm, ch) == 8);

// cd_track.type
constexpr u8 CT_NONE = 0;
constexpr u8 CT_ISO = 1;   // data track of 2048-byte sectors
constexpr u8 CT_BIN = 2;   // data track of 2352-byte raw sectors
constexpr u8 CT_MP3 = 3;   // audio track from an MP3 file

// One entry of the track table. The track's open file (data track) or file
// name (audio track) lives outside the record, in a host-side table that
// `handle` indexes (0 = none), so that the record holds no host pointer.
struct cd_track {
    u8 m, s, f;         // start as absolute disc time
    u8 type;            // CT_*
    u32 handle;
    s32 length;         // length in sectors
    s16 kbps;           // MP3 bit rate / 8
    u16 reserved14;
};
static_assert(sizeof(cd_track) == 16 && offsetof(cd_track, length) == 8);

constexpr int MCD_TOC_SIZE = 100;

struct mcd_cdd {
    u16 status[4];      // four report words, nibbles in bits 8-11 and 0-3
    u8 tail;            // the ninth nibble
    u8 reserved9[3];
};
static_assert(sizeof(mcd_cdd) == 12);

// mcd_scd.flags
constexpr u32 SCD_READING = 0x1;   // the tick advances the head and delivers data or audio
constexpr u32 SCD_TRANSFER = 0x8;  // a data-controller transfer is active

struct mcd_scd {
    u32 status;         // drive status code << 8, bit 16 scanning backwards
    u32 flags;          // SCD_*
    s32 lba;            // head position
    u32 track;          // current track, 1 .. track_count (100 past the last)
    u32 delay;          // ticks to wait before reading
    u8 report_pending;  // the report in cdd goes out at the next tick
    u8 reserved21[27];
};
static_assert(sizeof(mcd_scd) == 48 && offsetof(mcd_scd, report_pending) == 20);

constexpr u32 MCD_CDC_BUFFER_SIZE = 0x10000 + 2352;

struct mcd_cdc {
    u8 buffer[MCD_CDC_BUFFER_SIZE]; // sector buffer, bytes in disc order
    u32 comin;
    u32 ifstat;         // active-low bits: 3 transfer busy, 5 decoder irq, 6 end-of-transfer irq
    s32 dbc;            // transfer byte count - 1
    u32 dac;            // buffer offset of the next byte to transfer
    u32 head;           // HEAD0-HEAD3
    u32 pt;             // block pointer
    u32 wa;             // write address
    u32 stat;           // STAT0-STAT3
    u32 sbout;
    u32 ifctrl;
    u32 ctrl;           // CTRL0-CTRL2
    u32 read_flags;     // status registers read since the decoder last cleared them
};
static_assert(sizeof(mcd_cdc) == 0x10960);
static_assert(offsetof(mcd_cdc, comin) == 0x10930 && offsetof(mcd_cdc, ifctrl) == 0x10954);
static_assert(offsetof(mcd_cdc, read_flags) == 0x1095c);

struct mcd_rot_comp {
    u32 reg58;          // stamp data size; bit 15 busy
    u32 reg5a;          // stamp map base (4-byte units)
    u32 reg5c;          // image buffer height in cells - 1
    u32 reg5e;          // image buffer start (4-byte units)
    u32 reg60;          // image buffer offset
    u32 reg62;          // image buffer width in dots
    u32 reg64;          // lines still to draw
    u32 reg66;          // trace vector base (4-byte units)
    u32 stamp_map_addr; // byte offset of the stamp map in Word RAM
    u32 trace_addr;     // byte offset of the next trace vector
    u32 mode;           // reg58 bits 0-2 and the priority mode bits 3-4
    u32 acc;            // line-time accumulator, 16.16 lines
    u32 step;           // lines drawn per scanline, 16.16
    u32 line;           // dot row of the current line
    u32 reserved56[10];
};
static_assert(sizeof(mcd_rot_comp) == 96 && offsetof(mcd_rot_comp, line) == 52);

constexpr u32 MCD_BIOS_SIZE = 0x20000;
constexpr u32 MCD_PRG_RAM_SIZE = 0x80000;
constexpr u32 MCD_WORD_RAM_SIZE = 0x40000;      // the 2M layout
constexpr u32 MCD_WORD_RAM_AREA_SIZE = 0x60000; // 2M layout plus the tail bank 1 of 1M reaches
constexpr u32 MCD_PCM_RAM_SIZE = 0x10000;
constexpr u32 MCD_BRAM_SIZE = 0x2000;
constexpr u32 MCD_RAMCART_SIZE = 0x12000;       // KesuSram.data in Sega CD mode: 8 KB + 64 KB cells

struct mcd_state {
    u8 bios[MCD_BIOS_SIZE];
    u8 prg_ram[MCD_PRG_RAM_SIZE];
    // The Word RAM area: the 2M layout in its first 256 KB; the two 1M banks
    // lie from its byte 0x20000 on and run 0x20000 bytes past the 2M layout's
    // end (mcd_word_ram1M).
    u8 word_ram2M[MCD_WORD_RAM_AREA_SIZE];
    u8 pcm_ram[MCD_PCM_RAM_SIZE];
    u8 s68k_regs[0x200];
    u8 bram[MCD_BRAM_SIZE];
    mcd_misc m;
    mcd_pcm pcm;
    cd_track toc[MCD_TOC_SIZE];
    s32 track_count;
    mcd_cdd cdd;
    mcd_cdc cdc;
    mcd_scd scd;
    mcd_rot_comp rot_comp;
};
static_assert(offsetof(mcd_state, prg_ram) == 0x20000);
static_assert(offsetof(mcd_state, word_ram2M) == 0xa0000);
static_assert(offsetof(mcd_state, pcm_ram) == 0x100000);
static_assert(offsetof(mcd_state, s68k_regs) == 0x110000);
static_assert(offsetof(mcd_state, bram) == 0x110200);
static_assert(offsetof(mcd_state, m) == 0x112200);

// Size of the Sega CD machine record; its first 128 KB are the BIOS.
constexpr u32 MCD_STATE_SIZE = 1192712;
static_assert(sizeof(mcd_state) == MCD_STATE_SIZE);

// The record in Sega CD mode (Kesu.rom), or null.
mcd_state *mcd(void);
// The record for the memory maps, which are installed only while it exists.
inline mcd_state &mcd_record(void) { return *reinterpret_cast<mcd_state *>(Kesu.rom); }

// Whether Word RAM is in its 1M layout (memory-mode register bit 2).
inline bool mcd_word_ram_1m(const mcd_state &st) { return st.s68k_regs[3] & 4; }

// Bank 0 or 1 of Word RAM's 1M layout.
inline u8 *mcd_word_ram1M(mcd_state *st, int bank) { return st->word_ram2M + 0x20000 + bank * 0x20000; }

// ---------------------------------------------------------------------------
// Lifecycle and frame, called by the machine core.

int KesuInitMCD(void);
int KesuExitMCD(void);
// Power-on and a newly inserted game (hard) set up the RAM cartridge as the
// option says, empty; a soft reset keeps the one plugged in with what it
// holds (and the save memory's changed flag), adding or removing it only
// when the option was switched since.
int KesuResetMCD(int hard);
int KesuRunFrameMCD(void);

// The drive ticks when the tick accumulator (+10 a line) reaches this
// limit: 75 times a second at 262 lines x 60 or 312 lines x 50.
inline u32 mcd_tick_limit(void) { return Kesu.m.pal ? 2080 : 2096; }

// Savestates in the Sega CD format ("KesuSMCD"): 0 done, 1 failed.
// KesuCdLoadStateGfx reads only the picture chunks (the slot preview).
int KesuCdSaveState(void *file);
int KesuCdLoadState(void *file);
int KesuCdLoadStateGfx(void *file);

// ---------------------------------------------------------------------------
// The sub 68000.

extern s32 s68k_cycles_done;
extern s32 s68k_cycles_aim;

struct s68k_poll_state {
    u32 count;          // repeated reads so far
    u32 reg_stamp;      // register index in bits 0-7, sub-CPU cycle of the last read above
};
extern s68k_poll_state s68k_poll;

int s68k_init(void);
int s68k_reset(void);
int s68k_irq_raise(int level);
int s68k_irq_ack(int level);
u32 s68k_poll_detect(u32 reg, u32 value);
// A main-CPU write of gate-array register reg wakes a sub CPU that the
// detector stopped while polling that register (index & 0xfe), and starts
// the count of one still polling it afresh.
void s68k_poll_wake(u32 reg);

// ---------------------------------------------------------------------------
// Memory maps: the main CPU's in Sega CD mode, the sub CPU's, Word RAM.

void mcd_mem_setup(void);
u32 mcd_read8(u32 a);
u32 mcd_read16(u32 a);
u32 mcd_read32(u32 a);
void mcd_write8(u32 a, u32 d);
void mcd_write16(u32 a, u32 d);
void mcd_write32(u32 a, u32 d);

// The main CPU's I/O side: the Z80 area, I/O ports, gate array and RAM
// cartridge (size 16 word, 32 long, 8 | (a & 1) byte), the gate-array byte
// write (index a & 0x3f) and the 1M cell-image conversion of x = a >> 2.
u32 mcd_io_read16(u32 a, int size);
void mcd_io_write16(u32 a, u32 d);
void mcd_io_write8(u32 a, u32 d, int size);
void mcd_reg_write8(u32 a, u32 d);
int mcd_cell_addr(u32 x);

u32 s68k_read8(u32 a);
u32 s68k_read16(u32 a);
u32 s68k_read32(u32 a);
void s68k_write8(u32 a, u32 d);
void s68k_write16(u32 a, u32 d);
void s68k_write32(u32 a, u32 d);

// The sub CPU's gate-array registers: a word (r even) and a byte write.
u32 s68k_reg_read16(u32 r);
void s68k_reg_write8(u32 r, u32 d);

// A word write into the 1M dot image with mode = s68k_regs[3].
void mcd_dot_write16(u32 a, u32 d, u32 mode);
void mcd_wordram_remap(u32 mode);
void mcd_wordram_to_1m(u8 *area);
void mcd_wordram_to_2m(u8 *area);
// A VDP DMA whose source lies in the main CPU's 1M cell-image window.
void mcd_vdp_dma_cell(u32 source, u32 addr, u32 count, u32 inc);
int mcd_cell_addr_dma(u32 x);

// What the VDP's DMA from the main CPU reads of the Sega CD memories, all
// host-order words: PRG RAM (512 KB), the Word RAM area (the 2M layout in
// its first 256 KB; 1M bank b at byte 0x20000 + b * 0x20000) and the sub
// CPU's memory-mode register (bit 0 RET, bit 2 1M mode, bits 6-7 the PRG RAM
// bank). The memories are NULL while there is no Sega CD record.
u8 *mcd_prg_ram(void);
u8 *mcd_word_ram(void);
u8 mcd_memory_mode(void);

// What the frontend uses: the sub CPU's gate-array registers (byte 0 holds
// the drive's LEDs) and the 8 KB internal backup RAM; NULL while there is no
// Sega CD record.
u8 *mcd_s68k_regs(void);
u8 *mcd_bram(void);

#include "core/cd/cdc.h"
#include "core/cd/cdd.h"
#include "core/cd/gfx.h"
#include "core/cd/pcm.h"
