// MP3 decoding, frame by frame.
//
// Debian ships no MP3 encoder program by default, but its LAME library
// comes with the SDL2 packages; when it is there the test encodes a tone
// with it. A silent layer III frame is simple enough to build by hand, and
// serves the tests of the error paths.

#include <dlfcn.h>

#include <cmath>
#include <vector>

#include "tests/platform/fixture.h"

namespace {

constexpr int BITRATES[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};

// Length of the MPEG-1 layer III frame at p, 44100 Hz.
int frame_length(const u8 *p)
{
    return BITRATES[p[2] >> 4] * 144000 / 44100 + ((p[2] >> 1) & 1);
}

// A 128 kbit/s stereo frame whose side information is all zero: no coded
// samples, so it decodes to silence.
std::vector<u8> silent_frame()
{
    std::vector<u8> f(417, 0);
    f[0] = 0xff;
    f[1] = 0xfb;  // MPEG-1 layer III, no CRC
    f[2] = 0x90;  // 128 kbit/s, 44100 Hz, no padding
    f[3] = 0x00;  // stereo
    return f;
}

// A stereo tone at 44100 Hz encoded with LAME at 128 kbit/s (constant
// rate, no tag frame), or nothing when the library is missing.
std::vector<u8> encode_with_lame(const std::vector<s16> &pcm)
{
    void *lib = dlopen("libmp3lame.so.0", RTLD_NOW);
    if (!lib)
        return {};
    using Init = void *(*)();
    using SetInt = int (*)(void *, int);
    using Params = int (*)(void *);
    using Encode = int (*)(void *, const s16 *, int, u8 *, int);
    using Flush = int (*)(void *, u8 *, int);
    auto init = (Init)dlsym(lib, "lame_init");
    auto in_rate = (SetInt)dlsym(lib, "lame_set_in_samplerate");
    auto out_rate = (SetInt)dlsym(lib, "lame_set_out_samplerate");
    auto channels = (SetInt)dlsym(lib, "lame_set_num_channels");
    auto bitrate = (SetInt)dlsym(lib, "lame_set_brate");
    auto tag = (SetInt)dlsym(lib, "lame_set_bWriteVbrTag");
    auto params = (Params)dlsym(lib, "lame_init_params");
    auto encode = (Encode)dlsym(lib, "lame_encode_buffer_interleaved");
    auto flush = (Flush)dlsym(lib, "lame_encode_flush");
    auto close = (Params)dlsym(lib, "lame_close");
    std::vector<u8> out;
    if (init && in_rate && out_rate && channels && bitrate && tag && params && encode && flush && close) {
        void *lame = init();
        in_rate(lame, 44100);
        out_rate(lame, 44100);
        channels(lame, 2);
        bitrate(lame, 128);
        tag(lame, 0);
        if (params(lame) == 0) {
            out.resize(pcm.size() + 8192);
            int n = encode(lame, pcm.data(), (int)pcm.size() / 2, out.data(), (int)out.size());
            n += flush(lame, out.data() + n, (int)out.size() - n);
            out.resize(n > 0 ? n : 0);
        }
        close(lame);
    }
    dlclose(lib);
    return out;
}

}  // namespace

