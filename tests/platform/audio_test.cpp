// Sound output in headless mode: blocks taken at the rate the sound plays,
// mono as mono, or at once.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "tests/platform/fixture.h"

namespace {

// Plays `blocks` blocks from a thread of the stand-in (as "sndthread" does)
// and returns the stand-in time taken from the end of the first block's
// call to the end of the last, in microseconds.
u32 play_blocks(int blocks, const std::vector<s16> &block)
{
    static u32 first, last;
    static int count;
    static const std::vector<s16> *data;
    count = blocks;
    data = &block;
    run_on_thread([] {
        for (int i = 0; i < count; i++) {
            ASSERT_GT(plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX, data->data()), 0);
            (i == 0 ? first : last) = plat_time_us();
        }
    });
    return last - first;
}

}  // namespace

using Audio = Headless;

// 44100 Hz stereo in blocks of 1470 frames (two 60 Hz frames), and mono in
// blocks of 2940 frames: both play 44100 frames a second, so a mono block
// lasts as long as its 2940 samples, not half of it.
TEST_F(Audio, BlocksAreTakenAtTheRateTheyPlay)
{
    struct Case {
        int frames, rate, channels;
    } cases[] = {{1470, 44100, 2}, {2940, 44100, 1}, {1764, 22050, 2}, {882, 11025, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        ASSERT_EQ(plat_audio_open(c.frames, c.rate, c.channels), 0);
        std::vector<s16> block((size_t)c.frames * c.channels, 100);
        const int blocks = 200;
        u32 took = play_blocks(blocks, block);
        // The device takes two blocks at once, then one each time one has
        // played.
        double rate = (double)(blocks - 2) * c.frames * 1e6 / took;
        EXPECT_NEAR(rate, c.rate, c.rate * 0.01);
        PlatAudioStats stats;
        plat_headless_audio_stats(&stats);
        EXPECT_EQ(stats.channels, c.channels);
        EXPECT_EQ(stats.block_samples, c.frames);
        EXPECT_EQ(plat_audio_close(), 0);
    }
    PlatAudioStats stats;
    plat_headless_audio_stats(&stats);
    EXPECT_FALSE(stats.open);
    EXPECT_EQ(stats.blocks, 4u * 200u);
}

TEST_F(Audio, DeviceHoldsTwoBlocksAndDrainsWithTime)
{
    ASSERT_EQ(plat_audio_open(1000, 40000, 2), 0);  // 25 ms a block
    std::vector<s16> block(2000, -7);
    u32 t0 = plat_time_us();
    EXPECT_EQ(plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX, block.data()), 1000);
    EXPECT_EQ(plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX, block.data()), 1000);
    EXPECT_EQ(plat_time_us(), t0);  // both taken at once
    EXPECT_EQ(plat_audio_rest_samples(), 2000);
    plat_delay_us(10000);
    EXPECT_EQ(plat_audio_rest_samples(), 1600);
    EXPECT_EQ(plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX, block.data()), 1000);
    EXPECT_EQ(plat_time_us() - t0, 25000u);  // room once the first block has played
    plat_delay_us(200000);
    EXPECT_EQ(plat_audio_rest_samples(), 0);

    // Half volume halves the values the device takes.
    EXPECT_EQ(plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX / 2, block.data()), 1000);
    s16 last[4];
    ASSERT_EQ(plat_headless_audio_last(last, 4), 4);
    EXPECT_EQ(last[3], -3);

    EXPECT_EQ(plat_audio_open(1000, 40000, 2), PLAT_ERR_AUDIO_BUSY);
    plat_audio_close();
    EXPECT_EQ(plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX, block.data()), PLAT_ERR_AUDIO_CLOSED);
    EXPECT_EQ(plat_audio_open(1000, 40000, 3), PLAT_ERR_AUDIO_ARG);
    EXPECT_EQ(plat_audio_open(0, 40000, 2), PLAT_ERR_AUDIO_ARG);
}

TEST(AudioInstant, BlocksAreTakenAtOnce)
{
    PlatOptions o;
    o.headless = true;
    o.audio_instant = true;
    ASSERT_EQ(plat_startup_with(o), 0);
    ASSERT_EQ(plat_audio_open(1470, 44100, 2), 0);
    std::vector<s16> block(2940);
    u32 t0 = plat_time_us();
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX, block.data()), 1470);
    EXPECT_EQ(plat_time_us(), t0);
    EXPECT_EQ(plat_audio_rest_samples(), 0);
    plat_shutdown();
}

// On the real clock the rate holds too. The times at which the blocks are
// taken carry the host's scheduling delays; the median of the slopes
// between blocks at least half the run apart sees through them. A host so
// busy that the thread waits longer than the two queued blocks last lets
// the device run dry, which restarts its timing as a real device would: a
// run that meets that is made again, up to three runs in all.
TEST(AudioRealClock, BlocksAreTakenAtTheRateTheyPlay)
{
    PlatOptions o;
    o.headless = true;
    o.virtual_clock = false;
    ASSERT_EQ(plat_startup_with(o), 0);
    static std::vector<u32> taken;
    double rate = 0;
    for (int run = 0; run < 3 && std::fabs(rate - 44100) > 441; run++) {
        ASSERT_EQ(plat_audio_open(1470, 44100, 2), 0);
        taken.clear();
        run_on_thread([] {
            std::vector<s16> block(2940);
            for (int i = 0; i < 32; i++) {  // about 1.07 s
                ASSERT_EQ(plat_audio_output_blocking(PLAT_AUDIO_VOLUME_MAX, block.data()), 1470);
                taken.push_back(plat_time_us());
            }
        });
        ASSERT_EQ(plat_audio_close(), 0);
        std::vector<double> rates;
        for (size_t i = 1; i < taken.size(); i++)  // block 0 and 1 are both taken at once
            for (size_t j = i + taken.size() / 2; j < taken.size(); j++)
                rates.push_back((double)(j - i) * 1470 * 1e6 / plat_time_diff(taken[j], taken[i]));
        std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
        rate = rates[rates.size() / 2];
    }
    EXPECT_NEAR(rate, 44100, 441);
    plat_shutdown();
}
