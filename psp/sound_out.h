#pragma once
// The sound ring: eight blocks that the main thread fills frame by frame
// (the core writes each frame's samples at KesuSoundOut) and the thread
// "sndthread" plays block by block through the audio output. Counts are in
// 16-bit values (a stereo sample is two).

#include <atomic>

#include "core/types.h"

// Room for eight of the largest blocks and one 44100 Hz 50 Hz stereo frame
// more, so that a frame written just before the ring's end stays inside.
constexpr int SND_RING_VALUES = 29988;

// The main thread writes the ring's contents, KesuSoundOut and
// samples_made, and sets the block length and the ring's end when a sound
// run starts; the sound thread writes snd_play_ptr and samples_done. Every
// value the two threads share is atomic.
extern s16 snd_ring[SND_RING_VALUES];
extern std::atomic<s16 *> snd_ring_end;  // just past the eight blocks
extern std::atomic<s16 *> snd_play_ptr;  // next block to play (sound thread)

// Values per block: two frames of stereo sound at 22050 and 44100 Hz.
extern std::atomic<int> samples_block;
// Values made since sound start (main thread) and handed to the audio
// output (sound thread); their difference is the amount queued.
extern std::atomic<int> samples_made;
extern std::atomic<int> samples_done;
extern std::atomic<int> sound_thread_exit;
extern std::atomic<int> sound_sem;  // "sndsem": wakes the sound thread

// 3528 at 50 Hz, 2940 at 60 Hz, halved below 22051 Hz.
int sound_block_values(int rate, int pal);
// Starts a sound run for the core's current rate, region and stereo bit:
// the ring, the counters and the audio channel. 0, or the channel's error
// (then nothing is started).
int sound_start(void);
// Ends a sound run: lets the thread play out what is queued and releases
// the channel.
void sound_stop(void);
// The core's KesuWriteSound hook: the frame's samples are in place.
void sound_frame_done(int samples);
// Body of "sndthread".
int sound_thread(u32 args, void *argp);

// Semaphore wrappers that log failures.
void sema_wait(int id);
void sema_signal(int id);
