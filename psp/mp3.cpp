// CD audio tracks from MP3 files: a decode thread turns one frame at a time
// into 1152 stereo samples, one frame ahead of the mixer, and the core's
// sound renderer mixes them into its frame at the output rate.
//
// "p_mp3busy_sem" guards the file, its read position and the slots;
// "p_mp3job_sem" asks the thread for one frame. The mixer does not count
// on the decode thread running first: every job is counted when asked for
// and when done, and whoever needs a job finished waits for the counts to
// meet, so no sample is mixed before it was decoded.
//
// Who touches what: a job writes the read position and its slot (samples
// and where the frame lay in the file); the main thread reads them only
// once that job is done, and it changes the file, the read position and the
// slot to fill only while no job runs. The waits and the job semaphore put
// those accesses in order; the main thread's own counters are its alone.
//
// In the synchronous mode (programs without the decode thread) a job runs
// at once on the caller's thread, when it is asked for.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "platform/audio.h"
#include "platform/io.h"
#include "platform/kernel.h"
#include "psp/mp3.h"
#include "psp/mp3_frames.h"

int mp3_error;

namespace {

constexpr int FRAME_SAMPLES = PLAT_MP3_FRAME_SAMPLES;
constexpr int DECODE_PRIORITY = 30;
constexpr int DECODE_STACK = 8 * 1024;

int mp3_fd = -1;
std::string mp3_fname;   // the open file's name, empty: none
s64 mp3_foffs;           // file offset of the next byte to read (the decoder's)
s64 mp3_flen;            // file length

u8 mp3_in_buf[2][MP3_INPUT_BYTES];
s16 mp3_pcm[2][FRAME_SAMPLES * 2];   // contiguous: buffer 1 follows buffer 0
static_assert(sizeof mp3_pcm == 2 * PLAT_MP3_PCM_BYTES);

// What a job put into its slot: the bytes of the file it decoded (for a
// slot of silence, the bytes it read in vain) and read_next_frame's result
// (> 0 a frame, 0 the end of the file, < 0 none found).
struct decoded_frame {
    s64 begin, end;
    int found;
};
decoded_frame mp3_slot[2];

// The main thread's.
int mp3_avail;           // decoded sample frames not yet mixed
int mp3_read_pos;        // next sample frame to mix in mp3_read_buf
int mp3_read_buf;
int mp3_decode_buf;      // the slot the next decode fills
int mp3_decode_pending;  // a decode was asked for and its samples are not yet counted
bool mp3_track_end;      // a job met the end of the file: nothing comes after what is decoded
int mp3_start_pos = -1;  // the position of the last start while nothing of it was mixed, else -1

int mp3_initialized;
bool mp3_threaded;
std::atomic<int> mp3_stop;
int busy_sem = -1;
int job_sem = -1;
PlatMp3 *codec;

// Decode jobs asked for and done; the thread's end.
std::mutex job_mutex;
std::condition_variable job_cond;
u32 jobs_asked, jobs_done;
bool thread_running;

int file_read(void *, u8 *buf, int bytes) { return mp3_fd >= 0 ? plat_io_read(mp3_fd, buf, u32(bytes)) : -1; }
s64 file_seek(void *, s64 offset) { return mp3_fd >= 0 ? plat_io_lseek(mp3_fd, offset, PLAT_SEEK_SET) : -1; }
const mp3_reader file_reader = {file_read, file_seek, nullptr};

int read_next_frame(int slot) { return mp3_read_next_frame(file_reader, &mp3_foffs, mp3_flen, mp3_in_buf[slot]); }

void busy_take(void)
{
    if (busy_sem >= 0) plat_sema_wait(busy_sem, 1);
}

void busy_give(void)
{
    if (busy_sem >= 0) plat_sema_signal(busy_sem, 1);
}

// Until every job asked for is done (or the thread has gone; without a
// thread every job is done when asked for).
void wait_jobs_done(void)
{
    std::unique_lock<std::mutex> lock(job_mutex);
    job_cond.wait(lock, [] { return jobs_done == jobs_asked || !thread_running; });
}

// One job: the next frame from the read position, decoded into slot
// mp3_decode_buf; silence when there is none.
void decode_job(void)
{
    busy_take();
    const int slot = mp3_decode_buf;
    const s64 from = mp3_foffs;
    const int n = read_next_frame(slot);
    int rc = -1;
    if (n > 0) {
        rc = plat_mp3_decode(codec, mp3_in_buf[slot], n, mp3_pcm[slot], PLAT_MP3_PCM_BYTES);
        if (rc < 0) log_printf("sceAudiocodecDecode failed with %08x\n", (u32)rc);
    }
    // No frame: the slot plays silence rather than what it held before.
    if (rc < 0) std::memset(mp3_pcm[slot], 0, PLAT_MP3_PCM_BYTES);
    mp3_slot[slot] = {n > 0 ? mp3_foffs - n : from, mp3_foffs, n};
    busy_give();
}

// Asks for the frame of slot mp3_decode_buf.
void ask_decode(void)
{
    mp3_decode_pending = 1;
    if (!mp3_threaded) {
        decode_job();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        jobs_asked++;
    }
    plat_sema_signal(job_sem, 1);
    plat_delay_us(1);
}

// Takes in the frame asked for: its samples count, or the track ends.
void collect_decode(void)
{
    wait_jobs_done();
    mp3_decode_pending = 0;
    if (mp3_slot[mp3_decode_buf].found == 0) mp3_track_end = true;
    else mp3_avail += FRAME_SAMPLES;
}

void close_file(void)
{
    if (mp3_fd >= 0) plat_io_close(mp3_fd);
    mp3_fd = -1;
}

int decode_thread(u32, void *)
{
    log_printf("decode_thread started with id %08x, priority %i\n", (u32)plat_thread_self(), plat_thread_priority());
    while (!mp3_stop) {
        if (plat_sema_wait(job_sem, 1) < 0) break;
        if (mp3_stop) break;
        decode_job();
        {
            std::lock_guard<std::mutex> lock(job_mutex);
            jobs_done++;
        }
        job_cond.notify_all();
    }
    log_printf("leaving decode thread\n");
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        thread_running = false;
    }
    job_cond.notify_all();
    return 0;
}

