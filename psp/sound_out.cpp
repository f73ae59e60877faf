// The sound ring and the sound thread. The main thread's share per frame
// is a pointer bump and a compare; the thread plays whole blocks (two
// frames of stereo sound) in blocking calls, so the audio output's own
// buffering carries the sound across frame-time jitter.

#include "psp/sound_out.h"

#include <cstring>

#include "core/frontend.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "platform/platform.h"
#include "psp/psp.h"

alignas(4) s16 snd_ring[SND_RING_VALUES];
std::atomic<s16 *> snd_ring_end{snd_ring};
std::atomic<s16 *> snd_play_ptr{snd_ring};
std::atomic<int> samples_block;
std::atomic<int> samples_made;
std::atomic<int> samples_done;
std::atomic<int> sound_thread_exit;
std::atomic<int> sound_sem{-1};

static bool stereo_out() { return KesuOptions & KOPT_STEREO; }

int sound_block_values(int rate, int pal)
{
    const int block = pal ? 3528 : 2940;
    return rate < 22051 ? block / 2 : block;
}

int sound_start(void)
{
    const int stereo = stereo_out() ? 1 : 0;
    const int block = sound_block_values(KesuSoundRate, Kesu.m.pal);
    samples_block = block;
    snd_ring_end = snd_ring + 8 * block;
    log_printf("starting audio: %i, len: %i, stereo: %i, pal: %i, block samples: %i\n", KesuSoundRate,
               KesuSoundLen, stereo, Kesu.m.pal, block);
    // The channel gets the channel count the sound really has: mono values
    // handed to a two-channel output would play at twice the speed.
    const int channels = stereo ? 2 : 1;
    int ret = plat_audio_open(block / channels, KesuSoundRate, channels);
    if (ret < 0) return ret;

    KesuWriteSound = sound_frame_done;
    std::memset(snd_ring, 0, sizeof snd_ring);
    // The last block, silent, is the first thing played.
    snd_play_ptr = snd_ring + 7 * block;
    samples_done = 0;
    samples_made = block;
    KesuSoundOut = snd_ring;
    return 0;
}

void sound_stop(void)
{
    KesuSoundOut = nullptr;
    if (samples_done == 0) {
        // The thread never played: give it three silent blocks so that it
        // wakes and returns to its wait.
        std::memset(snd_ring, 0, 2 * samples_block * sizeof(s16));
        samples_made = 3 * samples_block;
        plat_sema_signal(sound_sem, 1);
    }
    psp_msleep(100);
    samples_done = 0;
    samples_made = 0;
    for (int i = 0; i < 16 && plat_audio_rest_samples() > 0; i++) psp_msleep(100);
    plat_audio_close();
}

void sound_frame_done(int samples)
{
    const int values = stereo_out() ? samples * 2 : samples;
    s16 *const end = snd_ring_end;
    KesuSoundOut += values;
    if (KesuSoundOut > end) log_printf("snd oflow %i!\n", (int)(KesuSoundOut - end));
    // What lies past the ring's end went into its spare room and is not
    // played.
    if (KesuSoundOut >= end) KesuSoundOut = snd_ring;
    samples_made += values;
    // A signal while "sndsem" is already up is lost and harmless: the
    // thread tests the counters whenever it wakes.
    if (samples_made - samples_done > 2 * samples_block) plat_sema_signal(sound_sem, 1);
}

// The next block after the one at snd_play_ptr, wrapping at the ring's end.
static void advance_play_ptr(int block)
{
    s16 *p = snd_play_ptr + block;
    snd_play_ptr = p >= snd_ring_end ? snd_ring : p;
}

int sound_thread(u32, void *)
{
    log_printf("sthr: started, priority %i\n", plat_thread_priority());
    for (;;) {
        if (sound_thread_exit) {
            log_printf("sthr: exit\n");
            return 0;
        }
        // One block length for the whole pass, even if a new sound run
        // sets another meanwhile.
        const int block = samples_block;
        if (samples_made - samples_done < block) {
            while (samples_made - samples_done <= 2 * samples_block && !sound_thread_exit) {
                int ret = plat_sema_wait(sound_sem, 1);
                if (ret < 0) {
                    // Without its semaphore the thread polls instead of spinning.
                    log_printf("sthr: sceKernelWaitSema: %i\n", ret);
                    plat_delay_us(1000);
                    break;
                }
            }
            continue;
        }
        int ret = plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX, snd_play_ptr);
        if (ret < 0)
            log_printf("sthr: sceAudio_E0727056: %08x; pos %i/%i\n", (u32)ret, samples_done.load(),
                       samples_made.load());
        samples_done += block;
        advance_play_ptr(block);
        // A backlog of three blocks is cut by one, keeping the delay bounded.
        if (samples_made - samples_done >= 3 * block) {
            samples_done += block;
            advance_play_ptr(block);
        }
    }
}

void sema_wait(int id)
{
    int ret = plat_sema_wait(id, 1);
    if (ret < 0) log_printf("sceKernelWaitSema(%08x) failed with %08x\n", (u32)id, (u32)ret);
}

void sema_signal(int id)
{
    int ret = plat_sema_signal(id, 1);
    if (ret < 0) log_printf("sceKernelSignalSema(%08x) failed with %08x\n", (u32)id, (u32)ret);
}
