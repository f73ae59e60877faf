// The CD audio player: MP3 files checked at disc load, tracks decoded on
// the player's thread and mixed into the frame's sound, compared with what
// mpg123 decodes of the same file; the drive's play, pause, stop and seek.

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>
#include <vector>

#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "psp/mp3.h"
#include "psp/mp3_frames.h"
#include "tests/core/file_fixture.h"
#include "tests/core/sound/signal.h"
#include "tests/psp/fixture.h"
#include "tests/support/cd_test_machine.h"
#include "tests/support/disc_fixture.h"

namespace {

// Files made once for the whole program, in a directory of its own.
struct mp3_files {
    temp_dir made_in; // removed at the program's end
    std::string dir, sine, two_tone, rate48, rate32, tagged, tone400;
};
const mp3_files &files()
{
    static mp3_files f;
    static bool made = false;
    if (made) return f;
    made = true;
    if (f.made_in.path.empty()) return f;
    const std::string dir = f.dir = f.made_in.path;
    f.sine = make_sine_mp3(dir, "sine", 1000, 44100, 2.0, 0.5, 128, false);
    f.rate48 = make_sine_mp3(dir, "rate48", 1000, 48000, 0.5, 0.5, 128, false);
    f.rate32 = make_sine_mp3(dir, "rate32", 1000, 32000, 0.5, 0.5, 128, false);
    f.tagged = make_sine_mp3(dir, "tagged", 1000, 44100, 0.5, 0.5, 128, true);
    f.tone400 = make_sine_mp3(dir, "tone400", 400, 44100, 3.0, 0.5, 128, false);
    // 500 Hz for two seconds, then 1500 Hz for two. sox dithers at random
    // unless told to repeat itself (-R): the same file, and the same frames
    // found after a seek, every run.
    if (run_tool("sox -R -n -r 44100 -c 2 -b 16 '" + dir + "/a.wav' synth 2 sine 500 vol 0.4") &&
        run_tool("sox -R -n -r 44100 -c 2 -b 16 '" + dir + "/b.wav' synth 2 sine 1500 vol 0.4") &&
        run_tool("sox -R '" + dir + "/a.wav' '" + dir + "/b.wav' '" + dir + "/two.wav'") &&
        run_tool("lame --quiet --cbr -b 128 '" + dir + "/two.wav' '" + dir + "/two.mp3'"))
        f.two_tone = dir + "/two.mp3";
    return f;
}

// Frequency (zero crossings of the left channel) and RMS level of
// interleaved stereo values at `rate` Hz.
template <typename T> void measure(const std::vector<T> &v, int rate, double *freq, double *rms)
{
    const size_t frames = v.size() / 2;
    int crossings = 0;
    double sum = 0;
    for (size_t i = 0; i < frames; i++) {
        sum += double(v[2 * i]) * double(v[2 * i]);
        if (i && (v[2 * i - 2] < 0) != (v[2 * i] < 0)) crossings++;
    }
    *freq = crossings / 2.0 / (double(frames) / rate);
    *rms = std::sqrt(sum / double(frames));
}

class Mp3 : public Frontend {
protected:
    void SetUp() override
    {
        if (files().sine.empty() || files().two_tone.empty()) GTEST_SKIP() << "sox or lame missing";
        // The real clock: the decode thread runs beside the mixer as in the
        // program, not only while the main thread waits.
        PlatOptions options;
        options.virtual_clock = false;
        start(options, true);
        KesuSoundRate = 44100;
        ASSERT_EQ(mp3_init(), 0);
    }
    void TearDown() override
    {
        mp3_deinit();
        Frontend::TearDown();
    }
    // `calls` mixer calls of `frames` output frames each, into silence.
    static std::vector<s32> mix_calls(int calls, int frames)
    {
        std::vector<s32> out;
        std::vector<s32> mix(size_t(frames) * 2);
        for (int i = 0; i < calls; i++) {
            std::fill(mix.begin(), mix.end(), 0);
            mp3_update(mix.data(), frames);
            out.insert(out.end(), mix.begin(), mix.end());
        }
        return out;
    }
};

TEST_F(Mp3, BitratesOfUsableFilesAndTheRefusedRates)
{
    EXPECT_EQ(mp3_get_bitrate(files().sine.c_str()), 128);
    EXPECT_EQ(mp3_error, 0);
    EXPECT_EQ(mp3_get_bitrate(files().tagged.c_str()), 128); // its ID3v2 tag skipped
    for (const std::string &refused : {files().rate48, files().rate32, files().dir + "/none.mp3"}) {
        mp3_error = 0;
        EXPECT_EQ(mp3_get_bitrate(refused.c_str()), -1) << refused;
        EXPECT_EQ(mp3_error, -1);
    }
    mp3_error = 0;
    // 128 kbit/s frames at 44,100 Hz: 417 bytes, 418 with padding.
    const u8 plain[4] = {0xff, 0xfb, 0x90, 0x00}, padded[4] = {0xff, 0xfb, 0x92, 0x00};
    EXPECT_EQ(mp3_frame_length(plain), 417);
    EXPECT_EQ(mp3_frame_length(padded), 418);
}

TEST_F(Mp3, AMixedSineHasTheFrequencyAndHalfTheLevelOfWhatMpg123Decodes)
{
    const std::vector<s16> ref = mpg123_decode(files().sine);
    ASSERT_GT(ref.size(), 44100u * 2);
    mp3_start_play(files().sine.c_str(), 0);
    const std::vector<s32> got = mix_calls(60, 735); // one second at 60 frames
    double ref_f, ref_rms, f, rms;
    measure(std::vector<s16>(ref.begin() + 4410 * 2, ref.begin() + 44100 * 2), 44100, &ref_f, &ref_rms);
    measure(std::vector<s32>(got.begin() + 4410 * 2, got.end()), 44100, &f, &rms);
    RecordProperty("sine_hz", std::to_string(f));
    RecordProperty("sine_rms", std::to_string(rms));
    EXPECT_NEAR(ref_f, 1000, 10);
    EXPECT_NEAR(f, ref_f, 5);
    EXPECT_NEAR(rms, ref_rms / 2, ref_rms * 0.01);
    // Sample for sample, as mpg123 decodes them, halved, once the player is
    // past the encoder's information frame, which mpg123 does not play.
    size_t best = 0, best_lag = 0;
    for (size_t lag = 0; lag <= 2 * 1152; lag += 1152) {
        size_t same = 0;
        for (size_t i = 2 * lag; i < got.size(); i++) same += std::abs(got[i] - (ref[i - 2 * lag] >> 1)) <= 1;
        if (same > best) best = same, best_lag = lag;
    }
    RecordProperty("info_frame_lag", std::to_string(best_lag));
    EXPECT_GT(best, (got.size() - 2 * best_lag) * 99 / 100) << "lag " << best_lag;
    // At 22,050 Hz each output frame takes two of the file's.
    KesuSoundRate = 22050;
    mp3_start_play(files().sine.c_str(), 0);
    const std::vector<s32> half = mix_calls(30, 367);
    measure(std::vector<s32>(half.begin() + 2205 * 2, half.end()), 22050, &f, &rms);
    EXPECT_NEAR(f, ref_f, 10);
}

TEST_F(Mp3, PlayStartsWhereThePositionSaysAndStopsAtTheEnd)
{
    double f, rms;
    mp3_start_play(files().two_tone.c_str(), 0);
    std::vector<s32> first = mix_calls(30, 735);
    measure(std::vector<s32>(first.begin() + 8000, first.end()), 44100, &f, &rms);
    EXPECT_NEAR(f, 500, 10);
    mp3_start_play(files().two_tone.c_str(), 700); // past the middle: the second tone
    std::vector<s32> second = mix_calls(30, 735);
    measure(std::vector<s32>(second.begin() + 10000, second.end()), 44100, &f, &rms);
    EXPECT_NEAR(f, 1500, 15);
    // The very end: a few frames, then silence.
    mp3_start_play(files().two_tone.c_str(), 1023);
    mix_calls(20, 735);
    const std::vector<s32> after = mix_calls(5, 735);
    for (s32 v : after) ASSERT_EQ(v, 0);
}

// A Sega CD machine (the tests' small BIOS, whose CPUs only count) whose
// drive plays a disc: its second track is the two-tone file unless a test
// inserts another disc.
class Mp3Drive : public Mp3 {
protected:
    u8 *record = nullptr;
    mcd_state *st = nullptr;
    s16 *saved_out = nullptr;
    void (*saved_write_sound)(int) = nullptr;
    static inline std::vector<s16> heard;  // the frames' sound, as the frontend's hook gets it

