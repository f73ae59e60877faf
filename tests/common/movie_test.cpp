// GMV movie replay: a movie written here from the file layout replays its
// input into the pads frame by frame through the emulation loop, sets up the
// machine it was recorded on, ends after its last frame, and what it forces
// stays out of the configuration files.

#include <cstring>

#include "common/config.h"
#include "common/loader.h"
#include "common/movie.h"
#include "core/kesu.h"
#include "psp/emu.h"
#include "psp/menu.h"
#include "tests/common/fixture.h"

namespace {

struct gmv_frame {
    u8 b0, b1, b2;  // the file's bytes, active low
    u32 pad0, pad1; // the pads they give
};

// The header of the documented layout, then the frames.
std::vector<u8> movie_file(const std::vector<gmv_frame> &frames, char version, char pads, u8 flags)
{
    std::vector<u8> m(64, 0);
    std::memcpy(m.data(), "Gens Movie TEST", 15);
    m[15] = (u8)version;
    m[20] = (u8)pads;
    m[22] = flags;
    std::memcpy(&m[24], "speed run", 9);
    for (const gmv_frame &f : frames) m.insert(m.end(), {f.b0, f.b1, f.b2});
    return m;
}

const std::vector<gmv_frame> frames = {
    {0xff, 0xff, 0xff, 0, 0},
    {0x00, 0x00, 0x00, 0xfff, 0xfff},
    {0xfe, 0xff, 0xff, KPAD_UP, 0},
    {0xef, 0xff, 0xfe, KPAD_A | KPAD_X, 0},
    {0x7f, 0xbf, 0x7f, KPAD_START, KPAD_C | KPAD_MODE},
    {0xdf, 0xf7, 0xef, KPAD_B, KPAD_RIGHT | KPAD_X},
    {0xf9, 0xfb, 0xb9, KPAD_DOWN | KPAD_LEFT | KPAD_Y | KPAD_Z, KPAD_LEFT | KPAD_Z},
    {0xbf, 0x7f, 0xd7, KPAD_C | KPAD_MODE, KPAD_START | KPAD_Y},
};

class Movie : public Files {
protected:
    void SetUp() override
    {
        Files::SetUp();
        put_rom("game.bin");
        current_config.frameskip = 0;  // every frame reads the pads
    }
};

TEST_F(Movie, ItsInputReplacesThePadsFrameByFrameUntilItEnds)
{
    put_bytes("game.bin.gmv", movie_file(frames, 'A', '6', 0));
    ASSERT_EQ(load("game.bin.gmv"), 1) << menu_error_msg;
    EXPECT_STREQ(notice_msg, "MOVIE: speed run");

    std::vector<std::pair<u32, u32>> pads;
    frame_watch_now.on_frame = [&](int) { pads.push_back({KesuPads[0], KesuPads[1]}); };
    const int extra = 3;
    run_frames((int)frames.size() + extra);

    ASSERT_EQ(pads.size(), frames.size() + extra);
    for (size_t f = 0; f < frames.size(); f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(pads[f].first, frames[f].pad0);
        EXPECT_EQ(pads[f].second, frames[f].pad1);
    }
    // After the recording the player's own (idle) pad.
    for (int f = 0; f < extra; f++) EXPECT_EQ(pads[frames.size() + f], (std::pair<u32, u32>{0, 0}));
    EXPECT_EQ(movie_data, nullptr);
    EXPECT_NE(log_text().find("END OF MOVIE.\n"), std::string::npos);
    EXPECT_TRUE(KesuOptions & KOPT_MOVIE) << "until the next load";
    ASSERT_EQ(load("game.bin"), 1);
    EXPECT_FALSE(KesuOptions & KOPT_MOVIE);
}

TEST_F(Movie, AOneFrameMovieEndsAfterItsFrame)
{
    put_bytes("game.bin.gmv", movie_file({frames[2]}, 'A', '3', 0));
    ASSERT_EQ(load("game.bin.gmv"), 1) << menu_error_msg;
    ASSERT_EQ(movie_size, 67);
    movie_frame_input();
    EXPECT_EQ(KesuPads[0], KPAD_UP);
    KesuRunFrame();
    KesuPads[0] = KPAD_B;
    movie_frame_input();
    EXPECT_EQ(movie_data, nullptr);
    EXPECT_EQ(KesuPads[0], KPAD_B) << "the frame keeps the bound keys";
    EXPECT_STREQ(notice_msg, "END OF MOVIE.");
}

TEST_F(Movie, TheHeaderChoosesThePadsAndTheMachine)
{
    struct header_case {
        char version, pads;
        u8 flags;
        bool six_button;
        s32 region;
        u8 pal;
    };
    const header_case cases[] = {
        {'A', '6', 0x80, true, 8, 1},   // recorded on a European machine
        {'A', '3', 0x00, false, 4, 0},  // on an American one
        {'9', '6', 0x80, true, 0, 0},   // before version A the flags mean nothing
    };
    for (const header_case &c : cases) {
        SCOPED_TRACE(c.version);
        put_bytes("game.bin.gmv", movie_file(frames, c.version, c.pads, c.flags));
        ASSERT_EQ(load("game.bin.gmv"), 1) << menu_error_msg;
        EXPECT_EQ((KesuOptions & KOPT_6BUTTON) != 0, c.six_button);
        EXPECT_TRUE(KesuOptions & KOPT_ACC_TIMING);
        EXPECT_TRUE(KesuOptions & KOPT_MOVIE);
        EXPECT_EQ(KesuRegionOverride, c.region);
        EXPECT_EQ(Kesu.m.pal, c.pal);
    }
}

TEST_F(Movie, WhatItForcesIsNotSavedIntoTheConfiguration)
{
    KesuOptions = 0x1c0f;  // 3-button pads, no accurate timing, region from the header
    KesuRegionOverride = 0;
    ASSERT_EQ(emu_WriteConfig(0), 1);
    // Everything after the last ROM path, which the load changes.
    auto options_of = [this](const std::string &name) {
        const std::vector<u8> file = bytes_of(name);
        return std::vector<u8>(file.begin() + 512, file.end());
    };
    const std::vector<u8> before = options_of(CONFIG_FILE_NAME);

    put_bytes("game.bin.gmv", movie_file(frames, 'A', '6', 0x80));
    ASSERT_EQ(load("game.bin.gmv"), 1) << menu_error_msg;
    ASSERT_EQ(KesuOptions & (KOPT_6BUTTON | KOPT_ACC_TIMING | KOPT_MOVIE), KOPT_6BUTTON | KOPT_ACC_TIMING | KOPT_MOVIE);
    ASSERT_EQ(KesuRegionOverride, 8);
    ASSERT_EQ(emu_WriteConfig(0), 1);
    EXPECT_EQ(options_of(CONFIG_FILE_NAME), before);
    ASSERT_EQ(emu_WriteConfig(1), 1);
    EXPECT_EQ(options_of("cfg/game.kbcfg"), before);
    // The machine keeps running the movie's way.
    EXPECT_EQ(KesuRegionOverride, 8);
    EXPECT_TRUE(KesuOptions & KOPT_6BUTTON);
}

TEST_F(Movie, ARejectedMovieLeavesNoInputBehind)
{
    put_bytes("game.bin.gmv", movie_file(frames, 'A', '3', 0));
    ASSERT_EQ(load("game.bin.gmv"), 1);
    std::vector<u8> bad = movie_file(frames, 'A', '3', 0);
    bad[0] = 'g';
    put_bytes("other.gmv", bad);
    EXPECT_EQ(load("other.gmv"), 0);
    EXPECT_STREQ(menu_error_msg, "Invalid GMV file.");
    EXPECT_EQ(movie_data, nullptr);
    EXPECT_STREQ(rom_file_name, "game.bin");
    put_bytes("other.gmv", std::vector<u8>(bad.begin(), bad.begin() + 66));
    EXPECT_EQ(load("other.gmv"), 0);
    EXPECT_STREQ(menu_error_msg, "Invalid GMV file.");
}

}  // namespace
