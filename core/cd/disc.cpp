// The disc behind the Sega CD drive: the data track's image (ISO or BIN
// sectors, plain, zipped or CSO, through the ROM file layer), the audio
// tracks found beside it as MP3 files, the drive's 75 Hz tick, the start of
// audio playback and the read-ahead buffer over the data track.
//
// The track table in the machine record holds no host pointers: a track's
// `handle` is its table index + 1 into `track_files`, which keeps the data
// track's open file and the audio tracks' file names.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/cd/cdd.h"
#include "core/file.h"
#include "core/frontend.h"
#include "core/kesu.h"

s32 KesuCdBufferSize;

namespace {

struct track_file {
    kesu_file *file;    // the data track's image
    char *path;         // an audio track's MP3 file name
};
track_file track_files[MCD_TOC_SIZE];

constexpr int PATH_MAX_USED = 1023;   // a longer image path is used by its first 1023 characters
constexpr int AUDIO_TRACKS_MAX = MCD_TOC_SIZE - 2; // entry 0 the data track, one entry the lead-out
constexpr int RAW_SECTOR = 2352;
constexpr int DATA_SECTOR = 2048;
constexpr int RAW_DATA_OFFSET = 16;   // sync and header before a raw sector's data
constexpr int RAW_TAIL = RAW_SECTOR - DATA_SECTOR; // 304: what a 2352-byte read runs past a slot

// The read-ahead buffer: slot i holds sector cdbuf_start + i while
// cdbuf_valid is set. cdbuf_size is the slot count allocated, which a later
// change of KesuCdBufferSize does not alter until the next init.
u8 *cdbuf_data;
int cdbuf_size;
bool cdbuf_valid;
int cdbuf_start;
int cdbuf_reads, cdbuf_hits;

kesu_file *data_file(void) { return track_files[0].file; }

void progress(int percent)
{
    if (KesuCdLoadProgress) KesuCdLoadProgress(percent);
}

void set_position(cd_track &t, int lba)
{
    u8 msf[3];
    cdd_lba_to_msf(lba, msf);
    t.m = msf[0];
    t.s = msf[1];
    t.f = msf[2];
}

// The size of a file that opens for reading and whose end can be sought,
// else -1.
long long audio_file_size(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) return -2;
    long long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size;
}

// Tries one candidate audio file: -2 when it cannot be opened, -1 when it
// is not a usable track, else 0 with its size and bit rate / 8.
int try_audio_file(const std::string &path, long long *size, int *b)
{
    *size = audio_file_size(path.c_str());
    if (*size == -2) return -2;
    if (*size < 0) return -1;
    *b = s16(mp3_get_bitrate(path.c_str())) >> 3;
    return *b > 0 ? 0 : -1;
}

// False when its name cannot be kept; the entry is then left empty.
bool add_audio_track(mcd_state *st, int k, const std::string &path, long long size, int b, s64 *sum)
{
    cd_track &t = st->toc[k];
    char *copy = static_cast<char *>(std::malloc(path.size() + 1));
    if (!copy) return false;
    std::memcpy(copy, path.c_str(), path.size() + 1);
    track_files[k].path = copy;
    t.handle = u32(k + 1);
    set_position(t, int(std::min<s64>(*sum, 0x7fffff00)));
    t.type = CT_MP3;
    t.kbps = s16(b);
    const s64 length = s64(size) * 75 / (s64(b) * 1000);
    t.length = s32(std::min<s64>(length, 0x7fffffff));
    *sum += t.length;
    return true;
}

