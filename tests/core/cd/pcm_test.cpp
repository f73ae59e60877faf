// The PCM chip through its registers and the sound driver: rates measured on
// the output, loops, panning, and its place in the frame's mix.

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/cd/pcm.h"
#include "tests/core/cd/chip_fixture.h"
#include "tests/core/sound/fm_voice.h"
#include "tests/core/sound/signal.h"

sound_machine *sound_machine::current;

// The CD audio player's mix as the sound driver calls it: while cdda_level
// is set, a square of that level on the left and half of it on the right;
// in mono their mean.
namespace {
s32 cdda_level;
int cdda_calls;
} // namespace
extern "C" void __wrap__Z10mp3_updatePii(s32 *mix, int count)
{
    cdda_calls++;
    const bool stereo = KesuOptions & KOPT_STEREO;
    for (int i = 0; i < count; i++) {
        const s32 v = (i / 20) % 2 ? -cdda_level : cdda_level;
        if (stereo) {
            mix[2 * i] += v;
            mix[2 * i + 1] += v / 2;
        } else {
            mix[i] += (v + v / 2) / 2;
        }
    }
}

namespace {

class PcmTest : public CdChipTest {
protected:
    void SetUp() override
    {
        CdChipTest::SetUp();
        st().pcm = {};
    }
    // Channel c set up through the registers as the sub CPU does it.
    void channel(int c, u8 env, u8 pan, u16 freq, u16 loop, u8 start)
    {
        pcm_write_reg(7, 0xc0 | c);
        const int values[7] = {env, pan, freq & 0xff, freq >> 8, loop & 0xff, loop >> 8, start};
        for (int r = 0; r < 7; r++) pcm_write_reg(r, values[r]);
    }
    // The chip's mono or stereo output for count samples, from a clear mix.
    std::vector<s32> play(int count, int stereo)
    {
        std::vector<s32> mix(size_t(count) << stereo);
        pcm_update(mix.data(), count, stereo);
        return mix;
    }
    // Sample RAM from addr on: a square wave of `period` bytes, level +-64,
    // n periods, then the loop byte.
    void square(u32 addr, u32 period, u32 n)
    {
        for (u32 i = 0; i < period * n; i++) st().pcm_ram[addr + i] = (i % period) < period / 2 ? 0x40 : 0xc0;
        st().pcm_ram[addr + period * n] = 0xff;
    }
};

TEST_F(PcmTest, RateStepGivesTheChipsFrequencyAtEveryOutputRate)
{
    // The chip plays freq / 0x800 bytes a tick at about 32,563 ticks a second:
    // a 64-byte period at freq f sounds at 32563.2 * f / 0x800 / 64 Hz.
    // A long sample: each loop drops the position's fraction.
    square(0, 64, 200);
    for (int rate : {11025, 22050, 44100}) {
        pcm_set_rate(rate);
        for (u16 freq : {0x400, 0x800, 0x1000}) {
            st().pcm = {};
            channel(0, 0xff, 0xff, freq, 0, 0);
            pcm_write_reg(8, 0xfe);
            pcm_write_reg(7, 0x80);
            const std::vector<s32> out = play(rate, 0);
            const double f = crossing_frequency(std::vector<double>(out.begin(), out.end()), rate);
            const double want = 32563.2 * freq / 0x800 / 64;
            EXPECT_NEAR(f, want, want * 0.002) << rate << " Hz, freq " << freq;
            if (freq == 0x800) std::printf("pcm: freq 0x800 at %d Hz: %.2f Hz measured, %.2f Hz wanted\n", rate, f, want);
        }
    }
    // freq 0x800 at 44100 Hz advances 1512 units (0.738 bytes) a sample.
    pcm_set_rate(44100);
    st().pcm = {};
    channel(0, 0xff, 0xff, 0x800, 0, 0);
    pcm_write_reg(8, 0xfe);
    play(10, 0);
    EXPECT_EQ(st().pcm.ch[0].addr, 15120u);
}

TEST_F(PcmTest, SamplesAreSignMagnitudeAndLoopsRestartAtTheLoopAddress)
{
    // 32563 Hz gives one byte a sample at freq 0x800.
    pcm_set_rate(32563);
    const u8 bytes[] = {0x05, 0x85, 0x10, 0x11, 0x12, 0xff};
    std::memcpy(st().pcm_ram + 0x100, bytes, sizeof bytes);
    channel(0, 64, 0x11, 0x800, 0x102, 1); // gain (64 * 1) >> 6 = 1
    pcm_write_reg(8, 0xfe);
    const std::vector<s32> out = play(11, 0);
    const std::vector<s32> want = {5, -5, 16, 17, 18, 16, 17, 18, 16, 17, 18};
    EXPECT_EQ(out, want);

    // A large step does not pass over a loop byte: at 4 bytes a sample the
    // 0xff at 0x205 still sends the channel to its loop address.
    std::memset(st().pcm_ram + 0x200, 0x01, 16);
    st().pcm_ram[0x205] = 0xff;
    st().pcm_ram[0x300] = 0x22;
    st().pcm_ram[0x301] = 0xff;
    channel(1, 64, 0x11, 0x2000, 0x300, 2);
    pcm_write_reg(8, 0xfc);
    st().pcm.ch[0].env = 0;
    const std::vector<s32> big = play(4, 0);
    EXPECT_EQ(big, (std::vector<s32>{1, 1, 34, 34}));

    // Nor where it wraps from the end of sample RAM to its start: the 0xff
    // at 0xfffe lies between 0xfffc and 0x0000.
    st().pcm_ram[0xfffc] = 0x01;
    st().pcm_ram[0xfffe] = 0xff;
    st().pcm_ram[0x0000] = 0x05;
    channel(3, 64, 0x11, 0x2000, 0x300, 0xff);
    pcm_write_reg(8, 0xf7);
    st().pcm.ch[3].addr = 0xfffcu << 11;
    const std::vector<s32> wrapped = play(3, 0);
    EXPECT_EQ(wrapped, (std::vector<s32>{1, 34, 34}));

    // A loop address holding 0xff silences the channel where it stands.
    st().pcm_ram[0x400] = 0x30;
    st().pcm_ram[0x401] = 0xff;
    channel(2, 64, 0x11, 0x800, 0x401, 4);
    pcm_write_reg(8, 0xfb);
    const std::vector<s32> silent = play(4, 0);
    EXPECT_EQ(silent, (std::vector<s32>{0x30, 0, 0, 0}));
    EXPECT_EQ(st().pcm.ch[2].addr, 0x401u << 11);
}

TEST_F(PcmTest, PanSplitsLeftAndRightAndMonoTakesTheLouder)
{
    pcm_set_rate(32563);
    std::memset(st().pcm_ram, 0x10, 64);
    struct pan_case {
        u8 pan;
        s32 left, right, mono;
    };
    const pan_case cases[] = {
        // gains (0xff * nibble) >> 6 on a sample of 16
        {0x0f, 59 * 16, 0, 59 * 16},
        {0xf0, 0, 59 * 16, 59 * 16},
        {0x4c, 47 * 16, 15 * 16, 47 * 16},
    };
    for (const pan_case &c : cases) {
        SCOPED_TRACE(int(c.pan));
        st().pcm = {};
        channel(0, 0xff, c.pan, 0x800, 0, 0);
        pcm_write_reg(8, 0xfe);
        const std::vector<s32> s = play(2, 1);
        EXPECT_EQ(s[0], c.left);
        EXPECT_EQ(s[1], c.right);
        st().pcm.ch[0].addr = 0;
        EXPECT_EQ(play(1, 0)[0], c.mono);
    }
}

TEST_F(PcmTest, RegistersAddressChannelsAndKeepRunningChannelsGoing)
{
    pcm_write_reg(7, 0x40 | 5); // select channel 5
    EXPECT_EQ(st().pcm.cur_ch, 5);
    pcm_write_reg(6, 0x12);
    EXPECT_EQ(st().pcm.ch[5].start, 0x12);
    pcm_write_reg(7, 0x80 | 9); // bank 9, chip on
    EXPECT_EQ(st().pcm.bank, 9);
    EXPECT_EQ(st().pcm.cur_ch, 5);
    EXPECT_EQ(st().pcm.control, 0x89);

    pcm_write_reg(8, 0xdf); // channel 5 on: restarts at start * 256
    EXPECT_EQ(st().pcm.enabled, 0x20);
    EXPECT_EQ(st().pcm.ch[5].addr, 0x1200u << 11);
    EXPECT_TRUE(mcd_pcm_sounding());
    st().pcm.ch[5].addr = 0x1234u << 11;
    pcm_write_reg(8, 0xdf); // still on: keeps its position
    EXPECT_EQ(st().pcm.ch[5].addr, 0x1234u << 11);
    pcm_write_reg(7, 0x00);
    EXPECT_FALSE(mcd_pcm_sounding());

    // A restored record out of range stays inside the channels and the RAM.
    st().pcm.cur_ch = 0xff;
    st().pcm.ch[0].addr = 0xffffffff;
    st().pcm.enabled = 1;
    pcm_write_reg(0, 0x40);
    EXPECT_EQ(st().pcm.ch[7].env, 0x40);
    play(100, 1);
}

// The frame's sound in Sega CD mode, mono or stereo: the PCM chip is added
// to the FM (a voice and the DAC) and PSG output and the CD audio at the
// configured rate, before the one saturation.
class PcmMixTest : public PcmTest {
protected:
    sound_machine machine;
    static constexpr s32 DAC_LEVEL = (0xa0 - 0x80) << 6;
    void TearDown() override
    {
        cdda_level = 0;
        PcmTest::TearDown();
    }
    std::vector<s16> frames(int rate, bool stereo, u32 chips, bool pcm, bool cdda, bool voice = true)
    {
        machine.start(rate, stereo, false, chips);
        KesuHwFlags |= KHW_MCD;
        KesuOptions |= (pcm ? KOPT_MCD_PCM : 0) | (cdda ? KOPT_MCD_CDDA : 0);
        KesuSoundRerate(0);
        machine.forget();
        fm_voice v;
        v.tl[3] = 20;
        fm_program(0, v);
        if (voice) sound_machine::fm(0x28, 0xf0); // key on
        sound_machine::fm(0x2b, 0x80);            // the DAC in place of channel 6
        sound_machine::fm(0x2a, 0xa0);
        sound_machine::psg(0x80 | 0x0e);
        sound_machine::psg(0x04);
        sound_machine::psg(0x90 | 4);
        st().pcm = {};
        square(0, 64, 4);
        channel(0, 0x80, 0x3c, 0x800, 0, 0);
        pcm_write_reg(8, 0xfe);
        pcm_write_reg(7, 0x80);
        st().scd.flags = SCD_READING; // the drive plays an audio track
        st().s68k_regs[0x36] = 0;
        cdda_level = 1000;
        machine.run_frames(6);
        return machine.samples;
    }
};

TEST_F(PcmMixTest, PcmIsMixedWithFmPsgAndCdAudioAtTheConfiguredRateInMonoAndStereo)
{
    for (int rate : {11025, 22050, 44100}) {
        for (bool stereo : {true, false}) {
            SCOPED_TRACE(testing::Message() << rate << (stereo ? " stereo" : " mono"));
            const size_t channels = stereo ? 2 : 1;
            const std::vector<s16> all = frames(rate, stereo, KOPT_EMU_FM | KOPT_EMU_PSG, true, true);
            const std::vector<s16> chips = frames(rate, stereo, KOPT_EMU_FM | KOPT_EMU_PSG, false, false);
            const std::vector<s16> pcm = frames(rate, stereo, 0, true, false);
            cdda_calls = 0;
            const std::vector<s16> cdda = frames(rate, stereo, 0, false, true);
            EXPECT_EQ(cdda_calls, 6); // once a frame
            // The DAC alone reaches every sample from the first frame whose
            // lines all had it on.
            const std::vector<s16> dac = frames(rate, stereo, KOPT_EMU_FM, false, false, false);
            const size_t dac_from = size_t(machine.frame_lengths[0]) * channels;
            // Six frames at the rate: rate / 10 samples, give or take the last.
            EXPECT_NEAR(double(all.size() / channels), rate / 10.0, 1.0);
            ASSERT_EQ(all.size(), chips.size());
            ASSERT_EQ(all.size(), pcm.size());
            ASSERT_EQ(all.size(), cdda.size());
            ASSERT_EQ(all.size(), dac.size());
            int pcm_heard = 0, chips_heard = 0;
            for (size_t i = 0; i < all.size(); i++) {
                const s32 sum = std::clamp(s32(chips[i]) + s32(pcm[i]) + s32(cdda[i]), -32768, 32767);
                ASSERT_EQ(all[i], sum) << i;
                if (i >= dac_from) {
                    ASSERT_EQ(dac[i], DAC_LEVEL) << i;
                }
                pcm_heard += pcm[i] != 0;
                chips_heard += chips[i] != 0;
            }
            EXPECT_GT(pcm_heard, int(all.size()) / 2);
            EXPECT_GT(chips_heard, int(all.size()) / 2);
            // Pan 0x3c: left gain (0x80 * 12) >> 6 = 24, right (0x80 * 3) >> 6 = 6;
            // mono takes the louder.
            EXPECT_EQ(pcm[0], 24 * 64);
            if (stereo) {
                EXPECT_EQ(pcm[1], 6 * 64);
                EXPECT_EQ(cdda[0], 1000);
                EXPECT_EQ(cdda[1], 500);
            } else {
                EXPECT_EQ(cdda[0], 750);
            }
        }
    }
}

} // namespace
