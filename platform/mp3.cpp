// MP3 frames decoded with libmpg123, one whole frame per call.
//
// The decoder is fed in frames; with read-ahead off it gives each frame's
// samples as soon as the frame is in, instead of waiting for the next
// frame's header. The bit reservoir carries over from frame to frame as in
// any layer III decoder.

#include <mpg123.h>

#include <cstring>
#include <mutex>

#include "platform/audio.h"

struct PlatMp3 {
    mpg123_handle *handle = nullptr;
};

namespace {

std::once_flag g_library_once;
int g_library_status = MPG123_ERR;

bool library_ready()
{
    std::call_once(g_library_once, [] { g_library_status = mpg123_init(); });
    return g_library_status == MPG123_OK;
}

// Sets a decoder up for 16-bit stereo output at every rate, fed in frames.
bool configure(mpg123_handle *h)
{
    long flags = MPG123_FORCE_STEREO | MPG123_QUIET | MPG123_NO_READAHEAD;
    if (mpg123_param(h, MPG123_FLAGS, flags, 0) != MPG123_OK || mpg123_format_none(h) != MPG123_OK)
        return false;
    const long *rates;
    size_t count;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++)
        if (mpg123_format(h, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
            return false;
    return mpg123_open_feed(h) == MPG123_OK;
}

}  // namespace

PlatMp3 *plat_mp3_open(int *error)
{
    mpg123_handle *h = nullptr;
    if (library_ready()) {
        int rc;
        h = mpg123_new(nullptr, &rc);
        if (h && !configure(h)) {
            mpg123_delete(h);
            h = nullptr;
        }
    }
    if (!h) {
        if (error)
            *error = PLAT_ERR_MP3_INIT;
        return nullptr;
    }
    PlatMp3 *mp3 = new PlatMp3;
    mp3->handle = h;
    return mp3;
}

int plat_mp3_decode(PlatMp3 *mp3, const u8 *frame, int frame_len, s16 *pcm, int out_bytes)
{
    if (!pcm || out_bytes < PLAT_MP3_PCM_BYTES)
        return PLAT_ERR_MP3_DECODE;
    std::memset(pcm, 0, PLAT_MP3_PCM_BYTES);
    if (!mp3 || !frame || frame_len <= 0)
        return PLAT_ERR_MP3_DECODE;
    u8 *out = reinterpret_cast<u8 *>(pcm);
    size_t got = 0;
    size_t done = 0;
    int rc = mpg123_decode(mp3->handle, frame, (size_t)frame_len, out, PLAT_MP3_PCM_BYTES, &done);
    got += done;
    // A first frame, or a change of rate, announces its format before the
    // samples; ask again for them.
    while (rc == MPG123_NEW_FORMAT && got < (size_t)PLAT_MP3_PCM_BYTES) {
        done = 0;
        rc = mpg123_decode(mp3->handle, nullptr, 0, out + got, PLAT_MP3_PCM_BYTES - got, &done);
        got += done;
    }
    // The frame must give its samples now. Whatever it left in the decoder
    // (a partial or broken frame) is dropped, so the next frame starts clean.
    if (got == 0 || (rc != MPG123_OK && rc != MPG123_NEED_MORE && rc != MPG123_NEW_FORMAT)) {
        std::memset(pcm, 0, PLAT_MP3_PCM_BYTES);
        mpg123_open_feed(mp3->handle);
        return PLAT_ERR_MP3_DECODE;
    }
    return 0;
}

void plat_mp3_close(PlatMp3 *mp3)
{
    if (!mp3)
        return;
    mpg123_delete(mp3->handle);
    delete mp3;
}
