// morvalune-headless with the discs the tools made: each region's disc runs
// through the BIOS of its region found in the working directory, each image
// form runs, refused discs say why, and a disc's MP3 track is heard in the
// WAV file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/core/sound/signal.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/testdata.h"
#include "tests/tools/headless/headless_run.h"

namespace {

class HeadlessDisc : public ::testing::Test {
protected:
    const disc_images &discs = test_discs();
    std::string dir;
    void SetUp() override
    {
        const std::string bios = test_bios_path();
        if (discs.dir.empty() || !std::filesystem::exists(bios)) GTEST_SKIP() << "disc tools or the test BIOS missing";
        dir = discs.dir + "/headless";
        std::filesystem::create_directories(dir);
        // The test BIOS under one name of each region.
        for (const char *name : {"jp_mcd1_9112.bin", "us_scd1_9210.bin", "eu_mcd2_9303.bin"})
            std::filesystem::copy_file(bios, dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(HeadlessDisc, EachDiscRunsThroughTheBiosOfItsRegion)
{
    struct { std::string image; const char *line; } cases[] = {
        {discs.iso_japan, "Sega CD disc (ISO, Japan region), BIOS jp_mcd1_9112.bin"},
        {discs.iso, "Sega CD disc (ISO, USA region), BIOS us_scd1_9210.bin"},
        {discs.iso_europe, "Sega CD disc (ISO, Europe region), BIOS eu_mcd2_9303.bin"},
        {discs.bin, "Sega CD disc (BIN, USA region), BIOS us_scd1_9210.bin"},
        {discs.cso, "Sega CD disc (ISO, USA region), BIOS us_scd1_9210.bin"},
        {discs.zip, "Sega CD disc (ISO, USA region), BIOS us_scd1_9210.bin"},
    };
    for (const auto &c : cases) {
        const run_result r = headless(dir, "--frames 30 '" + c.image + "'");
        EXPECT_EQ(r.status, 0) << c.image << "\n" << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("frames: 30,"), std::string::npos) << r.output;
    }
}

TEST_F(HeadlessDisc, RefusedDiscsSayWhy)
{
    // No BIOS of the disc's region.
    std::filesystem::remove(dir + "/eu_mcd2_9303.bin");
    run_result r = headless(dir, "--frames 5 '" + discs.iso_europe + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no BIOS given (--bios) or found for its region"), std::string::npos) << r.output;
    // Less than a sector of data.
    FILE *f = std::fopen((dir + "/short.iso").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(discs.iso_bytes.data(), 1, 1500, f);
    std::fclose(f);
    r = headless(dir, "--frames 5 short.iso");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("refused the disc: it holds no whole data sector"), std::string::npos) << r.output;
}

// The test BIOS plays the disc's track 2 through the drive after its tests:
// the WAV holds the 400 Hz track (a made MP3 beside the disc), in stereo and
// in mono, as the program's player plays it.
TEST_F(HeadlessDisc, ADiscsMp3TrackIsHeardInTheWavInStereoAndMono)
{
    const std::string cd = dir + "/cdda";
    std::filesystem::create_directories(cd);
    std::filesystem::copy_file(discs.iso, cd + "/disc.iso", std::filesystem::copy_options::overwrite_existing);
    ASSERT_FALSE(make_sine_mp3(cd, "disc 02", 400, 44100, 10.0, 0.5, 128, false).empty()) << "sox or lame failed";
    double stereo_rms = 0;
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "stereo");
        const run_result r = headless(cd, "--bios '" + test_bios_path() + "' --rate 44100" + (mono ? " --mono" : "") +
                                              " --frames 600 --wav out.wav disc.iso");
        ASSERT_EQ(r.status, 0) << r.output;
        int channels = 0, rate = 0;
        const std::vector<s16> wav = read_wav(cd + "/out.wav", &channels, &rate);
        EXPECT_EQ(channels, mono ? 1 : 2);
        EXPECT_EQ(rate, 44100);
        ASSERT_EQ(wav.size(), size_t(600 * 735 * channels));
        // The BIOS's tests take the first seconds; the last five are the track.
        for (int c = 0; c < channels; c++) {
            std::vector<double> x;
            for (size_t i = wav.size() - size_t(5 * rate * channels) + size_t(c); i < wav.size(); i += size_t(channels))
                x.push_back(wav[i]);
            const double f = crossing_frequency(x, rate);
            RecordProperty(std::string(mono ? "mono" : "stereo") + "_hz_" + std::to_string(c), std::to_string(f));
            EXPECT_NEAR(f, 400, 0.5) << "channel " << c;
            // Half the file's amplitude (0.5 of full scale), a channel as loud
            // in mono as in stereo.
            const double level = rms(x);
            EXPECT_NEAR(level, 0.5 * 32767 / 2 / std::sqrt(2.0), 600) << "channel " << c;
            if (mono) {
                EXPECT_NEAR(level, stereo_rms, stereo_rms * 0.02);
            } else {
                stereo_rms = level;
            }
        }
    }
}

}  // namespace
