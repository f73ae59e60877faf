#pragma once
// Finding MPEG-1 layer III frames in an MP3 file, read through a small
// reader so that the search runs over a file or over memory alike.

#include "core/types.h"

constexpr int MP3_INPUT_BYTES = 2048;   // one read of the search; a frame fits in it

struct mp3_reader {
    int (*read)(void *ctx, u8 *buf, int bytes);   // bytes read, 0 at the end, < 0 failure
    s64 (*seek)(void *ctx, s64 offset);           // to an absolute offset: the new one, < 0 failure
    void *ctx;
};

// kbit/s by the header's 4-bit bitrate index (0: free or bad).
extern const int mp3_bitrates[16];

// The frame whose 4-byte header is at h: its length in bytes at 44,100 Hz,
// 0 for a bad bitrate index.
int mp3_frame_length(const u8 *h);

// Reads the next frame from *foffs on into buf (MP3_INPUT_BYTES), moving it
// to the buffer's start: its length, 0 at the end of the file (*foffs then
// = flen), -1 when 32 reads found no frame. *foffs ends after the frame.
int mp3_read_next_frame(const mp3_reader &r, s64 *foffs, s64 flen, u8 *buf);
