// The sound output channel.
//
// Windowed mode plays through an SDL device, fed by a FIFO of two blocks
// that the output call fills and the device's callback drains. Headless mode
// has a device of its own: it plays on the stand-in's clock (virtual or
// real) and the output call blocks as the real one would, or it takes every
// block at once.
//
// Either way the device holds the block playing and at most one more.

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/headless.h"
#include "platform/internal.h"

namespace plat {
namespace {

constexpr size_t CAPTURE_VALUES = 1u << 20;

struct Audio {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t room = PTHREAD_COND_INITIALIZER;  // the SDL FIFO has room, or the channel closed
    bool open = false;
    u32 generation = 0;  // counts opens, so a waiter notices a close and reopen
    int samples = 0, rate = 0, channels = 0;

    // Headless device: the queue plays without a pause from `run_start` on;
    // `run_frames` frames were handed to it since then.
    u64 run_start = 0;
    u64 run_frames = 0;

    // SDL device and its FIFO of 16-bit values.
    SDL_AudioDeviceID device = 0;
    std::vector<s16> fifo;
    size_t fifo_head = 0, fifo_fill = 0;

    u64 frames = 0, blocks = 0;
    std::vector<s16> capture = std::vector<s16>(CAPTURE_VALUES);
    u64 captured = 0;
};

Audio &au()
{
    static Audio *audio = new Audio;  // used by threads until the very end
    return *audio;
}

struct Locked {
    Locked() { pthread_mutex_lock(&au().lock); }
    ~Locked() { pthread_mutex_unlock(&au().lock); }
};

// Microseconds the headless device needs to play `frames` frames.
u64 play_time(u64 frames)
{
    return (frames * 1000000 + (u64)au().rate - 1) / (u64)au().rate;
}

// Frames still held by the headless device at time `now`.
u64 headless_fill(u64 now)
{
    Audio &a = au();
    u64 played = (now - a.run_start) * (u64)a.rate / 1000000;
    return a.run_frames > played ? a.run_frames - played : 0;
}

void sdl_callback(void *, Uint8 *stream, int len)
{
    Audio &a = au();
    Locked guard;
    size_t want = (size_t)len / 2;
    s16 *out = reinterpret_cast<s16 *>(stream);
    size_t take = std::min(want, a.fifo_fill);
    for (size_t i = 0; i < take; i++) {
        out[i] = a.fifo[a.fifo_head];
        a.fifo_head = (a.fifo_head + 1) % a.fifo.size();
    }
    a.fifo_fill -= take;
    std::memset(out + take, 0, (want - take) * 2);
    pthread_cond_broadcast(&a.room);
}

bool sdl_device_open(int samples, int rate, int channels)
{
    Audio &a = au();
    if (!sdl_init(SDL_INIT_AUDIO))
        return false;
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = (Uint8)channels;
    want.samples = 1024;
    while (want.samples > 256 && want.samples > samples)
        want.samples /= 2;
    want.callback = sdl_callback;
    a.fifo.assign((size_t)samples * channels * 2, 0);
    a.fifo_head = a.fifo_fill = 0;
    a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!a.device)
        return false;
    SDL_PauseAudioDevice(a.device, 0);
    return true;
}

// Keeps the values taken for plat_headless_audio_last.
void capture(const s16 *values, size_t count)
{
    Audio &a = au();
    for (size_t i = 0; i < count; i++)
        a.capture[(a.captured + i) % CAPTURE_VALUES] = values[i];
    a.captured += count;
}

}  // namespace

void audio_reset(void)
{
    plat_audio_close();
    Locked guard;
    au().frames = au().blocks = au().captured = 0;
}

}  // namespace plat

using namespace plat;

int plat_audio_open(int samples, int rate, int channels)
{
    if (samples < 1 || samples > 65536 || rate < 8000 || rate > 48000 || (channels != 1 && channels != 2))
        return PLAT_ERR_AUDIO_ARG;
    {
        Locked guard;
        Audio &a = au();
        if (a.open)
            return PLAT_ERR_AUDIO_BUSY;
        a.samples = samples;
        a.rate = rate;
        a.channels = channels;
        a.run_start = now_us();
        a.run_frames = 0;
    }
    // The SDL device is opened without the lock: its callback takes it.
    if (!settings().headless && !sdl_device_open(samples, rate, channels)) {
        std::fprintf(stderr, "morvalune: cannot open the sound device: %s\n", SDL_GetError());
        return PLAT_ERR_AUDIO_DEVICE;
    }
    Locked guard;
    au().open = true;
    au().generation++;
    return 0;
}