    void SetUp() override
    {
        Mp3::SetUp();
        if (IsSkipped() || test_discs().dir.empty()) GTEST_SKIP();
        saved_out = KesuSoundOut;
        saved_write_sound = KesuWriteSound;
        KesuOptions |= KOPT_MCD_CDDA;
        record = static_cast<u8 *>(std::calloc(MCD_STATE_SIZE, 1));
        ASSERT_EQ(cd_test_machine_insert(record), 0);
        st = mcd();
        insert_disc("drive", files().two_tone);
    }
    void TearDown() override
    {
        if (record) {
            KesuCdUnload();
            KesuExit();
            KesuHwFlags &= ~KHW_MCD;
            Kesu.rom = nullptr;
            std::free(record);
            record = nullptr;
        }
        KesuSoundOut = saved_out;
        KesuWriteSound = saved_write_sound;
        KesuSkipFrame = 0;
        Mp3::TearDown();
    }
    // name.iso, the test disc, with track as "name 02.mp3" beside it.
    void insert_disc(const std::string &name, const std::string &track)
    {
        KesuCdUnload();
        const std::string iso = files().dir + "/" + name + ".iso";
        std::filesystem::copy_file(test_discs().iso, iso, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(track, files().dir + "/" + name + " 02.mp3", std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(Insert_CD(iso.c_str(), 0), 0);
        ASSERT_EQ(st->track_count, 2);
    }
    // n frames of the machine (not drawn): the sound they made.
    std::vector<s16> machine_frames(int n)
    {
        static std::vector<s16> out(2 * (44100 / 50 + 1));
        KesuSoundOut = out.data();
        KesuWriteSound = [](int samples) {
            heard.insert(heard.end(), KesuSoundOut, KesuSoundOut + samples * ((KesuOptions & KOPT_STEREO) ? 2 : 1));
        };
        KesuSkipFrame = 1;
        heard.clear();
        for (int i = 0; i < n; i++) KesuRunFrame();
        return heard;
    }
    void command(u8 code, int lba = 0)
    {
        u8 msf[3];
        cdd_lba_to_msf(lba, msf);
        std::memset(st->s68k_regs + 0x42, 0, 10);
        st->s68k_regs[0x42] = code;
        for (int i = 0; i < 3; i++) {
            st->s68k_regs[0x44 + 2 * i] = u8(msf[i] / 10);
            st->s68k_regs[0x45 + 2 * i] = u8(msf[i] % 10);
        }
        cdd_command();
    }
    // One frame as the sound renderer sees it: mixed only while playing.
    std::vector<s32> frames(int n)
    {
        std::vector<s32> out;
        for (int i = 0; i < n; i++) {
            std::vector<s32> mix(735 * 2, 0);
            if (mcd_cdda_playing()) mp3_update(mix.data(), 735);
            for (int t = 0; t < 5; t++) cdd_tick(); // 75 Hz at 60 frames a second, roughly
            out.insert(out.end(), mix.begin(), mix.end());
        }
        return out;
    }
};

TEST_F(Mp3Drive, PlayPauseResumeSeekAndStopAsTheDriveSays)
{
    ASSERT_EQ(st->track_count, 2);
    const int start = cdd_track_start(2), length = st->toc[1].length;
    double f, rms;
    command(3, start);
    EXPECT_TRUE(mcd_cdda_playing());
    std::vector<s32> early = frames(30);
    measure(std::vector<s32>(early.begin() + 8000, early.end()), 44100, &f, &rms);
    EXPECT_NEAR(f, 500, 10);
    EXPECT_GT(mp3_get_offset(), 0);
    // Paused: nothing is mixed; resumed: from the head's place.
    command(6);
    EXPECT_FALSE(mcd_cdda_playing());
    EXPECT_EQ(mp3_get_offset(), 0);
    for (s32 v : frames(5)) ASSERT_EQ(v, 0);
    command(7);
    EXPECT_TRUE(mcd_cdda_playing());
    // Seek into the second tone: positioned, silent; play goes on from there.
    command(4, start + length * 3 / 4);
    EXPECT_FALSE(mcd_cdda_playing());
    command(3, start + length * 3 / 4);
    std::vector<s32> late = frames(30);
    measure(std::vector<s32>(late.begin() + 10000, late.end()), 44100, &f, &rms);
    EXPECT_NEAR(f, 1500, 15);
    command(1);
    EXPECT_FALSE(mcd_cdda_playing());
    // A file shorter than the position arithmetic's divisor reports 0.
    write_file(files().dir + "/tiny.mp3", "\xff\xfb\x90", 3);
    mp3_start_play((files().dir + "/tiny.mp3").c_str(), 512);
    st->scd.flags |= SCD_READING;
    st->s68k_regs[0x36] &= ~1;
    ASSERT_TRUE(mcd_cdda_playing());
    EXPECT_EQ(mp3_get_offset(), 0);
    frames(2);
}

// What a savestate stores is the position played: a start at P reports P
// until something is mixed; after a second of the track, a second's worth
// of the file (not the frame decoded ahead); so save, load and save again
// give the same bytes, and the track plays on from there.
TEST_F(Mp3Drive, TheStoredPositionIsWhatWasPlayedAndSaveLoadSaveIsTheSame)
{
    command(3, cdd_track_start(2));
    ASSERT_TRUE(mcd_cdda_playing());
    const char *track = mcd_track_path(1);
    ASSERT_NE(track, nullptr);
    for (int pos : {0, 1, 37, 511, 512, 1000, 1023}) {
        mp3_start_play(track, pos);
        EXPECT_EQ(mp3_get_offset(), pos);
    }

    mp3_start_play(track, 0);
    const size_t samples = machine_frames(60).size() / ((KesuOptions & KOPT_STEREO) ? 2 : 1);
    // 128 kbit/s: 16000 bytes a second.
    const double flen = double(std::filesystem::file_size(track));
    const double played = 1024.0 * (double(samples) / 44100 * 16000) / flen;
    const int at_second = mp3_get_offset();
    EXPECT_NEAR(at_second, played, 1.0);

    const auto hooks = std::make_tuple(areaRead, areaWrite, areaEof, areaSeek, areaClose);
    memory_file::install();
    memory_file first, second;
    ASSERT_EQ(KesuCdSaveState(&first), 0);
    machine_frames(10);
    first.pos = 0;
    ASSERT_EQ(KesuCdLoadState(&first), 0);
    EXPECT_EQ(mp3_get_offset(), at_second);
    ASSERT_EQ(KesuCdSaveState(&second), 0);
    EXPECT_TRUE(first.data == second.data) << "save, load, save";
    std::tie(areaRead, areaWrite, areaEof, areaSeek, areaClose) = hooks;

    machine_frames(30);
    EXPECT_NEAR(mp3_get_offset(), at_second + played / 2, 7.0) << "half a second on, within a frame";
}

// Through the drive's play command and the machine's frames, a 400 Hz
// track measures 400 Hz at each rate, in mono as in stereo, and a mono
// channel is as loud as a stereo one.
TEST_F(Mp3Drive, A400HzTrackIs400HzAtEveryRateInMonoAndStereo)
{
    ASSERT_FALSE(files().tone400.empty());
    insert_disc("tone", files().tone400);
    for (int rate : {44100, 22050, 11025}) {
        double stereo_rms = 0;
        for (bool stereo : {true, false}) {
            SCOPED_TRACE(::testing::Message() << rate << (stereo ? " Hz stereo" : " Hz mono"));
            KesuSoundRate = rate;
            KesuOptions = stereo ? KesuOptions | KOPT_STEREO : KesuOptions & ~KOPT_STEREO;
            KesuSoundRerate(0);
            command(3, cdd_track_start(2));
            ASSERT_TRUE(mcd_cdda_playing());
            const std::vector<s16> sound = machine_frames(60);
            const size_t channels = stereo ? 2 : 1;
            ASSERT_NEAR(double(sound.size() / channels), rate, 1.0);
            for (size_t c = 0; c < channels; c++) {
                std::vector<double> x;
                for (size_t i = size_t(rate / 5) * channels + c; i < sound.size(); i += channels) x.push_back(sound[i]);
                const double f = crossing_frequency(x, rate), level = rms(x);
                RecordProperty((std::to_string(rate) + (stereo ? "_stereo_hz" : "_mono_hz")).c_str(), std::to_string(f));
                EXPECT_NEAR(f, 400, 1.0) << "channel " << c;
                EXPECT_GT(level, 4000);
                if (stereo) {
                    stereo_rms = level;
                } else {
                    EXPECT_NEAR(level, stereo_rms, stereo_rms * 0.02);
                }
            }
        }
    }
}

}  // namespace