void delete_semas(void)
{
    if (job_sem >= 0) plat_sema_delete(job_sem);
    if (busy_sem >= 0) plat_sema_delete(busy_sem);
    job_sem = busy_sem = -1;
}

int init_failed(int rc)
{
    delete_semas();
    plat_mp3_close(codec);
    codec = nullptr;
    mp3_error = rc;
    mp3_initialized = 0;
    return 1;
}

int start_player(bool threaded)
{
    int rc = 0;
    codec = plat_mp3_open(&rc);
    if (!codec) {
        log_printf("sceAudiocodecInit failed with %08x\n", (u32)rc);
        return init_failed(rc);
    }
    mp3_threaded = threaded;
    jobs_asked = jobs_done = 0;
    mp3_stop = 0;
    if (threaded) {
        job_sem = plat_sema_create("p_mp3job_sem", 0, 1);
        busy_sem = job_sem >= 0 ? plat_sema_create("p_mp3busy_sem", 1, 1) : -1;
        if (job_sem < 0 || busy_sem < 0) {
            rc = job_sem < 0 ? job_sem : busy_sem;
            log_printf("sceKernelCreateSema() failed: %08x\n", (u32)rc);
            return init_failed(rc);
        }
        const int thread = plat_thread_create("mp3decode_thread", decode_thread, DECODE_PRIORITY, DECODE_STACK);
        if (thread < 0) {
            log_printf("failed to create decode thread: %08x\n", (u32)thread);
            return init_failed(thread);
        }
        thread_running = true;
        rc = plat_thread_start(thread, 0, nullptr);
        if (rc < 0) {
            thread_running = false;
            log_printf("failed to start decode thread: %08x\n", (u32)rc);
            return init_failed(rc);
        }
    }
    mp3_initialized = 1;
    mp3_error = 0;
    return 0;
}

}  // namespace

int mp3_init(void) { return start_player(true); }

int mp3_init_synchronous(void) { return start_player(false); }

void mp3_deinit(void)
{
    log_printf("mp3_deinit, initialized=%i\n", mp3_initialized);
    if (!mp3_initialized) return;
    wait_jobs_done();
    if (mp3_threaded) {
        mp3_stop = 1;
        plat_sema_signal(job_sem, 1);
        std::unique_lock<std::mutex> lock(job_mutex);
        job_cond.wait(lock, [] { return !thread_running; });
    }
    close_file();
    mp3_fname.clear();
    delete_semas();
    plat_mp3_close(codec);
    codec = nullptr;
    mp3_initialized = 0;
}

void mp3_start_play(const char *fname, int pos)
{
    if (!mp3_initialized || !fname) return;
    log_printf("mp3_start_play(%s) @ %i\n", fname, pos);
    wait_jobs_done();
    busy_take();
    if (mp3_fd < 0 || mp3_fname != fname) {
        close_file();
        mp3_fname.clear();
        mp3_fd = plat_io_open(fname, PLAT_O_RDONLY, 0);
        if (mp3_fd < 0) {
            mp3_fd = -1;
            log_printf("sceIoOpen(%s) failed\n", fname);
            busy_give();
            return;
        }
        mp3_flen = plat_io_lseek(mp3_fd, 0, PLAT_SEEK_END);
        if (mp3_flen < 0) mp3_flen = 0;
        mp3_fname = fname;
    }
    pos = std::clamp(pos, 0, 1024);
    mp3_foffs = s64(pos) * mp3_flen / 1024;
    plat_io_lseek(mp3_fd, mp3_foffs, PLAT_SEEK_SET);
    log_printf("seek %i: %lli/%lli\n", pos, (long long)mp3_foffs, (long long)mp3_flen);
    mp3_avail = mp3_read_pos = mp3_read_buf = mp3_decode_buf = 0;
    mp3_track_end = false;
    // Until something of it is mixed, the position is the one given: a byte
    // offset turned back into 1024ths could be one less.
    mp3_start_pos = pos;
    busy_give();
    ask_decode();
}

