#pragma once
// The emulated Mega Drive: the machine record, its small state, the options
// and hardware flags, the core globals and the hooks through which the
// frontend configures the core and is called back. Everything here lives on
// the frontend's main thread; the core takes no locks.

#include <cstdio>

#include "core/types.h"

// ---------------------------------------------------------------------------
// Options word (KesuOptions) and hardware flags (KesuHwFlags)

constexpr u32 KOPT_EMU_FM = 0x1;
constexpr u32 KOPT_EMU_PSG = 0x2;
constexpr u32 KOPT_EMU_Z80 = 0x4;
constexpr u32 KOPT_STEREO = 0x8;
constexpr u32 KOPT_FAST_RENDERER = 0x10;
constexpr u32 KOPT_6BUTTON = 0x20;
constexpr u32 KOPT_ACC_TIMING = 0x40;
constexpr u32 KOPT_ACC_SPRITES = 0x80;
constexpr u32 KOPT_NO_H32_CENTER = 0x100;
constexpr u32 KOPT_MCD_PCM = 0x400;
constexpr u32 KOPT_MCD_CDDA = 0x800;
constexpr u32 KOPT_MCD_SCALEROT = 0x1000;
constexpr u32 KOPT_MCD_SYNC = 0x2000;
constexpr u32 KOPT_MENU_PREVIEW = 0x4000;
constexpr u32 KOPT_MCD_RAMCART = 0x8000;
constexpr u32 KOPT_MOVIE = 0x10000;

constexpr u32 KHW_MCD = 0x1;

// Pad buttons (KesuPads), a set bit is a pressed button.
constexpr u32 KPAD_UP = 0x1;
constexpr u32 KPAD_DOWN = 0x2;
constexpr u32 KPAD_LEFT = 0x4;
constexpr u32 KPAD_RIGHT = 0x8;
constexpr u32 KPAD_B = 0x10;
constexpr u32 KPAD_C = 0x20;
constexpr u32 KPAD_A = 0x40;
constexpr u32 KPAD_START = 0x80;
constexpr u32 KPAD_Z = 0x100;
constexpr u32 KPAD_Y = 0x200;
constexpr u32 KPAD_X = 0x400;
constexpr u32 KPAD_MODE = 0x800;

// ---------------------------------------------------------------------------
// The VDP's record (Kesu.video), stored raw in savestates.

// Status bits of kesu_video::status.
constexpr u32 VDP_ST_PAL = 0x001;
constexpr u32 VDP_ST_DMA = 0x002;
constexpr u32 VDP_ST_HBLANK = 0x004;
constexpr u32 VDP_ST_VBLANK = 0x008;
constexpr u32 VDP_ST_COLLISION = 0x020;
constexpr u32 VDP_ST_VINT = 0x080;
constexpr u32 VDP_ST_FIFO_FULL = 0x100;
constexpr u32 VDP_ST_FIFO_EMPTY = 0x200;

// Pending interrupt bits of kesu_video::pending_irqs.
constexpr u8 VDP_INT_H = 0x10;
constexpr u8 VDP_INT_V = 0x20;

struct kesu_video {
    u8 reg[32];       // registers 0-31 as last written
    u32 command;      // latched command: first word in bits 16-31
    u8 command_half;  // 1 while only the first command word is written
    u8 access_type;   // data-port target decoded from command
    u16 addr;         // access address, advanced by register 15
    u32 status;       // stored VDP_ST_* bits
    u8 pending_irqs;  // VDP_INT_H, VDP_INT_V
    s8 fifo_slots;    // data-port writes counted in the current line
    u8 reserved[18];
};
static_assert(sizeof(kesu_video) == 64);
static_assert(offsetof(kesu_video, command) == 32);
static_assert(offsetof(kesu_video, command_half) == 36);
static_assert(offsetof(kesu_video, access_type) == 37);
static_assert(offsetof(kesu_video, addr) == 38);
static_assert(offsetof(kesu_video, status) == 40);
static_assert(offsetof(kesu_video, pending_irqs) == 44);
static_assert(offsetof(kesu_video, fifo_slots) == 45);

// ---------------------------------------------------------------------------
// The machine's small state (Kesu.m), stored raw in savestates.

struct kesu_misc {
    u8 rolling_counter;
    u8 z80Run;          // bit 0: the Z80 has its bus; bit 1: run since it got it back
    u8 pad6_phase[2];
    s16 scanline;       // -1 inside a block of the block frame
    u8 palette_dirty;
    u8 hw_version;
    u8 pal;             // 1 on a 50 Hz machine
    u8 sram_ctrl;
    u16 z80_bank;
    u16 z80_last_addr;
    u8 z80_fake_count;
    u8 reserved15;
    u8 pad6_timeout[2];
    u16 eeprom_address;
    u8 eeprom_bitcycle;
    u8 eeprom_shift;
    u8 reserved22[2];
    // DMA words not yet charged. 32 bits: it once held 16 with two zero
    // reserved bytes above, so states saved then read the same count.
    u32 dma_words_pending;
    u32 frame_counter;
};
static_assert(sizeof(kesu_misc) == 32);
static_assert(offsetof(kesu_misc, z80Run) == 1);
static_assert(offsetof(kesu_misc, pad6_phase) == 2);
static_assert(offsetof(kesu_misc, scanline) == 4);
static_assert(offsetof(kesu_misc, palette_dirty) == 6);
static_assert(offsetof(kesu_misc, hw_version) == 7);
static_assert(offsetof(kesu_misc, pal) == 8);
static_assert(offsetof(kesu_misc, sram_ctrl) == 9);
static_assert(offsetof(kesu_misc, z80_bank) == 10);
static_assert(offsetof(kesu_misc, z80_last_addr) == 12);
static_assert(offsetof(kesu_misc, z80_fake_count) == 14);
static_assert(offsetof(kesu_misc, pad6_timeout) == 16);
static_assert(offsetof(kesu_misc, eeprom_address) == 18);
static_assert(offsetof(kesu_misc, eeprom_bitcycle) == 20);
static_assert(offsetof(kesu_misc, eeprom_shift) == 21);
static_assert(offsetof(kesu_misc, dma_words_pending) == 24);
static_assert(offsetof(kesu_misc, frame_counter) == 28);