// The audio tracks beside the image: for each number one MP3 file by the
// first of the name patterns that gives a usable file.
int find_audio_tracks(mcd_state *st, const char *path, s64 *sum)
{
    static constexpr const char *patterns[] = {"%02d.mp3", " %02d.mp3", "-%02d.mp3", "_%02d.mp3", " - %02d.mp3",
                                               "%d.mp3",   " %d.mp3",   "-%d.mp3",   "_%d.mp3",   " - %d.mp3"};
    const size_t len = std::min<size_t>(std::strlen(path), PATH_MAX_USED);
    const std::string used(path, len);
    // The name without its extension; a name too short for one has none.
    const std::string base = used.substr(0, len >= 4 ? len - 4 : 0);
    int k = 1;
    for (int n = 0; n < 100 && k <= AUDIO_TRACKS_MAX; n++) {
        if (n >= 2) progress(n);
        // From 10 on the "%d" patterns name the files the "%02d" ones tried.
        const size_t tried = n >= 10 ? std::size(patterns) / 2 : std::size(patterns);
        for (size_t i = 0; i < tried; i++) {
            const char *pattern = patterns[i];
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, pattern, n);
            const size_t suffix_len = std::strlen(suffix);
            std::string candidate = base + suffix;
            long long size;
            int b = 0;
            int r = try_audio_file(candidate, &size, &b);
            // Game 02.mp3 beside Game 01.iso: the number in place of the image's own.
            if (r == -2 && n >= 2 && suffix_len < len) {
                candidate = used.substr(0, len - suffix_len) + suffix;
                r = try_audio_file(candidate, &size, &b);
            }
            if (r == 0) {
                if (add_audio_track(st, k, candidate, size, b, sum)) k++;
                break;
            }
        }
    }
    return k;
}

s64 sector_offset(int sector, bool bin) { return bin ? s64(sector) * RAW_SECTOR + RAW_DATA_OFFSET : s64(sector) * DATA_SECTOR; }

bool seek_to(kesu_file *f, s64 offset)
{
    if (offset < 0 || offset > 0x7fffffff) return false;
    return KesuFileSeek(f, int(offset), SEEK_SET) == int(offset);
}

bool skip(kesu_file *f, int bytes) { return KesuFileSeek(f, bytes, SEEK_CUR) >= 0; }

// Reads bytes into dst; what the file does not give (its end, a failure)
// reads as zeros.
void read_bytes(kesu_file *f, u8 *dst, int bytes)
{
    int got = f ? KesuFileRead(dst, u32(bytes), f) : 0;
    if (got < 0) got = 0;
    if (got < bytes) std::memset(dst + got, 0, size_t(bytes - got));
}

// Fills `count` slots from sector on; the file stands at the sector's data.
void fill_slots(kesu_file *f, bool bin, int count)
{
    if (!bin) {
        read_bytes(f, cdbuf_data, count * DATA_SECTOR);
        return;
    }
    // Raw sectors: as many as fit are read in one go and compacted; the
    // rest one by one, the last without the 304 bytes after its data.
    const int m = int(s64(count) * DATA_SECTOR / RAW_SECTOR);
    if (m > 0) {
        read_bytes(f, cdbuf_data, m * RAW_SECTOR);
        for (int i = 1; i < m; i++) std::memmove(cdbuf_data + i * DATA_SECTOR, cdbuf_data + i * RAW_SECTOR, DATA_SECTOR);
    }
    for (int i = m; i < count - 1; i++) read_bytes(f, cdbuf_data + i * DATA_SECTOR, RAW_SECTOR);
    read_bytes(f, cdbuf_data + (count - 1) * DATA_SECTOR, DATA_SECTOR);
    skip(f, RAW_TAIL);
}

}  // namespace

// ---------------------------------------------------------------------------
// Inserting and closing a disc.

int Insert_CD(const char *path, int is_bin)
{
    cdd_disc_present = 0;
    mcd_state *st = mcd();
    if (st) st->scd.status = CDD_ST_NODISC;
    if (!path) return 0;
    const int r = cdd_load_image(path, is_bin);
    if (r != 0) return r;
    cdd_disc_present = 1;
    st->scd.status = CDD_ST_PAUSE;
    return 0;
}

int cdd_load_image(const char *path, int is_bin)
{
    progress(1);
    cdd_close_image();
    mcd_state *st = mcd();
    if (!st || !path) return CDD_LOAD_UNREADABLE;
    cd_track &data = st->toc[0];
    data.type = is_bin ? CT_BIN : CT_ISO;
    kesu_file *f = KesuFileOpen(path);
    if (!f) {
        data.length = 0;
        data.type = CT_NONE;
        return CDD_LOAD_UNREADABLE;
    }
    const u32 sectors = is_bin ? f->size / RAW_SECTOR : f->size >> 11;
    if (sectors == 0) {
        // Not one whole sector: nothing a drive could read.
        KesuFileClose(f);
        data.type = CT_NONE;
        return CDD_LOAD_NO_DATA;
    }
    track_files[0].file = f;
    data.handle = 1;
    data.length = s32(sectors);
    f->size = sectors;
    set_position(data, 0);

    s64 sum = data.length;
    const int k = find_audio_tracks(st, path, &sum);
    st->track_count = k;
    set_position(st->toc[k], int(std::min<s64>(sum, 0x7fffff00)));
    progress(100);
    return 0;
}