void mp3_update(s32 *buffer, int length)
{
    if (mp3_fd < 0 || length <= 0) return;
    const int step = cdda_source_step();
    const int need = length * step;
    if (mp3_decode_pending && mp3_avail < need) collect_decode();
    // Not enough decoded (the track has ended): nothing is mixed.
    if (mp3_avail < need) return;
    const int left = FRAME_SAMPLES - mp3_read_pos;
    if (left >= need) {
        cdda_mix(buffer, mp3_pcm[mp3_read_buf] + mp3_read_pos * 2, length);
        mp3_read_pos += need;
    } else if (mp3_read_buf == 0) {
        // Buffer 1 follows buffer 0: one run across both.
        cdda_mix(buffer, mp3_pcm[0] + mp3_read_pos * 2, length);
        mp3_read_buf = 1;
        mp3_read_pos = need - left;
    } else {
        s32 *rest = buffer + cdda_mix(buffer, mp3_pcm[1] + mp3_read_pos * 2, left / step);
        cdda_mix(rest, mp3_pcm[0], (need - left) / step);
        mp3_read_buf = 0;
        mp3_read_pos = need - left;
    }
    mp3_avail -= need;
    mp3_start_pos = -1;
    if (!mp3_decode_pending && !mp3_track_end) {
        mp3_decode_buf ^= 1;
        ask_decode();
    }
}

int mp3_get_offset(void)
{
    u32 offs1024 = 0;
    s64 played = 0;
    const bool playing = (KesuHwFlags & KHW_MCD) && (KesuOptions & KOPT_MCD_CDDA) && mcd_cdda_playing();
    if (playing && mp3_fd >= 0 && mp3_flen / 8 > 0) {
        if (mp3_start_pos >= 0) {
            offs1024 = u32(mp3_start_pos);
            played = s64(mp3_start_pos) * mp3_flen / 1024;
        } else {
            // The frame being mixed, and the share of it that was.
            const decoded_frame &f = mp3_slot[mp3_read_buf];
            played = f.begin + (f.end - f.begin) * mp3_read_pos / FRAME_SAMPLES;
            offs1024 = u32(u64(played) * 128 / u64(mp3_flen / 8));
        }
    }
    log_printf("offs1024=%u (%lli/%lli)\n", offs1024, (long long)played, (long long)mp3_flen);
    return int(offs1024);
}

int mp3_get_bitrate(const char *fname)
{
    wait_jobs_done();
    busy_take();
    close_file();
    int result = -1;
    mp3_fd = plat_io_open(fname, PLAT_O_RDONLY, 0);
    if (mp3_fd < 0) {
        mp3_fd = -1;
        log_printf("sceIoOpen(%s) failed\n", fname);
    } else {
        mp3_flen = plat_io_lseek(mp3_fd, 0, PLAT_SEEK_END);
        plat_io_lseek(mp3_fd, 0, PLAT_SEEK_SET);
        mp3_foffs = 0;
        const u8 *h = mp3_in_buf[0];
        if (read_next_frame(0) <= 0) log_printf("read_next_frame() failed (%s)\n", fname);
        else if (h[2] & 0x0c) log_printf("unsupported samplerate (%s)\n", fname);
        else if (mp3_bitrates[h[2] >> 4] == 0) log_printf("unsupported bitrate (%s)\n", fname);
        else result = mp3_bitrates[h[2] >> 4];
    }
    close_file();
    mp3_fname.clear();
    busy_give();
    if (result < 0) mp3_error = -1;
    return result;
}

void mp3_reopen_file(void)
{
    if (mp3_fname.empty()) return;
    log_printf("mp3_reopen_file(%s)\n", mp3_fname.c_str());
    wait_jobs_done(); // the decode thread may be reading the old handle
    close_file();
    mp3_fd = plat_io_open(mp3_fname.c_str(), PLAT_O_RDONLY, 0);
    if (mp3_fd < 0) mp3_fd = -1;
    else plat_io_lseek(mp3_fd, mp3_foffs, PLAT_SEEK_SET);
    log_printf("mp3_reopen_file %s\n", mp3_fd >= 0 ? "ok" : "failed");
}