int plat_audio_output_blocking(int volume, const s16 *block)
{
    Audio &a = au();
    pthread_mutex_lock(&a.lock);
    if (!a.open || !block) {
        pthread_mutex_unlock(&a.lock);
        return a.open ? PLAT_ERR_AUDIO_ARG : PLAT_ERR_AUDIO_CLOSED;
    }
    u32 generation = a.generation;
    size_t values = (size_t)a.samples * a.channels;
    if (a.device) {
        while (a.open && a.generation == generation && a.fifo.size() - a.fifo_fill < values)
            pthread_cond_wait(&a.room, &a.lock);
    } else if (!settings().audio_instant) {
        u64 now = now_us();
        if (headless_fill(now) == 0) {
            // The device ran dry: it starts again with this block.
            a.run_start = now;
            a.run_frames = 0;
        }
        // Room for this block once no more than one block is left to play.
        if (a.run_frames > (u64)a.samples) {
            u64 ready = a.run_start + play_time(a.run_frames - a.samples);
            pthread_mutex_unlock(&a.lock);
            sleep_until_us(ready);
            pthread_mutex_lock(&a.lock);
        }
    }
    if (!a.open || a.generation != generation) {
        pthread_mutex_unlock(&a.lock);
        return PLAT_ERR_AUDIO_CLOSED;
    }
    std::vector<s16> scaled;
    const s16 *data = block;
    if (volume < PLAT_AUDIO_VOLUME_MAX) {
        int v = std::max(volume, 0);
        scaled.resize(values);
        for (size_t i = 0; i < values; i++)
            scaled[i] = (s16)((block[i] * v) / PLAT_AUDIO_VOLUME_MAX);
        data = scaled.data();
    }
    if (a.device) {
        size_t tail = (a.fifo_head + a.fifo_fill) % a.fifo.size();
        for (size_t i = 0; i < values; i++)
            a.fifo[(tail + i) % a.fifo.size()] = data[i];
        a.fifo_fill += values;
    } else {
        a.run_frames += (u64)a.samples;
    }
    capture(data, values);
    a.frames += (u64)a.samples;
    a.blocks++;
    int taken = a.samples;
    pthread_mutex_unlock(&a.lock);
    return taken;
}

int plat_audio_rest_samples(void)
{
    Locked guard;
    Audio &a = au();
    if (!a.open)
        return PLAT_ERR_AUDIO_CLOSED;
    if (a.device)
        return (int)(a.fifo_fill / (size_t)a.channels);
    if (settings().audio_instant)
        return 0;
    return (int)headless_fill(now_us());
}

int plat_audio_close(void)
{
    SDL_AudioDeviceID device;
    {
        Locked guard;
        Audio &a = au();
        if (!a.open && !a.device)
            return PLAT_ERR_AUDIO_CLOSED;
        a.open = false;
        device = a.device;
        a.device = 0;
        pthread_cond_broadcast(&a.room);
    }
    if (device)
        SDL_CloseAudioDevice(device);
    return 0;
}

void plat_headless_audio_stats(PlatAudioStats *stats)
{
    Locked guard;
    Audio &a = au();
    stats->open = a.open;
    stats->rate = a.rate;
    stats->channels = a.channels;
    stats->block_samples = a.samples;
    stats->frames = a.frames;
    stats->blocks = a.blocks;
}

int plat_headless_audio_last(s16 *out, int values)
{
    Locked guard;
    Audio &a = au();
    u64 count = std::min<u64>({(u64)std::max(values, 0), a.captured, CAPTURE_VALUES});
    u64 first = a.captured - count;
    for (u64 i = 0; i < count; i++)
        out[i] = a.capture[(first + i) % CAPTURE_VALUES];
    return (int)count;
}