void cdd_close_image(void)
{
    if (track_files[0].file) KesuFileClose(track_files[0].file);
    for (track_file &t : track_files) {
        std::free(t.path);
        t = {};
    }
    cdbuf_valid = false;
    if (mcd_state *st = mcd()) {
        std::memset(st->toc, 0, sizeof st->toc);
        st->track_count = 0;
    }
}

int mcd_reopen_data_track(const char *path)
{
    kesu_file *&f = track_files[0].file;
    if (!f) return 1;
    KesuFileClose(f);
    f = KesuFileOpen(path);
    cdbuf_valid = false; // the new handle stands at the file's start
    return f ? 0 : -1;
}

const char *mcd_track_path(int index)
{
    const mcd_state *st = mcd();
    if (!st || index < 0 || index >= MCD_TOC_SIZE || st->toc[index].handle != u32(index + 1)) return nullptr;
    return track_files[index].path;
}

// ---------------------------------------------------------------------------
// The tick and the sectors.

void cdd_tick(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    mcd_scd &scd = st->scd;
    if (scd.flags & SCD_READING) {
        set_data_track_bit(st, scd.track == 1);
        if (scd.delay > 0) scd.delay--;
        else cdd_read_sector();
    }
    if (scd.report_pending) {
        scd.report_pending = 0;
        cdd_status_export();
    }
    if (scd.status == CDD_ST_SCAN) {
        scd.lba += 10;
        cdc_header_update();
    } else if (scd.status == (CDD_ST_SCAN | CDD_ST_REVERSE)) {
        scd.lba = std::max(scd.lba - 10, -150);
        cdc_header_update();
    }
}

int cdd_read_sector(void)
{
    mcd_state *st = mcd();
    if (!st) return -1;
    const bool data = st->s68k_regs[0x36] & 1;
    if (data && !data_file()) return -1;
    cdc_header_update();
    mcd_cdc &c = st->cdc;
    const u8 ctrl0 = u8(c.ctrl);
    if (!data) {
        c.wa = (c.wa + RAW_SECTOR) & 0x7fff;
        c.pt = (c.pt + RAW_SECTOR) & 0x7fff;
        st->scd.lba++;
        if (!(ctrl0 & 0x80)) return 0;
    } else {
        if (!(ctrl0 & 0x80)) return 0; // the drive waits for the decoder
        if (ctrl0 & 0x04) {
            const s32 last = st->toc[0].length - 1;
            const int s = std::clamp<s32>(st->scd.lba, 0, std::max(last, 0));
            c.wa = (c.wa + RAW_SECTOR) & 0x7fff;
            st->scd.lba++;
            c.pt = (c.pt + RAW_SECTOR) & 0x7fff;
            for (int i = 0; i < 4; i++) c.buffer[c.pt + i] = u8(c.head >> (8 * i));
            cdbuf_read(c.buffer + c.pt + 4, s);
        }
    }
    // The decoder's status, and its interrupt.
    u32 stat = c.stat & 0x0000ff00;
    const u8 ctrl1 = u8(c.ctrl >> 8);
    stat |= 0x80;
    stat |= u32((ctrl0 & 0x10) ? (ctrl1 & 0x08) : (ctrl1 & 0x0c)) << 16;
    stat |= u32((ctrl0 & 0x02) ? 0x20 : 0) << 24;
    c.stat = stat;
    if (c.ifctrl & 0x20) {
        if (st->s68k_regs[0x33] & 0x20) s68k_irq_raise(5);
        c.read_flags = 0;
        c.ifstat &= ~0x20u;
    }
    return 0;
}

int cdd_play_audio(void)
{
    mcd_state *st = mcd();
    if (!st) return 1;
    const int i = int(st->scd.track) - 1;
    st->m.cdda_track = u8(i);
    if (i < 0 || i >= MCD_TOC_SIZE || st->toc[i].handle == 0) return 1;
    const cd_track &t = st->toc[i];
    if (t.type != CT_MP3) return 3;
    const char *path = mcd_track_path(i);
    if (!path) return 1;
    const s64 p = s64(st->scd.lba) - cdd_track_start(int(st->scd.track));
    const int offset = p <= 0 || t.length <= 0 ? 0 : int(std::min<s64>((p << 10) / t.length, 0x7fffffff));
    mp3_start_play(path, offset);
    return 0;
}