// Half a second of silence, then a 440 Hz tone: every frame decodes at once
// to 1152 stereo frames, the tone shows where the encoder put it (its delay
// is about 1105 samples; a decoder a frame behind would put it 1152
// samples later), at its pitch and loudness.
TEST(Mp3, EncodedToneDecodesFrameByFrame)
{
    const int rate = 44100, onset = 22050;
    std::vector<s16> pcm(2 * rate);  // one second, stereo
    for (int i = onset; i < rate; i++)
        pcm[2 * i] = pcm[2 * i + 1] = (s16)(8000 * std::sin(2 * M_PI * 440 * i / rate));
    std::vector<u8> mp3 = encode_with_lame(pcm);
    if (mp3.empty())
        GTEST_SKIP() << "libmp3lame.so.0 is not installed: no MP3 to decode";

    PlatMp3 *dec = plat_mp3_open(nullptr);
    ASSERT_NE(dec, nullptr);
    std::vector<s16> out;
    s16 frame_pcm[PLAT_MP3_FRAME_SAMPLES * 2];
    size_t pos = 0;
    int frames = 0;
    while (pos + 4 <= mp3.size()) {
        ASSERT_EQ(mp3[pos], 0xff) << "frame " << frames;
        int len = frame_length(&mp3[pos]);
        ASSERT_LE(pos + len, mp3.size());
        ASSERT_EQ(plat_mp3_decode(dec, &mp3[pos], len, frame_pcm, sizeof frame_pcm), 0) << "frame " << frames;
        out.insert(out.end(), frame_pcm, frame_pcm + PLAT_MP3_FRAME_SAMPLES * 2);
        pos += len;
        frames++;
    }
    plat_mp3_close(dec);
    ASSERT_GE(frames, 38);  // a second is 38.3 frames

    int first_loud = -1;
    for (size_t i = 0; i < out.size() / 2 && first_loud < 0; i++)
        if (std::abs(out[2 * i]) > 1000)
            first_loud = (int)i;
    EXPECT_GT(first_loud, onset + 1000);
    EXPECT_LT(first_loud, onset + 1105 + 600);

    // A tenth of a second well inside the tone: loudness and pitch.
    int from = onset + 6000, count = 4410;
    double energy = 0;
    int crossings = 0;
    for (int i = from; i < from + count; i++) {
        energy += (double)out[2 * i] * out[2 * i];
        crossings += (out[2 * i] < 0) != (out[2 * i + 2] < 0);
        EXPECT_EQ(out[2 * i], out[2 * i + 1]);
    }
    EXPECT_NEAR(std::sqrt(energy / count), 8000 / std::sqrt(2.0), 600);
    EXPECT_NEAR(crossings, 88, 2);  // 44 periods
}

TEST(Mp3, SilentFrameAndBrokenInput)
{
    PlatMp3 *dec = plat_mp3_open(nullptr);
    ASSERT_NE(dec, nullptr);
    std::vector<u8> silent = silent_frame();
    s16 pcm[PLAT_MP3_FRAME_SAMPLES * 2];
    auto all_silent = [&] {
        for (s16 v : pcm)
            if (v != 0)
                return false;
        return true;
    };

    std::fill(std::begin(pcm), std::end(pcm), 99);
    EXPECT_EQ(plat_mp3_decode(dec, silent.data(), (int)silent.size(), pcm, sizeof pcm), 0);
    EXPECT_TRUE(all_silent());

    // Junk, a cut frame, and too small an output buffer are refused with
    // silence; the next whole frame decodes again.
    std::vector<u8> junk(417);
    for (size_t i = 0; i < junk.size(); i++)
        junk[i] = (u8)(i * 37 + 11);
    struct Case {
        const u8 *data;
        int len, out_bytes;
    } cases[] = {
        {junk.data(), (int)junk.size(), (int)sizeof pcm},
        {silent.data(), 100, (int)sizeof pcm},
        {silent.data(), (int)silent.size(), 4000},
        {nullptr, 417, (int)sizeof pcm},
        {silent.data(), 0, (int)sizeof pcm},
    };
    for (const Case &c : cases) {
        std::fill(std::begin(pcm), std::end(pcm), 99);
        EXPECT_EQ(plat_mp3_decode(dec, c.data, c.len, pcm, c.out_bytes), PLAT_ERR_MP3_DECODE) << c.len;
        if (c.out_bytes >= PLAT_MP3_PCM_BYTES) {
            EXPECT_TRUE(all_silent()) << c.len;
        }
        std::fill(std::begin(pcm), std::end(pcm), 99);
        EXPECT_EQ(plat_mp3_decode(dec, silent.data(), (int)silent.size(), pcm, sizeof pcm), 0) << c.len;
        EXPECT_TRUE(all_silent()) << c.len;
    }
    EXPECT_EQ(plat_mp3_decode(nullptr, silent.data(), (int)silent.size(), pcm, sizeof pcm), PLAT_ERR_MP3_DECODE);
    plat_mp3_close(dec);
    plat_mp3_close(nullptr);
}
