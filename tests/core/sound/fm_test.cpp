// The YM2612's synthesis and register interface, measured on its rendered
// output.

#include <gtest/gtest.h>

#include <ostream>

#include "core/sound/ym2612.h"
#include "fm_voice.h"
#include "signal.h"

namespace {

constexpr double FULL = 8168; // one operator at attenuation 0

// Starts an FM-only machine and plays voice v on channel c, keyed ops.
void play(sound_machine &m, int rate, const fm_voice &v, int c = 0, int ops = 8,
          bool stereo = false, bool pal = false)
{
    m.start(rate, stereo, pal, KOPT_EMU_FM);
    fm_program(c, v);
    fm_key(c, ops);
}

// Peak amplitude of each window of n samples.
std::vector<double> window_peaks(const std::vector<double> &x, size_t n)
{
    std::vector<double> peaks;
    for (size_t i = 0; i + n <= x.size(); i += n) peaks.push_back(peak(x, i, i + n));
    return peaks;
}

struct pitch_case {
    int rate;
    bool pal;
    int fnum, block, mul;
};

std::ostream &operator<<(std::ostream &os, const pitch_case &p)
{
    return os << p.rate << " Hz " << (p.pal ? "PAL" : "NTSC") << " fnum " << p.fnum << " block "
              << p.block << " mul " << p.mul;
}

class FmPitch : public testing::TestWithParam<pitch_case> {};

TEST_P(FmPitch, PeakIsAtTheChipsFrequency)
{
    const pitch_case &p = GetParam();
    fm_voice v;
    v.fnum = p.fnum, v.block = p.block, v.mul[3] = p.mul;
    sound_machine m;
    play(m, p.rate, v, 0, 8, false, p.pal);
    m.run_samples(size_t(p.rate / 2));
    double expected = fm_frequency(p.fnum, p.block, p.mul, p.pal);
    double measured = peak_frequency(m.channel(), p.rate, expected);
    EXPECT_NEAR(measured / expected, 1.0, 0.005) << measured << " Hz, wanted " << expected;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FmPitch,
    testing::Values(pitch_case{44100, false, 0x28d, 4, 1}, pitch_case{44100, false, 0x300, 6, 2},
                    pitch_case{44100, true, 0x7ff, 2, 0}, pitch_case{44100, false, 0x1a0, 3, 15},
                    pitch_case{22050, false, 0x28d, 4, 1}, pitch_case{22050, false, 0x2a0, 5, 3},
                    pitch_case{22050, true, 0x400, 1, 7}, pitch_case{11025, false, 0x28d, 4, 1},
                    pitch_case{11025, false, 0x150, 5, 4}, pitch_case{11025, true, 0x7ff, 0, 1}));

// Tolerance of a level measured in dB: 0.1 dB plus two units of the output
// tables' truncation at that amplitude.
double level_tolerance(double expected_db)
{
    return 0.1 + db(1 + 2 / (FULL * std::pow(10, expected_db / 20)));
}

// A sustained sine's level, from its peak (the low pitch puts samples at the
// crest).
double sustained_level(const fm_voice &v, int frames = 6)
{
    sound_machine m;
    play(m, 44100, v);
    m.run_frames(frames);
    return peak(m.channel(), m.samples.size() / 2);
}

TEST(FmLevel, TotalLevelStepsAreThreeQuartersOfADecibel)
{
    fm_voice v;
    v.fnum = 0x200, v.block = 1; // about 26 Hz
    double full = sustained_level(v);
    EXPECT_NEAR(full, FULL, 2);
    for (int tl : {1, 2, 4, 8, 16, 32, 64}) {
        v.tl[3] = tl;
        EXPECT_NEAR(db(sustained_level(v) / full), -0.75 * tl, level_tolerance(-0.75 * tl))
            << "TL " << tl;
    }
    v.tl[3] = 103;
    EXPECT_GT(sustained_level(v), 0) << "TL 103 is still heard";
    for (int tl : {104, 127}) {
        v.tl[3] = tl;
        EXPECT_EQ(sustained_level(v), 0) << "TL " << tl << " is silent";
    }
}

TEST(FmLevel, SustainLevelStepsAreThreeDecibels)
{
    fm_voice v;
    v.fnum = 0x200, v.block = 1;
    v.dr = 20; // decays one unit at a time, so it stops exactly at the level
    double full = sustained_level(v, 30);
    for (int sl : {1, 2, 4, 8, 14}) {
        v.sl = sl;
        EXPECT_NEAR(db(sustained_level(v, 30) / full), -3.0 * sl, level_tolerance(-3.0 * sl))
            << "SL " << sl;
    }
    v.sl = 15;
    EXPECT_EQ(sustained_level(v, 30), 0) << "SL 15 decays to silence";
}

TEST(FmEnvelope, AttackRate31IsInstantAndRate0NeverStarts)
{
    fm_voice v;
    v.fnum = 0x400, v.block = 6; // about 1.66 kHz, 26.5 samples a period
    sound_machine m;
    play(m, 44100, v);
    m.run_frames(10);
    std::vector<double> x = m.channel();
    double first_period = peak(x, 0, 27), steady = peak(x, 4410);
    EXPECT_NEAR(db(first_period / steady), 0, 0.1);

    v.ar = 24; // fast, but not instant
    play(m, 44100, v);
    m.run_frames(10);
    EXPECT_LT(db(peak(m.channel(), 0, 27) / steady), -1);

    v.ar = 0;
    play(m, 44100, v);
    m.run_frames(60);
    EXPECT_EQ(peak(m.channel()), 0);
}

// Time in seconds from sample `from` until the level falls 24 dB below full.
double time_to_fall(const std::vector<double> &x, size_t from, int rate)
{
    const size_t n = 32;
    std::vector<double> peaks = window_peaks(std::vector<double>(x.begin() + long(from), x.end()), n);
    double threshold = FULL * std::pow(10, -24 / 20.0);
    for (size_t w = 1; w < peaks.size(); w++)
        if (peaks[w] < threshold) {
            // Interpolated between the two windows in dB.
            double a = db(peaks[w - 1] / threshold), b = db(std::max(peaks[w], 1.0) / threshold);
            double t = (double(w - 1) + a / (a - b) + 0.5) * n;
            return t / rate;
        }
    return -1;
}

// Seconds the voice takes to fall 24 dB once keyed off after two frames.
double release_time(const fm_voice &v)
{
    sound_machine m;
    play(m, 44100, v);
    m.run_frames(2);
    size_t key_off = m.samples.size();
    fm_key(0, 0);
    m.run_frames(30);
    return time_to_fall(m.channel(), key_off, 44100);
}

TEST(FmEnvelope, DecayAndReleaseTimesHalvePerFourRateSteps)
{
    fm_voice v;
    v.fnum = 0x400, v.block = 6;
    std::vector<double> release, decay;
    for (int rr : {6, 7, 8}) {
        v.rr = rr;
        release.push_back(release_time(v));
    }
    v.rr = 15;
    v.sl = 15;
    for (int dr : {14, 16, 18}) { // effective rates 60, 64, 68
        v.dr = dr;
        sound_machine m;
        play(m, 44100, v);
        m.run_frames(40);
        decay.push_back(time_to_fall(m.channel(), 0, 44100));
    }
    for (size_t i = 0; i + 1 < 3; i++) {
        EXPECT_NEAR(release[i] / release[i + 1], 2.0, 0.1) << "release " << release[i] << " s";
        EXPECT_NEAR(decay[i] / decay[i + 1], 2.0, 0.1) << "decay " << decay[i] << " s";
    }
    // RR 8 at key code 26 (key scale 0 adds 26 >> 3): effective rate 66 + 3,
    // one step in 4 envelope clocks of 3 chip samples, 5/8 of a unit on
    // average; 24 dB is 256 units.
    double clock_time = 3 * 144.0 / FM_CLOCK_NTSC;
    EXPECT_NEAR(release[2] / (256 / 0.625 * 4 * clock_time), 1.0, 0.05);
}

TEST(FmEnvelope, DecayRateZeroAtSustainLevelZeroGoesOnToTheSustainRate)
{
    // The decay phase has nothing to do and ends at once; the sustain rate
    // then takes the level down.
    fm_voice v;
    v.fnum = 0x400, v.block = 6;
    v.dr = 0, v.sl = 0, v.sr = 16;
    sound_machine m;
    play(m, 44100, v);
    m.run_frames(60);
    std::vector<double> x = m.channel();
    EXPECT_NEAR(peak(x, 0, 4410), FULL, 50);
    EXPECT_LT(db(peak(x, x.size() - 4410) / FULL), -20);
}

TEST(FmEnvelope, KeyScalingRaisesTheRates)
{
    // Key code 31 (block 7, high fnum): key scale 0 adds 31 >> 3 = 3 to the
    // rates, key scale 1 adds 31 >> 2 = 7: four more, half the release time.
    fm_voice v;
    v.fnum = 0x440, v.block = 7;
    double release[2];
    for (int ks : {0, 1}) {
        v.ks = ks;
        v.rr = 6;
        release[ks] = release_time(v);
    }
    EXPECT_NEAR(release[0] / release[1], 2.0, 0.1);

    // At key code 0 no key scale adds anything, and a change of key scale
    // still brings in a newly written attack rate.
    v.fnum = 0x100, v.block = 0;
    for (int ks : {1, 2, 3}) {
        v.ks = ks;
        sound_machine m;
        play(m, 44100, v);
        m.run_frames(4);
        EXPECT_NEAR(peak(m.channel()), FULL, 50) << "key scale " << ks;
    }
}

// Harmonics 2-5 of a lone operator 1, relative to the fundamental, in dB.
double loudest_harmonic(int feedback)
{
    fm_voice v;
    v.fnum = 0x300, v.block = 4; // about 312 Hz
    v.tl[0] = 0, v.tl[3] = 127;
    v.feedback = feedback;
    sound_machine m;
    play(m, 44100, v, 0, 1);
    m.run_samples(44100);
    std::vector<double> x = m.channel(0, 4410);
    double f = fm_frequency(v.fnum, v.block, 1);
    double fundamental = magnitude_at(x, 44100, f), loudest = 0;
    for (int h = 2; h <= 5; h++) loudest = std::max(loudest, magnitude_at(x, 44100, h * f));
    return db(loudest / fundamental);
}

TEST(FmOperator, FeedbackZeroIsAPureSine)
{
    EXPECT_LT(loudest_harmonic(0), -60);
    EXPECT_GT(loudest_harmonic(1), -30) << "the least feedback adds harmonics";
    EXPECT_GT(loudest_harmonic(7), -15);
}

TEST(FmOperator, PanInStereoAndNotInMono)
{
    fm_voice v;
    struct { int pan; bool left, right; } cases[] = {
        {0xc0, true, true}, {0x80, true, false}, {0x40, false, true}, {0x00, false, false}};
    for (auto &c : cases) {
        v.pan = c.pan;
        sound_machine m;
        play(m, 22050, v, 4, 8, true);
        m.run_frames(5);
        EXPECT_EQ(peak(m.channel(0)) > 0, c.left) << std::hex << c.pan;
        EXPECT_EQ(peak(m.channel(1)) > 0, c.right) << std::hex << c.pan;
        play(m, 22050, v, 4, 8, false);
        m.run_frames(5);
        EXPECT_NEAR(peak(m.channel()), FULL, 50) << "mono ignores pan " << std::hex << c.pan;
    }
}

TEST(FmOperator, ChannelWithoutOutputsKeepsItsEnvelopeRunning)
{
    fm_voice v;
    v.ar = 8; // a slow attack
    sound_machine heard, unheard;
    play(heard, 44100, v, 1, 8, true);
    heard.run_frames(20);
    v.pan = 0;
    play(unheard, 44100, v, 1, 8, true);
    unheard.run_frames(10);
    EXPECT_EQ(peak(unheard.channel(0)), 0);
    sound_machine::fm(0xb5, 0xc0);
    unheard.run_frames(10);
    size_t half = heard.samples.size() / 2;
    EXPECT_EQ(std::vector<s16>(heard.samples.begin() + long(half), heard.samples.end()),
              std::vector<s16>(unheard.samples.begin() + long(half), unheard.samples.end()));
}

// Which operators reach the output alone, and which modulate a carrier, in
// each algorithm.
struct algorithm_case {
    int algorithm;
    int carriers;                       // bit n-1 for operator n
    std::vector<std::pair<int, int>> modulates, does_not_modulate;
};

std::vector<s16> render_ops(int algorithm, int ops)
{
    fm_voice v;
    v.algorithm = algorithm;
    v.fnum = 0x300, v.block = 4;
    v.mul[1] = 2, v.mul[2] = 3;
    for (int &t : v.tl) t = 0;
    sound_machine m;
    play(m, 22050, v, 0, ops);
    m.run_frames(6);
    return m.samples;
}

TEST(FmOperator, AlgorithmsConnectTheOperators)
{
    const algorithm_case cases[] = {
        {0, 0x8, {{3, 4}}, {{1, 4}, {2, 4}}},
        {1, 0x8, {{3, 4}}, {{1, 4}, {2, 4}}},
        {2, 0x8, {{1, 4}, {3, 4}}, {{2, 4}}},
        {3, 0x8, {{2, 4}, {3, 4}}, {{1, 4}}},
        {4, 0xa, {{1, 2}, {3, 4}}, {{1, 4}, {3, 2}}},
        {5, 0xe, {{1, 2}, {1, 3}, {1, 4}}, {}},
        {6, 0xe, {{1, 2}}, {{1, 3}, {1, 4}}},
        {7, 0xf, {}, {}},
    };
    for (const algorithm_case &a : cases) {
        for (int op = 1; op <= 4; op++) {
            std::vector<s16> out = render_ops(a.algorithm, 1 << (op - 1));
            std::vector<double> x(out.begin(), out.end());
            bool carrier = a.carriers >> (op - 1) & 1;
            EXPECT_EQ(peak(x) > 0, carrier) << "algorithm " << a.algorithm << " operator " << op;
        }
        for (auto [mod, car] : a.modulates)
            EXPECT_NE(render_ops(a.algorithm, 1 << (car - 1)),
                      render_ops(a.algorithm, 1 << (car - 1) | 1 << (mod - 1)))
                << "algorithm " << a.algorithm << ": " << mod << " modulates " << car;
        for (auto [mod, car] : a.does_not_modulate)
            EXPECT_EQ(render_ops(a.algorithm, 1 << (car - 1)),
                      render_ops(a.algorithm, 1 << (car - 1) | 1 << (mod - 1)))
                << "algorithm " << a.algorithm << ": " << mod << " leaves " << car;
    }
}

TEST(FmOperator, AlgorithmSevenSumsFourFullOperators)
{
    fm_voice v;
    v.fnum = 0x200, v.block = 1;
    for (int &t : v.tl) t = 0;
    sound_machine m;
    play(m, 44100, v, 0, 15);
    m.run_frames(6);
    // At the crest the four in-phase outputs add up.
    EXPECT_EQ(peak(m.channel()), 4 * FULL);
}

TEST(FmLfo, AmplitudeModulationDepth)
{
    struct { int ams, am_on, lfo; double depth_db; } cases[] = {
        {3, 8, 0x08, 11.8}, {2, 8, 0x08, 5.9}, {1, 8, 0x08, 1.4},
        {3, 0, 0x08, 0},    // operator 4 does not take AM
        {3, 8, 0x00, 0},    // LFO off
    };
    for (auto &c : cases) {
        fm_voice v;
        v.fnum = 0x400, v.block = 6;
        v.ams = c.ams, v.am_on = c.am_on;
        sound_machine m;
        m.start(44100, false, false, KOPT_EMU_FM);
        sound_machine::fm(0x22, c.lfo); // LFO at its slowest, about 4 Hz
        fm_program(0, v);
        fm_key(0, 8);
        m.run_samples(44100);
        std::vector<double> peaks = window_peaks(m.channel(0, 1000), 27);
        double depth = db(*std::max_element(peaks.begin(), peaks.end()) /
                          *std::min_element(peaks.begin(), peaks.end()));
        EXPECT_NEAR(depth, c.depth_db, 0.3) << "AMS " << c.ams << " AM-on " << c.am_on << " LFO "
                                            << c.lfo;
    }
}

// Frequency of a sine from its interpolated upward zero crossings.
double crossing_frequency(const std::vector<double> &x, double rate)
{
    double first = -1, last = -1;
    int n = 0;
    for (size_t i = 1; i < x.size(); i++)
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            n++;
        }
    return n > 1 ? (n - 1) * rate / (last - first) : 0;
}