// ---------------------------------------------------------------------------
// CD audio as the sound driver and the savestates see it.

int mcd_cdda_playing(void)
{
    const mcd_state *st = mcd();
    return st && !(st->s68k_regs[0x36] & 1) && (st->scd.flags & SCD_READING);
}

void mcd_cdda_keep_position(void)
{
    mcd_state *st = mcd();
    if (st && st->m.cdda_track != 0) st->m.cdda_offs1024 = u16(mp3_get_offset());
}

void mcd_cdda_resume(void)
{
    const mcd_state *st = mcd();
    if (!st || st->m.cdda_track == 0 || st->m.cdda_track >= st->track_count) return;
    if (const char *path = mcd_track_path(st->m.cdda_track)) mp3_start_play(path, st->m.cdda_offs1024);
}

// ---------------------------------------------------------------------------
// The read-ahead buffer.

void cdbuf_read(u8 *dst, int sector)
{
    const mcd_state *st = mcd();
    kesu_file *f = data_file();
    const bool bin = st && st->toc[0].type == CT_BIN;
    cdbuf_reads++;
    const int size = cdbuf_size;
    if (size <= 0) {
        if (!f || !seek_to(f, sector_offset(sector, bin))) std::memset(dst, 0, DATA_SECTOR);
        else read_bytes(f, dst, DATA_SECTOR);
        return;
    }
    const s64 from_start = cdbuf_valid ? s64(sector) - cdbuf_start : -1;
    if (from_start >= 0 && from_start < size) {
        cdbuf_hits++;
        std::memcpy(dst, cdbuf_data + from_start * DATA_SECTOR, DATA_SECTOR);
        return;
    }
    if (!f) {
        std::memset(dst, 0, DATA_SECTOR);
        return;
    }
    // After a fill the file stands at the sector after the buffered ones.
    bool positioned = cdbuf_valid && from_start == size;
    if (!positioned && !seek_to(f, sector_offset(sector, bin))) {
        // Past what the file layer can reach: nothing to read there.
        std::memset(dst, 0, DATA_SECTOR);
        return;
    }
    int count = size;
    const s64 back = cdbuf_valid ? s64(cdbuf_start) - sector : 0;
    const bool step_back = back > 0 && back < size;
    if (step_back) {
        count = int(back);
        std::memmove(cdbuf_data + count * DATA_SECTOR, cdbuf_data, size_t(size - count) * DATA_SECTOR);
    }
    if (count >= 512 && KesuMessage) KesuMessage("Buffering data...");
    fill_slots(f, bin, count);
    std::memcpy(dst, cdbuf_data, DATA_SECTOR);
    cdbuf_start = sector;
    cdbuf_valid = true;
    if (step_back) seek_to(f, sector_offset(cdbuf_start + size, bin));
}

void KesuCdBufferInit(void)
{
    cdbuf_valid = false;
    cdbuf_start = 0;
    cdbuf_reads = cdbuf_hits = 0;
    cdbuf_size = 0;
    if (KesuCdBufferSize < 2) {
        KesuCdBufferSize = 0;
        return;
    }
    while (KesuCdBufferSize > 0) {
        const size_t bytes = size_t(KesuCdBufferSize) * DATA_SECTOR + RAW_TAIL;
        if (void *p = std::realloc(cdbuf_data, bytes)) {
            cdbuf_data = static_cast<u8 *>(p);
            cdbuf_size = KesuCdBufferSize;
            return;
        }
        KesuCdBufferSize /= 2;
    }
    std::free(cdbuf_data);
    cdbuf_data = nullptr;
}

void KesuCdBufferFree(void)
{
    std::free(cdbuf_data);
    cdbuf_data = nullptr;
    cdbuf_size = 0;
    cdbuf_valid = false;
    if (cdbuf_reads != 0)
        log_printf("%05i:%03i: CD buffer hits: %i/%i (%i%%)\n\n", int(Kesu.m.frame_counter), int(Kesu.m.scanline), cdbuf_hits,
                   cdbuf_reads, int(s64(cdbuf_hits) * 100 / cdbuf_reads));
}
