// The SN76496 PSG, measured on its rendered output.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "core/sound/sn76496.h"
#include "signal.h"
#include "sound_fixture.h"

sound_machine *sound_machine::current;

namespace {

constexpr int FULL_LEVEL = 6143; // attenuation 0

int psg_clock(bool pal) { return pal ? PSG_CLOCK_PAL : PSG_CLOCK_NTSC; }

// Tone channel c's 10-bit period as a latch byte and a data byte.
void set_tone(int c, int period, int attenuation = 0)
{
    sound_machine::psg(0x80 | c << 5 | (period & 15));
    sound_machine::psg((period >> 4) & 0x3f);
    sound_machine::psg(0x90 | c << 5 | attenuation);
}

struct tone_case {
    int rate;
    bool pal;
    int period;
};

std::ostream &operator<<(std::ostream &os, const tone_case &t)
{
    return os << t.rate << " Hz " << (t.pal ? "PAL" : "NTSC") << " period " << t.period;
}

class PsgTone : public testing::TestWithParam<tone_case> {};

TEST_P(PsgTone, FrequencyIsClockOver32TimesPeriod)
{
    const tone_case &t = GetParam();
    sound_machine m;
    m.start(t.rate, false, t.pal, KOPT_EMU_PSG);
    set_tone(0, t.period);
    m.run_samples(size_t(t.rate)); // one second

    double expected = psg_clock(t.pal) / (32.0 * t.period);
    double measured = edge_frequency(find_edges(m.channel(), FULL_LEVEL), t.rate);
    EXPECT_NEAR(measured / expected, 1.0, 0.001) << measured << " Hz, wanted " << expected;
}

INSTANTIATE_TEST_SUITE_P(Rates, PsgTone,
                         testing::Values(tone_case{44100, false, 0x0fe}, tone_case{44100, true, 0x3ff},
                                         tone_case{44100, false, 0x3f0}, tone_case{22050, false, 0x040},
                                         tone_case{22050, true, 0x1ac}, tone_case{11025, false, 0x1ac},
                                         tone_case{11025, true, 0x050}));

TEST(Psg, PeriodZeroSoundsLikePeriodOne)
{
    std::vector<s16> out[2];
    for (int period : {0, 1}) {
        sound_machine m;
        m.start(44100, false, false, KOPT_EMU_PSG);
        set_tone(1, period);
        m.run_frames(10);
        out[period] = m.samples;
    }
    EXPECT_EQ(out[0], out[1]);
}

TEST(Psg, AttenuationStepsAreTwoDecibels)
{
    double full = 0;
    for (int a = 0; a < 16; a++) {
        sound_machine m;
        m.start(44100, false, false, KOPT_EMU_PSG);
        set_tone(2, 0x3ff, a);
        m.run_frames(10);
        double p = peak(m.channel());
        if (a == 0) full = p;
        if (a == 15) {
            EXPECT_EQ(p, 0) << "attenuation 15 is silence";
        } else {
            EXPECT_NEAR(db(p / full), -2.0 * a, 0.05) << "attenuation " << a;
        }
    }
}

// The noise register as the chip defines it: a Galois shift register, the
// output bit being bit 0 after each shift.
std::vector<int> reference_noise_bits(u32 feedback, size_t count)
{
    std::vector<int> bits;
    u32 sr = 0xf35;
    for (size_t i = 0; i < count; i++) {
        if (sr & 1) sr ^= feedback;
        sr >>= 1;
        bits.push_back(sr & 1);
    }
    return bits;
}

struct noise_case {
    int control;   // noise control value
    int tone2;     // tone 2 period, for control 3 (shift at tone 2's rate)
    double divider; // PSG clocks per shift
    size_t period;  // shifts before the sequence repeats
};

std::ostream &operator<<(std::ostream &os, const noise_case &n)
{
    return os << "control " << n.control << " tone 2 " << n.tone2;
}

class PsgNoise : public testing::TestWithParam<noise_case> {};

// The rendered noise, decoded back into bits, is the shift register's
// sequence bit for bit over a whole period and more, at the chip's rate.
TEST_P(PsgNoise, SequenceAndRate)
{
    const noise_case &n = GetParam();
    const int rate = 44100;
    const double samples_per_bit = n.divider * rate / PSG_CLOCK_NTSC;
    const size_t wanted_bits = n.period + 64;

    sound_machine m;
    m.start(rate, false, false, KOPT_EMU_PSG);
    // At tone 2's rate the shift follows tone 2 writes made after the control.
    if (n.tone2) set_tone(2, 4 * n.tone2, 15);
    sound_machine::psg(0xe0 | n.control);
    sound_machine::psg(0xf0); // noise at full level
    if (n.tone2) set_tone(2, n.tone2, 15);
    m.run_samples(size_t((double(wanted_bits) + 40) * samples_per_bit));

    std::vector<edge> edges = find_edges(m.channel(), FULL_LEVEL);
    ASSERT_GT(edges.size(), 2u);
    std::vector<int> decoded;
    size_t bits_between = 0;
    for (size_t i = 0; i + 1 < edges.size(); i++) {
        double run = (edges[i + 1].time - edges[i].time) / samples_per_bit;
        long bits = std::lround(run);
        ASSERT_NEAR(run, double(bits), 0.2) << "run " << i << " is not whole shifts";
        decoded.insert(decoded.end(), size_t(bits), edges[i].rising ? 1 : 0);
        bits_between += size_t(bits);
    }
    ASSERT_GE(decoded.size(), wanted_bits);

    double measured = (edges.back().time - edges.front().time) / double(bits_between);
    EXPECT_NEAR(measured / samples_per_bit, 1.0, 0.001) << "shift rate";

    // The decoded bits start at the first change of the output, which was 1
    // after the control write.
    std::vector<int> ref = reference_noise_bits(n.control & 4 ? 0x14002 : 0x8000,
                                                decoded.size() + n.period);
    size_t start = 0;
    while (ref[start] == 1) start++;
    size_t mismatches = 0;
    for (size_t i = 0; i < decoded.size(); i++) mismatches += decoded[i] != ref[start + i];
    EXPECT_EQ(mismatches, 0u);
    for (size_t i = 0; i + n.period < decoded.size(); i++)
        ASSERT_EQ(decoded[i], decoded[i + n.period]) << "the sequence repeats after its period";
    for (size_t p = 1; p < n.period && n.period < 100; p++) {
        bool repeats = true;
        for (size_t i = 0; i + p < decoded.size() && repeats; i++) repeats = decoded[i] == decoded[i + p];
        EXPECT_FALSE(repeats) << "repeats early, after " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, PsgNoise,
                         testing::Values(noise_case{4, 0, 512, 32767}, noise_case{5, 0, 1024, 32767},
                                         noise_case{6, 0, 2048, 32767},
                                         noise_case{7, 0x30, 32.0 * 0x30, 32767},
                                         noise_case{0, 0, 512, 15}, noise_case{2, 0, 2048, 15},
                                         noise_case{3, 0x40, 32.0 * 0x40, 15}));

TEST(Psg, FourChannelsHighAreCappedAt18431)
{
    sound_machine m;
    m.start(44100, false, false, KOPT_EMU_PSG);
    set_tone(0, 0x3ff);
    set_tone(1, 0x3fe);
    set_tone(2, 0x3fd);
    sound_machine::psg(0xe0); // periodic noise starts high
    sound_machine::psg(0xf0);
    m.run_frames(30);
    std::vector<double> x = m.channel();
    EXPECT_EQ(*std::max_element(x.begin(), x.end()), 18431);
    EXPECT_GE(*std::min_element(x.begin(), x.end()), 0);
}

TEST(Psg, StereoWritesOnlyTheLeftSlots)
{
    sn76496_init(PSG_CLOCK_NTSC, 44100);
    set_tone(0, 0x20);
    std::vector<s16> out(2 * 500, 0x1234);
    for (size_t i = 0; i < out.size(); i += 2) out[i] = 0;
    sn76496_update(out.data(), 500, 1);
    bool left_sounds = false;
    for (size_t i = 0; i < out.size(); i += 2) {
        left_sounds |= out[i] != 0;
        ASSERT_EQ(out[i + 1], 0x1234) << "right slot " << i / 2;
    }
    EXPECT_TRUE(left_sounds);
}

// A state block restored from a file may hold anything; the chip must keep
// running, bounded, and take up its registers again.
TEST(Psg, HostileStateBlockIsBroughtIntoRange)
{
    sound_machine m;
    m.start(44100, false, false, KOPT_EMU_PSG);
    sn76496_state &s = *static_cast<sn76496_state *>(sn76496_state_block);
    for (int c = 0; c < 4; c++) {
        s.period[c] = c == 0 ? 0 : (c == 1 ? -5 : INT_MAX);
        s.count[c] = c & 1 ? INT_MIN : INT_MAX;
        s.level[c] = c & 1 ? INT_MAX : -1000;
        s.output[c] = 7;
    }
    s.regs[0] = -1;
    s.regs[6] = 0x7fffffff;
    s.last_reg = 1000;
    s.noise_sr = 0;
    sound_machine::psg(0x3f); // a data byte for a register that does not exist
    m.run_frames(5);
    for (double v : m.channel()) ASSERT_TRUE(v >= 0 && v <= 18431);

    set_tone(0, 0x0fe);
    sound_machine::psg(0xff);
    sound_machine::psg(0xbf);
    sound_machine::psg(0xdf);
    m.forget();
    m.run_samples(44100);
    double measured = edge_frequency(find_edges(m.channel(), FULL_LEVEL), 44100);
    EXPECT_NEAR(measured / (PSG_CLOCK_NTSC / (32.0 * 0x0fe)), 1.0, 0.001);
}

TEST(Psg, StateBlockKeepsPitchAcrossRateChangeAndCopy)
{
    sound_machine m;
    m.start(44100, false, false, KOPT_EMU_PSG);
    set_tone(1, 0x0fe);
    m.run_frames(3);
    const double expected = PSG_CLOCK_NTSC / (32.0 * 0x0fe);

    for (int rate : {22050, 11025, 44100}) {
        KesuSoundRate = rate;
        KesuSoundRerate(1);
        m.forget();
        m.run_samples(size_t(rate));
        double measured = edge_frequency(find_edges(m.channel(), FULL_LEVEL), rate);
        EXPECT_NEAR(measured / expected, 1.0, 0.001) << "after a change to " << rate;
    }

    // A copy of the block made at 44100 Hz, brought back at 22050 Hz.
    u8 saved[112];
    std::memcpy(saved, sn76496_state_block, sizeof saved);
    m.start(22050, false, false, KOPT_EMU_PSG);
    std::memcpy(sn76496_state_block, saved, sizeof saved);
    m.run_samples(22050);
    double measured = edge_frequency(find_edges(m.channel(), FULL_LEVEL), 22050);
    EXPECT_NEAR(measured / expected, 1.0, 0.001) << "after a state copy";
}

} // namespace
