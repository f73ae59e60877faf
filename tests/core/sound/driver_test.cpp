// The sound driver: frame lengths, the DAC, rates, timers, saturation, and
// what survives a savestate's register replay and a rate change.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "core/sound/ym2612.h"
#include "fm_voice.h"
#include "signal.h"

namespace {

// Each test drives a sound_machine through register writes and whole frames, lines or samples,
// then checks the samples it collected, the chip's status flags or the driver's globals. The
// parameterised suites cover rates, video standards and timer values; the plain tests cover
// clearing, the DAC, mixing and state. The Kesu settings are globals shared by all tests, so a
// test sets what it needs before it renders. Captured samples pile up until forget() is called,
// which is why measurements usually follow one.
struct frame_case {
    int rate;
    bool pal, stereo, split;
};

std::ostream &operator<<(std::ostream &os, const frame_case &f)
{
    return os << f.rate << " Hz " << (f.pal ? "PAL" : "NTSC") << (f.stereo ? " stereo" : " mono")
              << (f.split ? " two parts" : " one part");
}

// Before line 80, an FM write that may change the sound: the frame is then
// rendered in two parts.
void write_fm_early(int line)
{
    // The SoundFrames tests key no voice, so this write alters how a frame is rendered without
    // altering what is heard.
    if (line == 80) sound_machine::fm(0x40, 0x7f);
}

class SoundFrames : public testing::TestWithParam<frame_case> {};

TEST_P(SoundFrames, OneSecondOfFramesIsTheRate)
{
    const frame_case &f = GetParam();
    sound_machine m;
    m.start(f.rate, f.stereo, f.pal);
    // KesuSoundLen is the whole part of rate / fps and is read after start, when it fits the new
    // rate: 22050 / 60 gives 367.
    const int fps = f.pal ? 50 : 60, len = KesuSoundLen;
    m.run_frames(fps, f.split ? write_fm_early : std::function<void(int)>{});
    int total = 0;
    for (int n : m.frame_lengths) {
        total += n;
        // The fraction is carried between frames. At 22050 Hz NTSC, 60 x 367 = 22020, so 30 of the
        // 60 frames must take one sample more to reach the rate exactly.
        EXPECT_TRUE(n == len || n == len + 1) << n;
    }
    EXPECT_EQ(total, f.rate);
    if (f.rate % fps == 0) {
        for (int n : m.frame_lengths) EXPECT_EQ(n, len) << "no extra sample";
    }
}

// Every sample of every frame carries the DAC's value: the per-line DAC
// slots cover the frame exactly, in both parts, and reach both channels.
TEST_P(SoundFrames, DacFillsEverySample)
{
    const frame_case &f = GetParam();
    sound_machine m;
    m.start(f.rate, f.stereo, f.pal);
    sound_machine::fm(0x2b, 0x80);
    // The 8-bit value is centred on 128 and scaled by 64: (0 - 128) x 64 = -8192. An uncovered
    // sample would stay at 0 and a doubled one would double, so both show.
    sound_machine::fm(0x2a, 0x00); // the lowest value, -8192
    m.run_frames(1);
    m.forget();
    m.run_frames(f.pal ? 50 : 60, f.split ? write_fm_early : std::function<void(int)>{});
    for (size_t i = 0; i < m.samples.size(); i++) ASSERT_EQ(m.samples[i], -8192) << "sample " << i;
}

// A rising DAC ramp, one step every second line from line 225 on, comes out
// in order: a frame's samples follow its lines.
TEST_P(SoundFrames, DacSamplesFollowTheLines)
{
    const frame_case &f = GetParam();
    sound_machine m;
    m.start(f.rate, f.stereo, f.pal);
    sound_machine::fm(0x2b, 0x80);
    const int lines = m.lines();
    auto ramp = [&](int line) {
        if (f.split) write_fm_early(line);
        int order = (line - 225 + lines) % lines;
        sound_machine::fm(0x2a, order / 2);
    };
    // One frame runs and is forgotten, so that each frame checked follows a full frame of the
    // ramp.
    m.run_frames(1, ramp);
    m.forget();
    m.run_frames(3, ramp);
    std::vector<double> x = m.channel();
    size_t at = 0;
    for (int n : m.frame_lengths) {
        // Equal neighbours are allowed, because each DAC value is held for two lines and a line
        // may span several samples.
        for (int i = 1; i < n; i++) ASSERT_GE(x[at + i], x[at + i - 1]) << "frame sample " << i;
        EXPECT_EQ(x[at], -128 * 64) << "the frame starts with line 225";
        // With 262 lines the ramp ends at 130, which is 128 after scaling. The bound is (262 - 4)
        // / 2 = 129, or 64, so the last sample may lag by one step.
        EXPECT_GE(x[at + n - 1], (lines - 4) / 2 * 64 - 8192) << "and ends with line 224";
        at += size_t(n);
    }
}

// Each rate meets all four pairings of PAL/NTSC with mono/stereo, two of them split. 22050 and
// 11025 Hz at 60 frames, and 11025 Hz at 50, leave a fraction; the other pairings divide evenly.
INSTANTIATE_TEST_SUITE_P(
    Rates, SoundFrames,
    testing::Values(frame_case{44100, false, false, false}, frame_case{44100, false, true, true},
                    frame_case{44100, true, true, false}, frame_case{44100, true, false, true},
                    frame_case{22050, false, false, true}, frame_case{22050, false, true, false},
                    frame_case{22050, true, false, false}, frame_case{22050, true, true, true},
                    frame_case{11025, false, false, false}, frame_case{11025, false, true, true},
                    frame_case{11025, true, false, true}, frame_case{11025, true, true, false}));

TEST(SoundDriver, ClearingCoversTheExtraSample)
{
    sound_machine m;
    m.start(22050, true);
    // A nonzero fill makes both limits visible: the clear must reach 368 stereo pairs, one more
    // than the 367 of a short frame, and must leave the next value alone.
    std::fill(m.block.begin(), m.block.end(), s16(0x5555));
    sound_clear_output();
    for (int i = 0; i < 2 * 368; i++) ASSERT_EQ(m.block[size_t(i)], 0) << i;
    EXPECT_EQ(m.block[2 * 368], 0x5555);
}

TEST(SoundDriver, DacSilencesChannelSix)
{
    sound_machine m;
    m.start(44100, true);
    fm_voice v;
    fm_program(5, v);
    fm_key(5, 8);
    // Channel index 5 is the chip's channel 6. The note is checked first, so that the later
    // silence can be put down to the DAC.
    m.run_frames(3);
    EXPECT_GT(peak(m.channel(1)), 8000);

    sound_machine::fm(0x2a, 0x80); // the DAC's zero
    sound_machine::fm(0x2b, 0x80);
    m.forget();
    m.run_frames(3);
    EXPECT_EQ(peak(m.channel(0)), 0);
    EXPECT_EQ(peak(m.channel(1)), 0);

    // Nothing keys the voice again, so its note must have stayed on while the DAC had the channel.
    sound_machine::fm(0x2b, 0x00);
    m.forget();
    m.run_frames(3);
    EXPECT_GT(peak(m.channel(1)), 8000) << "channel 6 comes back";
}

TEST(SoundDriver, OtherRatesAreTaken22050AndMonoOrStereoIsKept)
{
    for (int rate : {32000, 48000, 96000, 8000, 0, -1}) {
        for (u32 hw : {0u, KHW_MCD}) {
            for (u32 stereo : {0u, KOPT_STEREO}) {
                sound_machine m;
                // The globals are set by hand instead of through start, so that sound_reset itself
                // meets the unsupported rate and has to replace it.
                KesuHwFlags = hw;
                KesuSoundRate = rate;
                KesuOptions = KOPT_EMU_FM | KOPT_EMU_PSG | stereo;
                KesuSoundOut = m.block.data();
                sound_reset();
                EXPECT_EQ(KesuSoundRate, 22050) << rate;
                EXPECT_EQ(KesuSoundLen, 367) << rate;
                EXPECT_EQ(KesuOptions & KOPT_STEREO, stereo) << "Sega CD mode too keeps mono or stereo";
                EXPECT_EQ(sound_mix_out, stereo ? mix_32_to_16_stereo : mix_32_to_16_mono);
                // A frame may take the extra sample, so 367 or 368 are both in range.
                EXPECT_LE(sound_render(0, KesuSoundLen), 368);
            }
        }
    }
    // The flags outlive the machine; left at KHW_MCD they would carry over into later tests.
    KesuHwFlags = 0;
}

// A reg of 0 writes no count, which tests the value left by a reset. Mode 0x05 runs timer A and
// enables its flag; 0x0a does the same for B.
struct timer_case {
    const char *name;
    int reg, value;   // the timer's register writes (0x24/0x25 for A, 0x26 for B)
    int mode;         // run and flag bits for register 0x27
    double period;    // lines between flags
};

std::ostream &operator<<(std::ostream &os, const timer_case &t) { return os << t.name; }

class SoundTimers : public testing::TestWithParam<timer_case> {};

// The status flag comes after the right number of lines, every time, over
// ten million lines.
TEST_P(SoundTimers, FlagsArriveOnTime)
{
    const timer_case &t = GetParam();
    sound_machine m;
    m.start(44100);
    KesuSoundOut = nullptr;
    if (t.reg == 0x24) {
        // Timer A's count has 10 bits: the upper eight go to 0x24 and the lower two to 0x25, so
        // 1023 is written as 255 and 3.
        sound_machine::fm(0x24, t.value >> 2);
        sound_machine::fm(0x25, t.value & 3);
    } else if (t.reg == 0x26) {
        sound_machine::fm(0x26, t.value);
    }
    sound_machine::fm(0x27, t.mode);
    const u8 flag = (t.mode & 1) ? 1 : 2;
    const int clear = (t.mode & 1) ? 0x10 : 0x20;

    const long lines = 10'000'000;
    long flags = 0, late = 0;
    double next = t.period; // the k-th flag is due at the line that passes k x period
    for (long i = 0; i < lines; i++) {
        sound_timers_and_dac(int(i % 262));
        // i + 1 lines have passed by now. With a period of 91.125 the first flag is due at i = 91
        // and the second, at 182.25, at i = 182. The small slack absorbs rounding.
        bool due = double(i + 1) >= next - 1e-9;
        bool set = ym2612_read_status() & flag;
        // Counts early flags as well as missing ones. Periods below one line are left out here and
        // are covered by the total, which expects one flag on every line.
        if (set != due && t.period >= 1) late++;
        if (set) {
            flags++;
            // Register 0x27 also holds the run and enable bits, so they are written again with the
            // clear bit. The due time is not moved: clearing a flag must not shift the timer's
            // phase.
            sound_machine::fm(0x27, t.mode | clear);
        }
        while (double(i + 1) >= next - 1e-9) next += std::max(t.period, 1.0);
    }
    EXPECT_EQ(late, 0);
    EXPECT_EQ(flags, long(std::floor(lines / std::max(t.period, 1.0) + 1e-9)));
    // A line advances the count by 64 units. With a period of 18, keeping the other 46 each line
    // would let the count grow without end, so it must stay below the larger of the two.
    EXPECT_LT(ym2612_chip.timer_a_count, std::max(ym2612_chip.timer_a_period, 64));
    EXPECT_EQ(ym2612_read_status() & ~flag & 3, 0) << "the other timer's flag stays clear";
}

// Periods are in lines: (1024 - value) x 18 / 64 for timer A and (256 - value) x 288 / 64 for B. B
// at 100 gives 156 x 4.5 = 702 lines.
INSTANTIATE_TEST_SUITE_P(
    Values, SoundTimers,
    testing::Values(timer_case{"A0_after_reset", 0, 0, 0x05, 18432 / 64.0},
                    timer_case{"A0", 0x24, 0, 0x05, 18432 / 64.0},
                    timer_case{"A1023", 0x24, 1023, 0x05, 18 / 64.0},
                    timer_case{"A700", 0x24, 700, 0x05, 324 * 18 / 64.0},
                    timer_case{"A512", 0x24, 512, 0x05, 512 * 18 / 64.0},
                    timer_case{"B0_after_reset", 0, 0, 0x0a, 256 * 288 / 64.0},
                    timer_case{"B255", 0x26, 255, 0x0a, 288 / 64.0},
                    timer_case{"B100", 0x26, 100, 0x0a, 156 * 288 / 64.0}),
    [](const testing::TestParamInfo<timer_case> &i) { return std::string(i.param.name); });

TEST(SoundTimers, RunningWithoutTheFlagBitSetsNothing)
{
    sound_machine m;
    m.start(44100);
    // At 255 timer B runs out every 4.5 lines, so three frames hold many chances for a wrong flag.
    sound_machine::fm(0x26, 255);
    sound_machine::fm(0x27, 0x03); // both run, neither flags
    m.run_frames(3);
    EXPECT_EQ(ym2612_read_status(), 0);
}

// Two channels in different blocks, so that a frequency low byte replayed
// before its block latch shows.
void play_two_voices()
{
    fm_voice a, b;
    a.fnum = 0x2a0, a.block = 5;
    // mul[3] belongs to operator 4, the one that key mask 8 turns on, so this voice sounds at
    // three times its base frequency.
    b.fnum = 0x300, b.block = 2, b.mul[3] = 3;
    fm_program(0, a);
    fm_program(4, b);
    fm_key(0, 8);
    fm_key(4, 8);
}

void expect_two_voices(sound_machine &m, const char *when)
{
    // Where an operator is still keyed, as it can be after a rate change, this write does not
    // restart it.
    fm_key(0, 8); // voices restart from silence after a replay
    fm_key(4, 8);
    m.forget();
    // Half a second at the current rate, which the callers change between calls.
    m.run_samples(size_t(KesuSoundRate / 2));
    std::vector<double> x = m.channel();
    for (double f : {fm_frequency(0x2a0, 5, 1), fm_frequency(0x300, 2, 3)}) {
        double measured = peak_frequency(x, KesuSoundRate, f);
        EXPECT_NEAR(measured / f, 1.0, 0.005) << when << " at " << KesuSoundRate << " Hz";
        // The pitch check alone does not show that the voice is loud enough to hear; this one
        // does.
        EXPECT_GT(magnitude_at(x, KesuSoundRate, f), 1000) << when;
    }
}

// Timer A at 700 (91.125 lines) and B at 200 (252 lines), both flagging.
void start_timers()
{
    sound_machine::fm(0x24, 700 >> 2);
    sound_machine::fm(0x25, 700 & 3);
    sound_machine::fm(0x26, 200);
    // 0x0f sets both run bits and both flag enable bits.
    sound_machine::fm(0x27, 0x0f);
}

void expect_timers(const char *when)
{
    // Restart both counts by clearing the flags at a known point: count the
    // lines from the first flag to the next.
    for (int t = 0; t < 2; t++) {
        const u8 flag = u8(1 << t);
        // The low 0x0f keeps both timers running and flagging; 0x10 clears A's flag and 0x20
        // clears B's.
        const int clear = t ? 0x2f : 0x1f;
        int line = 0, first = -1, second = -1;
        sound_machine::fm(0x27, clear);
        // The limit ends the wait for a timer that has stopped. The difference below is then zero
        // or negative, and the check fails.
        while (second < 0 && line < 2000) {
            sound_timers_and_dac(line % 262);
            if (ym2612_read_status() & flag) {
                (first < 0 ? first : second) = line;
                sound_machine::fm(0x27, clear);
            }
            line++;
        }
        int expected = t ? 252 : 91;
        // Only the gap between two flags is used, since the first may come anywhere in a period.
        // A's 91.125 lines make gaps of 91 or 92, hence the tolerance of one.
        EXPECT_NEAR(second - first, expected, 1) << when << ": timer " << "AB"[t];
    }
}

TEST(SoundState, RegisterReplayKeepsPitchesAndTimers)
{
    sound_machine m;
    m.start(44100);
    play_two_voices();
    start_timers();
    m.run_frames(2);

    u8 saved[516];
    // Saved before the reset, which must silence the chip for the replay to prove anything.
    std::memcpy(saved, ym2612_get_regs(), sizeof saved);
    sound_reset();
    m.run_frames(2);
    // 735 samples are one frame at 44100 / 60, so only the second frame after the reset has to be
    // silent.
    EXPECT_EQ(peak(m.channel(0, m.samples.size() - 735)), 0) << "the reset silenced the chip";

    // Copying the bytes back fills only the register copy; ym2612_restore_regs then has to bring
    // the chip's working state in line with it.
    std::memcpy(ym2612_get_regs(), saved, sizeof saved);
    ym2612_restore_regs();
    expect_two_voices(m, "after a register replay");
    expect_timers("after a register replay");
}

TEST(SoundState, RateChangesKeepPitchesAndTimers)
{
    sound_machine m;
    m.start(44100, true);
    play_two_voices();
    start_timers();
    m.run_frames(2);
    for (int rate : {22050, 11025, 44100}) {
        // The new rate is stored before KesuSoundRerate is called. Voices and timers are never
        // programmed again, so each round depends on what the previous change kept.
        KesuSoundRate = rate;
        KesuSoundRerate(1);
        expect_two_voices(m, "after a rate change");
        expect_timers("after a rate change");
    }
}

TEST(SoundMix, FullChannelsAndPsgClipWithoutWrapping)
{
    for (bool stereo : {false, true}) {
        sound_machine m;
        m.start(44100, stereo);
        fm_voice v;
        v.fnum = 0x200, v.block = 3; // about 100 Hz
        for (int &t : v.tl) t = 0;
        // Six channels of four full operators can add up to 24 x 8168 = 196032, far beyond 16
        // bits, even before the PSG is added.
        for (int c = 0; c < 6; c++) fm_program(c, v);
        for (int c = 0; c < 6; c++) fm_key(c, 15);
        // Zero attenuation, the loudest setting, for the three tone channels; 0xf0 does the same
        // for noise.
        for (int c = 0; c < 3; c++) sound_machine::psg(0x90 | c << 5);
        sound_machine::psg(0xf0);
        m.run_frames(20);
        for (int ch = 0; ch < (stereo ? 2 : 1); ch++) {
            std::vector<double> x = m.channel(ch);
            // Reaching both limits exactly proves that the sum was clipped. The low pitch keeps
            // neighbouring samples close, so a wrap would stand out as a jump.
            EXPECT_EQ(*std::max_element(x.begin(), x.end()), 32767);
            EXPECT_EQ(*std::min_element(x.begin(), x.end()), -32768);
            double jump = 0;
            for (size_t i = 1; i < x.size(); i++) jump = std::max(jump, std::fabs(x[i] - x[i - 1]));
            EXPECT_LT(jump, 24000) << "a wrapped sum jumps by about 65536";
        }
    }
}

// CD audio enters at half amplitude, at the output rate's share of the
// 44100 Hz source: as left/right pairs in stereo, as their mean in mono.
TEST(SoundMix, CdAudioEntersAtHalfAmplitudeAtTheRateInMonoAndStereo)
{
    std::vector<s16> pcm(64);
    // Even entries are left and odd ones right, with different signs and sizes (5000, then -3003),
    // so swapped sides or a wrong step give wrong sums.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = s16((i & 1 ? -3 : 5) * (1000 + s16(i)));
    struct { int rate, step; } rates[] = {{44100, 1}, {22050, 2}, {11025, 4}};
    for (const auto &r : rates) {
        for (bool stereo : {true, false}) {
            SCOPED_TRACE(testing::Message() << r.rate << (stereo ? " stereo" : " mono"));
            KesuSoundRate = r.rate;
            KesuOptions = stereo ? KOPT_STEREO : 0;
            EXPECT_EQ(cdda_source_step(), r.step);
            constexpr int FRAMES = 8;
            // Starting from 10 shows that the CD audio is added and does not overwrite; the spare
            // slot catches a write past the end.
            std::vector<s32> mix(2 * FRAMES + 1, 10);
            EXPECT_EQ(cdda_mix(mix.data(), pcm.data(), FRAMES), stereo ? 2 * FRAMES : FRAMES);
            for (int j = 0; j < FRAMES; j++) {
                // The source advances by step pairs for each output frame. At step 4 the last
                // frame reads entries 56 and 57, inside the 64.
                const s32 left = pcm[size_t(2 * j * r.step)], right = pcm[size_t(2 * j * r.step + 1)];
                if (stereo) {
                    EXPECT_EQ(mix[size_t(2 * j)], 10 + (left >> 1));
                    // The shift rounds down, so -3003 becomes -1502, where a division would give
                    // -1501.
                    EXPECT_EQ(mix[size_t(2 * j + 1)], 10 + (right >> 1));
                } else {
                    // Mean and halving in one shift: (5000 - 3003) >> 2 = 499, so the first mono
                    // slot holds 509.
                    EXPECT_EQ(mix[size_t(j)], 10 + ((left + right) >> 2));
                }
            }
            for (size_t k = stereo ? 2 * FRAMES : FRAMES; k < mix.size(); k++) EXPECT_EQ(mix[k], 10) << "past the end";
        }
    }
    KesuOptions = 0;
    KesuSoundRate = 22050;
}

} // namespace