TEST(FmLfo, PhaseModulationDepthSevenSwingsAboutFourPercent)
{
    fm_voice v;
    v.fnum = 0x780, v.block = 4; // high frequency bits set: a deep swing
    v.pms = 7;
    sound_machine m;
    m.start(44100, false, false, KOPT_EMU_FM);
    sound_machine::fm(0x22, 0x08);
    fm_program(0, v);
    fm_key(0, 8);
    // Phase modulation is taken once per render call: render in calls of
    // 441 samples and measure each call's pitch.
    const double base = fm_frequency(v.fnum, v.block, 1);
    std::vector<s32> mix(441);
    double lowest = 1, highest = 1;
    for (int call = 0; call < 200; call++) {
        ym2612_update(mix.data(), 441, 0, 1);
        double f = crossing_frequency(std::vector<double>(mix.begin(), mix.end()), 44100) / base;
        lowest = std::min(lowest, f), highest = std::max(highest, f);
    }
    // The deepest offset is 180/3840 (4.7 %); the next step's 150/3840.
    EXPECT_GT(highest - 1, 0.038);
    EXPECT_LT(highest - 1, 0.049);
    EXPECT_GT(1 - lowest, 0.038);
    EXPECT_LT(1 - lowest, 0.049);
}

TEST(FmChannel3Mode, EachOperatorHasItsOwnFrequency)
{
    // Operator n's frequency registers (low, high) in channel 3 mode.
    struct { int op, low, high, fnum, block; } cases[] = {
        {1, 0xa9, 0xad, 0x200, 4}, {2, 0xaa, 0xae, 0x300, 3},
        {3, 0xa8, 0xac, 0x280, 5}, {4, 0xa2, 0xa6, 0x500, 3}};
    for (int mode : {0x40, 0x00}) {
        sound_machine m;
        m.start(44100, false, false, KOPT_EMU_FM);
        sound_machine::fm(0x27, mode);
        fm_voice v;
        for (int &t : v.tl) t = 0;
        fm_program(2, v);
        for (auto &c : cases) {
            sound_machine::fm(c.high, c.block << 3 | c.fnum >> 8);
            sound_machine::fm(c.low, c.fnum & 0xff);
        }
        for (auto &c : cases) {
            fm_key(2, 0);
            m.run_frames(1);
            m.forget();
            fm_key(2, 1 << (c.op - 1));
            m.run_frames(20);
            double expected = mode ? fm_frequency(c.fnum, c.block, 1) : fm_frequency(0x500, 3, 1);
            EXPECT_NEAR(peak_frequency(m.channel(0, 1000), 44100, expected) / expected, 1.0, 0.005)
                << "mode " << mode << " operator " << c.op;
        }
    }
}

