#pragma once
// The Sega CD drive: commands, status reports, positions and the track table;
// the disc images behind it, the 75 Hz tick, the audio tracks and the
// read-ahead buffer over the data track.

#include "core/cd/mcd.h"

// Drive status codes (mcd_scd.status).
constexpr u32 CDD_ST_NODISC = 0;
constexpr u32 CDD_ST_PLAY = 0x100;
constexpr u32 CDD_ST_SCAN = 0x300;
constexpr u32 CDD_ST_REVERSE = 0x10000;
constexpr u32 CDD_ST_PAUSE = 0x400;
constexpr u32 CDD_ST_TRAY_OPEN = 0x500;
constexpr u32 CDD_ST_STOPPED = 0x900;

extern int cdd_disc_present;

int cdd_init(void);
void cdd_reset(void);
void cdc_cdd_reset(void);
void cdd_command(void);
void cdd_status_export(void);
u32 cdd_status_word(int reg, u32 w);
// Register 0x36 bit 0: the head is on the data track.
void set_data_track_bit(mcd_state *st, bool on);

int cdd_msf_to_lba(const u8 msf[3]);
void cdd_lba_to_msf(int lba, u8 msf[3]);
int cdd_msf_to_track(const u8 msf[3]);
int cdd_lba_to_track(int lba);
int cdd_track_start(int track);

// Disc images and the tick. cdd_load_image gives 0 or one of these.
constexpr int CDD_LOAD_UNREADABLE = -1; // the data track's file cannot be opened
constexpr int CDD_LOAD_NO_DATA = -2;    // the data track holds no whole sector
int cdd_load_image(const char *path, int is_bin);
void cdd_close_image(void);
void cdd_tick(void);
int cdd_read_sector(void);
int cdd_play_audio(void);

// Insert_CD puts the disc image at path into the drive (is_bin: raw
// 2352-byte sectors): 0 or the loader's error. KesuCdUnload takes it out.
int Insert_CD(const char *path, int is_bin);
void KesuCdUnload(void);

// The read-ahead buffer: its size in 2048-byte sectors (set by the
// frontend), set up while a game runs; cdbuf_read gives a data sector.
extern s32 KesuCdBufferSize;
void KesuCdBufferInit(void);
void KesuCdBufferFree(void);
void cdbuf_read(u8 *dst, int sector);

// Reopens the data track's file from path (after a power resume the old
// handle may no longer read), the read-ahead buffer started afresh: 0, -1
// when it cannot be opened (the drive then reads no data), 1 without a data
// track.
int mcd_reopen_data_track(const char *path);
// The MP3 file name of track table entry `index`, or NULL when it has none.
const char *mcd_track_path(int index);

// What the sound driver uses of the CD audio.
int mcd_cdda_playing(void);        // the drive plays an audio track
void mcd_cdda_keep_position(void); // keeps the audio track's position across a rerate
// Resumes the audio track from the kept position, when the kept track index
// names an entry of the track table.
void mcd_cdda_resume(void);
