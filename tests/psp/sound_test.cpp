// The sound ring and the sound thread: block lengths, the wrap at the
// ring's end, the channel count, the order in which blocks are played, the
// stop right after a start, and the rate at which a running game feeds the
// audio output.

#include <cstring>

#include "common/config.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "psp/emu.h"
#include "psp/psp.h"
#include "psp/sound_out.h"
#include "tests/psp/fixture.h"

namespace {

class Sound : public Frontend {
protected:
    void SetUp() override
    {
        start({}, true);
        psp_msleep(1);  // the virtual clock moves once the sound thread waits too
    }
    void set_output(int rate, bool stereo)
    {
        KesuSoundRate = rate;
        KesuOptions = stereo ? KesuOptions | KOPT_STEREO : KesuOptions & ~KOPT_STEREO;
        KesuSoundRerate(0);
    }
    static PlatAudioStats stats()
    {
        PlatAudioStats s;
        plat_headless_audio_stats(&s);
        return s;
    }
    // One frame of `samples` stereo samples whose values count on from
    // `next`, as the core would write it.
    static void stereo_frame(int samples, int &next)
    {
        for (int i = 0; i < 2 * samples; i++) KesuSoundOut[i] = s16(1 + next++ % 30000);
        sound_frame_done(samples);
    }
};

TEST_F(Sound, BlockLengthsByRateAndRegion)
{
    struct Case {
        int rate, pal, values;
    } cases[] = {
        {44100, 0, 2940}, {44100, 1, 3528}, {22050, 0, 1470}, {22050, 1, 1764}, {11025, 0, 1470}, {11025, 1, 1764},
    };
    for (const Case &c : cases) EXPECT_EQ(sound_block_values(c.rate, c.pal), c.values) << c.rate << " " << c.pal;
}

TEST_F(Sound, OutputHasTheChannelCountOfTheSound)
{
    for (bool stereo : {true, false}) {
        set_output(44100, stereo);
        ASSERT_EQ(sound_start(), 0);
        const PlatAudioStats s = stats();
        EXPECT_EQ(s.channels, stereo ? 2 : 1);
        EXPECT_EQ(s.rate, 44100);
        EXPECT_EQ(s.block_samples, stereo ? 1470 : 2940);
        EXPECT_EQ(snd_ring_end - snd_ring, 23520);
        sound_stop();
    }
}

TEST_F(Sound, FrameEndingAtTheRingsEndWrapsQuietlyOneBeyondItIsReported)
{
    set_output(44100, true);  // 1470 values a frame, 16 frames a ring
    ASSERT_EQ(sound_start(), 0);
    int next = 0;
    // A frame every 17 ms, as a game makes them, so that the frames written
    // never catch up with the block the thread plays.
    auto frame = [&](int samples) {
        stereo_frame(samples, next);
        psp_msleep(17);
    };
    for (int i = 0; i < 16; i++) frame(735);
    EXPECT_EQ(KesuSoundOut, snd_ring);
    for (int i = 0; i < 15; i++) frame(735);
    frame(736);  // two values past the end, into the spare room
    EXPECT_EQ(KesuSoundOut, snd_ring);
    sound_stop();
    const std::string log = log_text();
    EXPECT_NE(log.find("snd oflow 2!\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("snd oflow"), log.rfind("snd oflow")) << log;
}

TEST_F(Sound, TheSilentLastBlockPlaysFirstOnceMoreThanTwoBlocksAreMade)
{
    set_output(22050, true);  // blocks of 1470 values, frames of 734 or 736
    ASSERT_EQ(sound_start(), 0);
    int next = 0;
    stereo_frame(367, next);
    psp_msleep(50);
    EXPECT_EQ(stats().blocks, 0u) << "one block and a frame are made: the thread waits";
    stereo_frame(367, next);
    stereo_frame(367, next);
    psp_msleep(50);
    ASSERT_GE(stats().blocks, 2u);
    std::vector<s16> taken(2 * 1470);
    ASSERT_EQ(plat_headless_audio_last(taken.data(), (int)taken.size()), (int)taken.size());
    ASSERT_EQ(stats().blocks, 2u);
    for (int i = 0; i < 1470; i++) ASSERT_EQ(taken[i], 0) << "value " << i;
    for (int i = 0; i < 1470; i++) ASSERT_EQ(taken[1470 + i], s16(1 + i)) << "value " << i;
    sound_stop();
}

TEST_F(Sound, StoppingRightAfterStartingWakesTheThreadOnce)
{
    set_output(22050, true);
    ASSERT_EQ(sound_start(), 0);
    sound_stop();
    PlatAudioStats s = stats();
    EXPECT_FALSE(s.open);
    EXPECT_EQ(s.blocks, 3u);
    EXPECT_EQ(samples_made, 0);
    EXPECT_EQ(samples_done, 0);

    // The thread waits again and plays the next run.
    ASSERT_EQ(sound_start(), 0);
    int next = 0;
    for (int i = 0; i < 8; i++) {
        stereo_frame(367, next);
        psp_msleep(16);
    }
    EXPECT_GT(stats().blocks, 4u);
    sound_stop();
}

TEST_F(Sound, RunningGameFeedsTheOutputAtItsRate)
{
    struct Case {
        int rate;
        bool stereo;
    } cases[] = {{22050, true}, {44100, false}, {11025, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << (c.stereo ? " stereo" : " mono"));
        current_config.emu_opt |= EOPT_EN_SOUND;
        KesuSoundRate = c.rate;
        KesuOptions = c.stereo ? KesuOptions | KOPT_STEREO : KesuOptions & ~KOPT_STEREO;
        audio_sampler_start();
        run_frames(8 * 60);
        const std::vector<audio_point> points = audio_sampler_stop();
        EXPECT_EQ(stats().channels, c.stereo ? 2 : 1);
        const double rate = audio_rate(points, 1000000);
        EXPECT_NEAR(rate, c.rate, c.rate * 0.01);
    }
    EXPECT_EQ(log_text().find("oflow"), std::string::npos);
}

}  // namespace