// ---------------------------------------------------------------------------
// The machine record.

// Guard words after work RAM: an instruction fetch that runs off the end of
// a RAM bank meets a JMP to its own address (0x4efa 0xfffe) or a line-F word
// here, both of which re-base the PC through the fetch map. Instructions are
// at most 10 bytes long, so 16 bytes catch every run off the end.
constexpr int KESU_RAM_GUARD_WORDS = 8;

struct kesu_machine {
    u8 ram[65536];      // work RAM, host-order words: byte a at (a ^ 1) & 0xffff
    u16 ram_guard[KESU_RAM_GUARD_WORDS];
    u16 vram[32768];    // video RAM, host-order words
    u8 zram[8192];      // Z80 RAM, plain bytes
    u8 io_regs[16];     // I/O port registers
    u16 cram[64];       // colour RAM
    u16 vsram[64];      // vertical scroll RAM, directly after cram
    u8 *rom;            // cartridge image (host-order words) or the Sega CD record
    u32 rom_size;       // bytes of image; 0 = nothing inserted
    kesu_misc m;
    kesu_video video;
};
static_assert(offsetof(kesu_machine, ram_guard) == sizeof(kesu_machine::ram));
static_assert(offsetof(kesu_machine, vsram) == offsetof(kesu_machine, cram) + sizeof(kesu_machine::cram));

extern kesu_machine Kesu;

// ---------------------------------------------------------------------------
// Save memory: battery RAM or a serial EEPROM.

struct kesu_sram {
    u8 *data;           // the save memory (calloc/free), NULL when there is none
    u32 size;           // bytes allocated at data; the battery file holds exactly these
    u32 start;          // first 68000 address of the window
    u32 end;            // last 68000 address of the window (inclusive); below start: no window
    u8 changed;         // set by writes; cleared by the frontend's battery file
    u8 eeprom_type;     // addressing scheme 0, 2 or 3
    u8 eeprom_lanes;    // bit 0: parity of SCL writes, bit 1: of SDA writes
    u8 eeprom_bit_scl;
    u8 eeprom_bit_sda_in;
    u8 eeprom_bit_sda_out;
};

extern kesu_sram KesuSram;

// ---------------------------------------------------------------------------
// Core globals written by the frontend.

extern u32 KesuOptions;
extern u32 KesuHwFlags;
extern s32 KesuRegionOverride;  // 0 header, 1 Japan NTSC, 2 Japan PAL, 4 USA, 8 Europe
extern s32 KesuAutoRegionOrder; // three 4-bit region codes, lowest nibble first
extern s32 KesuSkipFrame;       // non-zero: emulate without drawing
extern u32 KesuPads[2];
extern char KesuDebugText[1024];

// The main 68000's time base within the frame.
extern s32 cpu_cycles_done;
extern s32 cpu_cycles_aim;
extern u32 cpu_cycles_total;

extern u32 sound_split_flags;
extern s32 sound_samples_done;
extern s32 z80_run_start_cycle;
extern s32 z80_busreq_cycle;
extern u8 z80_fake_toggle;
extern u32 state_version;       // savestate format version, 0x133

// ---------------------------------------------------------------------------
// Hooks the frontend installs. Each is NULL until installed.

extern size_t (*areaRead)(void *buf, size_t size, size_t count, void *file);
extern size_t (*areaWrite)(const void *buf, size_t size, size_t count, void *file);
extern int (*areaEof)(void *file);
extern int (*areaSeek)(void *file, long offset, int whence);
extern int (*areaClose)(void *file);
extern void (*KesuMessage)(const char *text);
extern void (*KesuCartLoadProgress)(int percent);
extern void (*KesuCdLoadProgress)(int percent);
extern void (*KesuWriteSound)(int samples);
extern void (*KesuCdTrayOpened)(void);
extern int (*KesuCdTrayClose)(void);
extern void (*KesuStateProgress)(const char *text);

// ---------------------------------------------------------------------------
// The core's public operations.

int KesuInit(void);
void KesuExit(void);
int KesuReset(int hard);
int KesuRunFrame(void);
void KesuDrawFrameOnly(void);

int KesuCartLoad(struct kesu_file *f, u8 **rom, u32 *size);
int KesuCartInsert(u8 *rom, u32 size);

int KesuStateSaveLoad(int mode, void *file);
int KesuStateMemSaveLoad(int mode, void *block);
int state_cpu_pack(u8 *buf, int which);
int state_cpu_unpack(const u8 *buf, int which);

char *KesuDebugDump(void);

// Word fill and copy helpers.
void memset32(u32 *dst, u32 value, int n);
void memset32_noalloc(u32 *dst, u32 value, int n);
void memcpy32(u32 *dst, const u32 *src, int n);
void copy_words(u16 *dst, const u16 *src, int n);
void copy_be_words(u16 *dst, const u8 *src, int n);

// Machine services used by the hardware modules.
int io_pad_read(int port);
u32 z80_mem_read(u32 address);
void z80_mem_write(u32 address, u8 value);
int cpu_irq_ack(int level);
int vdp_dma_cycles(void);