TEST(FmRegisters, PortsLatchesAndKeys)
{
    sound_machine m;
    m.start(44100, false, false, KOPT_EMU_FM);
    u8 *regs = ym2612_get_regs();

    // An address through port 2 and data through port 1: dropped.
    ym2612_write(2, 0x40);
    EXPECT_EQ(ym2612_write(1, 0x12), 0);
    EXPECT_EQ(regs[0x40], 0);
    EXPECT_EQ(regs[0x140], 0);

    // Channel field 3 keys nothing and reports no change; 0xf4 keys all of
    // channel 4.
    fm_voice v;
    fm_program(3, v);
    EXPECT_EQ(sound_machine::fm(0x28, 0xf3), 0);
    m.run_frames(3);
    EXPECT_EQ(peak(m.channel()), 0);
    EXPECT_EQ(sound_machine::fm(0x28, 0xf4), 1);
    m.run_frames(3);
    EXPECT_GT(peak(m.channel()), 0);

    // SSG-EG, 0x90-0x9f, changes nothing but the register copy.
    EXPECT_EQ(sound_machine::fm(0x19c, 0x0f), 0);
    EXPECT_EQ(regs[0x19c], 0x0f);
}

TEST(FmRegisters, FrequencyHighLatchIsSharedByAllChannels)
{
    sound_machine m;
    m.start(44100, false, false, KOPT_EMU_FM);
    fm_voice v;
    v.fnum = 0x0a0, v.block = 0;
    fm_program(1, v);
    sound_machine::fm(0xa4, 5 << 3 | 0x2); // written for channel 1 ...
    sound_machine::fm(0xa1, 0x80);         // ... taken by channel 2's low byte
    fm_key(1, 8);
    m.run_frames(20);
    double expected = fm_frequency(0x280, 5, 1);
    EXPECT_NEAR(peak_frequency(m.channel(0, 1000), 44100, expected) / expected, 1.0, 0.005);
}

TEST(FmRegisters, KeyOnOfAKeyedOperatorDoesNotRestartIt)
{
    std::vector<s16> once, twice;
    for (bool again : {false, true}) {
        sound_machine m;
        fm_voice v;
        play(m, 22050, v);
        m.run_frames(2);
        if (again) fm_key(0, 8);
        m.run_frames(2);
        (again ? twice : once) = m.samples;
    }
    EXPECT_EQ(once, twice);
}

} // namespace
