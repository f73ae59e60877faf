#pragma once
// Sound output: one sample-rate-converting channel written one block at a
// time in blocking calls; and the MP3 codec for CD audio tracks.

#include "core/types.h"

constexpr int PLAT_AUDIO_VOLUME_MAX = 0x8000;
constexpr int PLAT_ERR_AUDIO_BUSY = (int)0x80260001;     // the channel is already reserved
constexpr int PLAT_ERR_AUDIO_CLOSED = (int)0x80260002;   // no channel reserved
constexpr int PLAT_ERR_AUDIO_DEVICE = (int)0x80260003;   // the host's device cannot be opened
constexpr int PLAT_ERR_AUDIO_ARG = (int)0x80260004;      // bad block length, rate or channels

// Reserves the channel for blocks of `samples` sample frames (1-65536) at
// `rate` Hz (8000-48000) with 1 (mono) or 2 (interleaved stereo) channels:
// open it with the channel count the sound really has.
int plat_audio_open(int samples, int rate, int channels);
// Plays one block of `samples` frames of signed 16-bit values at volume
// 0 - PLAT_AUDIO_VOLUME_MAX. Blocks until the device has room for it: the
// device holds the block playing and at most one more. Returns the frames
// taken, or a negative error.
int plat_audio_output_blocking(int volume, const s16 *block);
// Sample frames handed over but not yet played.
int plat_audio_rest_samples(void);
// Releases the channel; what it still holds is dropped.
int plat_audio_close(void);

// MP3 decoding (MPEG audio layer III), one frame per call.
constexpr int PLAT_MP3_FRAME_SAMPLES = 1152;
constexpr int PLAT_MP3_PCM_BYTES = PLAT_MP3_FRAME_SAMPLES * 4;  // stereo 16-bit
constexpr int PLAT_ERR_MP3_INIT = (int)0x807f0001;
constexpr int PLAT_ERR_MP3_DECODE = (int)0x807f0002;

struct PlatMp3;  // one decoder; frames of one stream go through one decoder
// Returns a decoder, or NULL (then *error, when not NULL, holds the error).
PlatMp3 *plat_mp3_open(int *error);
// Decodes the whole frame of frame_len bytes at frame into pcm, which holds
// out_bytes (at least PLAT_MP3_PCM_BYTES): 1152 interleaved stereo frames
// (a mono stream is doubled onto both channels; what the frame does not
// fill is silence). 0, or PLAT_ERR_MP3_DECODE when the data is not a frame
// (pcm then holds silence; the next frame decodes normally).
int plat_mp3_decode(PlatMp3 *mp3, const u8 *frame, int frame_len, s16 *pcm, int out_bytes);
void plat_mp3_close(PlatMp3 *mp3);
