// The configuration files: the record written and read back whole, profile
// and per-game names, files of the wrong size refused, every field checked,
// a failed write that keeps the old file, and the path written at exit.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "common/config.h"
#include "common/loader.h"
#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "psp/menu.h"
#include "tests/common/fixture.h"

namespace {

// The default record; current_config stays as it is.
emu_config defaults(void)
{
    // emu_SetDefaultConfig fills the global record itself, so the running values are put aside
    // here and copied back before the defaults are returned.
    const emu_config kept = current_config;
    emu_SetDefaultConfig();
    const emu_config d = current_config;
    current_config = kept;
    return d;
}

using Config = Files;

// With 0 as the second argument the defaults are put in place before the file is tried. The return
// of 0 therefore means only that no file was read: the record is complete, and the core's own
// settings have been set from it.
TEST_F(Config, FirstStartWithoutAFileRunsOnTheDefaults)
{
    EXPECT_EQ(emu_ReadConfig(0, 0), 0);
    EXPECT_EQ(record_bytes(current_config), record_bytes(defaults()));
    EXPECT_EQ(KesuSoundRate, 22050);
    EXPECT_EQ(KesuOptions, 0x1c0fu);
    EXPECT_EQ(KesuAutoRegionOrder, 0x184);
    EXPECT_EQ(KesuCdBufferSize, 64);
    EXPECT_NE(log_text().find("emu_ReadConfig: kesuconfig.bin (failed)\n"), std::string::npos) << log_text();
}

// The file is the bare record with nothing before or after it, which is why its bytes can be
// compared directly with record_bytes.
TEST_F(Config, DefaultsWrittenAndReadBackAreByteIdentical)
{
    const emu_config d = defaults();
    ASSERT_EQ(emu_WriteConfig(0), 1);
    EXPECT_EQ(bytes_of(CONFIG_FILE_NAME), record_bytes(d));
    // The record is first written under this temporary name; none may be left behind after a
    // successful write.
    EXPECT_FALSE(exists("kesuconfig.bin.tmp"));

    // The pattern wipes what the record held during the write, so the equality below cannot come
    // from leftover values.
    std::memset(&current_config, 0x5a, sizeof current_config);
    ASSERT_EQ(emu_ReadConfig(0, 0), 1);
    EXPECT_EQ(record_bytes(current_config), record_bytes(d));
    const std::string log = log_text();
    EXPECT_NE(log.find("emu_WriteConfig: kesuconfig.bin (ok)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("emu_ReadConfig: kesuconfig.bin (ok)\n"), std::string::npos) << log;
}

// The core keeps its rate, options, region, region order and read-ahead in globals of its own.
// Writing gathers them into the record and reading hands them back, so the test sets only the
// globals and never the record's fields.
TEST_F(Config, TheCoreSettingsAreCopiedBothWays)
{
    KesuSoundRate = 44100;
    KesuOptions = 0x1c0f | KOPT_FAST_RENDERER;
    KesuRegionOverride = 8;
    // The values must be ones the reader accepts, since it replaces others with defaults: 0x418
    // comes back as it is, while an order such as 0x123 would return as 0x184.
    KesuAutoRegionOrder = 0x418;
    KesuCdBufferSize = 256;
    ASSERT_EQ(emu_WriteConfig(0), 1);
    // Every global is moved away from what was written, so each match below has to come from the
    // read.
    KesuSoundRate = 11025;
    KesuOptions = KesuRegionOverride = KesuAutoRegionOrder = KesuCdBufferSize = 0;
    ASSERT_EQ(emu_ReadConfig(0, 0), 1);
    EXPECT_EQ(current_config.sound_rate, 44100);
    EXPECT_EQ(KesuSoundRate, 44100);
    EXPECT_EQ(KesuOptions, 0x1c0f | KOPT_FAST_RENDERER);
    EXPECT_EQ(KesuRegionOverride, 8);
    EXPECT_EQ(KesuAutoRegionOrder, 0x418);
    EXPECT_EQ(KesuCdBufferSize, 256);
}

// A refused file must not leave a partial record behind. The stored frameskip of 5 and rate of
// 44100 differ from the defaults, so values taken from the file would show up in the comparison.
TEST_F(Config, AFileOfAnyOtherSizeIsRefusedAndTheValuesStand)
{
    emu_config stored = defaults();
    stored.frameskip = 5;
    stored.sound_rate = 44100;
    const std::vector<u8> whole = record_bytes(stored);
    for (size_t size : {size_t(0), size_t(600), sizeof(emu_config) - 1, sizeof(emu_config) + 1}) {
        SCOPED_TRACE(size);
        std::vector<u8> file = whole;
        // Shorter sizes cut the valid record; the longest keeps all of it and adds one zero byte,
        // so there the size alone is the ground for refusal.
        file.resize(size, 0);
        put_bytes(CONFIG_FILE_NAME, file);

        EXPECT_EQ(emu_ReadConfig(0, 0), 0);
        EXPECT_EQ(record_bytes(current_config), record_bytes(defaults()));
        EXPECT_EQ(KesuSoundRate, 22050);

        // Without the defaults first, the values held before stay.
        current_config.frameskip = 9;
        EXPECT_EQ(emu_ReadConfig(0, 1), 0);
        EXPECT_EQ(current_config.frameskip, 9);
    }
}

// One row of the table below: a change made to a default record before it is stored, and the check
// made after it is read. Some rows capture nan or inf, and a capturing lambda does not convert to
// a plain function pointer, hence std::function.
struct field_case {
    const char *what;
    std::function<void(emu_config &)> set;
    // Called after the read, so a row may also check the core's globals, as the rate and region
    // rows do.
    std::function<bool(const emu_config &)> read_back;
};

// A bad field does not refuse the file: the read still returns 1 and only that field is replaced.
// Rows just outside a limit are paired with rows on it, so read-ahead 8193 becomes 64 while 8192
// stays, and frameskip 17 becomes -1 while 16 stays.
TEST_F(Config, EveryFieldReadFromAFileIsBroughtIntoRange)
{
    // Ordered comparisons with NaN are false, so a check that only asks whether a value is too
    // small or too large would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The path row fills the whole array with letters; a length of 511 afterwards means that a NUL
    // was put at index 511. The movie row expects that bit gone and the options back at 0x1c0f, in
    // the record and in the core alike.
    const field_case cases[] = {
        {"rate 12345", [](emu_config &c) { c.sound_rate = 12345; }, [](const emu_config &c) { return c.sound_rate == 22050 && KesuSoundRate == 22050; }},
        {"rate 11025", [](emu_config &c) { c.sound_rate = 11025; }, [](const emu_config &c) { return c.sound_rate == 11025 && KesuSoundRate == 11025; }},
        {"rate 44100", [](emu_config &c) { c.sound_rate = 44100; }, [](const emu_config &c) { return c.sound_rate == 44100; }},
        {"region 3", [](emu_config &c) { c.region_override = 3; }, [](const emu_config &c) { return c.region_override == 0 && KesuRegionOverride == 0; }},
        {"region 2", [](emu_config &c) { c.region_override = 2; }, [](const emu_config &c) { return c.region_override == 2 && KesuRegionOverride == 2; }},
        {"region 16", [](emu_config &c) { c.region_override = 16; }, [](const emu_config &c) { return c.region_override == 0; }},
        {"order 0x123", [](emu_config &c) { c.region_order = 0x123; }, [](const emu_config &c) { return c.region_order == 0x184 && KesuAutoRegionOrder == 0x184; }},
        {"order 0x481", [](emu_config &c) { c.region_order = 0x481; }, [](const emu_config &c) { return c.region_order == 0x481; }},
        {"frameskip 17", [](emu_config &c) { c.frameskip = 17; }, [](const emu_config &c) { return c.frameskip == -1; }},
        {"frameskip -2", [](emu_config &c) { c.frameskip = -2; }, [](const emu_config &c) { return c.frameskip == -1; }},
        {"frameskip 16", [](emu_config &c) { c.frameskip = 16; }, [](const emu_config &c) { return c.frameskip == 16; }},
        {"read-ahead -1", [](emu_config &c) { c.cd_readahead = -1; }, [](const emu_config &c) { return c.cd_readahead == 64 && KesuCdBufferSize == 64; }},
        {"read-ahead 8193", [](emu_config &c) { c.cd_readahead = 8193; }, [](const emu_config &c) { return c.cd_readahead == 64; }},
        {"read-ahead 0", [](emu_config &c) { c.cd_readahead = 0; }, [](const emu_config &c) { return c.cd_readahead == 0; }},
        {"read-ahead 8192", [](emu_config &c) { c.cd_readahead = 8192; }, [](const emu_config &c) { return c.cd_readahead == 8192; }},
        {"scale NaN", [nan](emu_config &c) { c.scale = nan; }, [](const emu_config &c) { return c.scale == 1.2f; }},
        {"scale 0", [](emu_config &c) { c.scale = 0; }, [](const emu_config &c) { return c.scale == 1.2f; }},
        {"scale 11", [](emu_config &c) { c.scale = 11; }, [](const emu_config &c) { return c.scale == 1.2f; }},
        {"scale 0.01", [](emu_config &c) { c.scale = 0.01f; }, [](const emu_config &c) { return c.scale == 0.01f; }},
        {"hscale32 inf", [inf](emu_config &c) { c.hscale32 = inf; }, [](const emu_config &c) { return c.hscale32 == 1.56f; }},
        {"hscale40 -1", [](emu_config &c) { c.hscale40 = -1; }, [](const emu_config &c) { return c.hscale40 == 1.25f; }},
        {"hscale40 -inf", [inf](emu_config &c) { c.hscale40 = -inf; }, [](const emu_config &c) { return c.hscale40 == 1.25f; }},
        {"path without NUL", [](emu_config &c) { std::memset(c.last_rom_file, 'a', sizeof c.last_rom_file); },
         [](const emu_config &c) { return std::strlen(c.last_rom_file) == 511; }},
        {"movie bit", [](emu_config &c) { c.kesu_opt |= KOPT_MOVIE; }, [](const emu_config &c) { return c.kesu_opt == 0x1c0f && KesuOptions == 0x1c0f; }},
        {"clock 5", [](emu_config &c) { c.cpu_clock = 5; }, [](const emu_config &c) { return c.cpu_clock == 200; }},
        {"clock 4096", [](emu_config &c) { c.cpu_clock = 4096; }, [](const emu_config &c) { return c.cpu_clock == 4096; }},
        {"gamma -5", [](emu_config &c) { c.gamma = -5; }, [](const emu_config &c) { return c.gamma == 0; }},
        {"gamma 16", [](emu_config &c) { c.gamma = 16; }, [](const emu_config &c) { return c.gamma == 16; }},
        {"volume 100", [](emu_config &c) { c.volume = 100; }, [](const emu_config &c) { return c.volume == 50; }},
    };
    for (const field_case &fc : cases) {
        SCOPED_TRACE(fc.what);
        // Each row starts from a fresh default record, so one row's bad value cannot carry over
        // into the next.
        emu_config stored = defaults();
        stored.bilinear = 0;  // a field that is fine comes through
        fc.set(stored);
        put_bytes(CONFIG_FILE_NAME, record_bytes(stored));
        std::memset(&current_config, 0, sizeof current_config);
        ASSERT_EQ(emu_ReadConfig(0, 0), 1);
        EXPECT_TRUE(fc.read_back(current_config));
        EXPECT_EQ(current_config.bilinear, 0);
    }
}

// The argument of config_game_name chooses whether the profile number goes into the name; with
// profile 0 there is no number to add. The directory of the ROM path is dropped, leaving "Some
// Game".
TEST_F(Config, ProfilesAndGamesHaveTheirOwnFiles)
{
    std::snprintf(rom_file_name, sizeof rom_file_name, "ms0:/ROMS/Some Game.bin");
    EXPECT_EQ(config_game_name(true), "cfg/Some Game.kbcfg");
    config_profile = 3;
    EXPECT_EQ(config_main_name(), "kesuconfig.3.kbcfg");
    EXPECT_EQ(config_game_name(true), "cfg/Some Game.3.kbcfg");
    EXPECT_EQ(config_game_name(false), "cfg/Some Game.kbcfg");

    // Argument 0 writes the main file and 1 the game's file, both for the profile in use.
    ASSERT_EQ(emu_WriteConfig(0), 1);
    EXPECT_TRUE(exists("kesuconfig.3.kbcfg"));
    EXPECT_FALSE(exists(CONFIG_FILE_NAME));
    // A write also counts as loading: the profile just written becomes the loaded one.
    EXPECT_EQ(config_profile_loaded, 3);
    ASSERT_EQ(emu_WriteConfig(1), 1);
    EXPECT_TRUE(exists("cfg/Some Game.3.kbcfg"));

    // Without the game's file in cfg/, the one in the working directory
    // (without the profile number) is read.
    std::filesystem::remove(dir + "/cfg/Some Game.3.kbcfg");
    emu_config stored = defaults();
    // This value marks the record, so the frameskip read back tells which file was used.
    stored.frameskip = 4;
    put_bytes("Some Game.kbcfg", record_bytes(stored));
    ASSERT_EQ(emu_ReadConfig(1, 1), 1);
    EXPECT_EQ(current_config.frameskip, 4);
    EXPECT_NE(log_text().find("emu_ReadConfig: Some Game.kbcfg (ok)\n"), std::string::npos) << log_text();

    // Only a three-letter extension is cut.
    config_profile = 0;
    // ".md" has two letters and stays in the name.
    std::snprintf(rom_file_name, sizeof rom_file_name, "game.md");
    EXPECT_EQ(config_game_name(true), "cfg/game.md.kbcfg");
}

// The game's file replaces the main settings as a whole and is not merged with them: gamma ends at
// 0 from the game's record, although the main file says 2.
TEST_F(Config, APerGameFileOverridesTheMainOneForItsGameOnly)
{
    emu_config main = defaults();
    main.frameskip = 3;
    main.gamma = 2;
    put_bytes(CONFIG_FILE_NAME, record_bytes(main));
    emu_config game = defaults();
    game.frameskip = 5;
    put_bytes("cfg/game.kbcfg", record_bytes(game));
    put_rom("game.bin");
    put_rom("other.bin");
    ASSERT_EQ(emu_ReadConfig(0, 0), 1);

    ASSERT_EQ(load("game.bin"), 1) << menu_error_msg;
    EXPECT_EQ(current_config.frameskip, 5);
    EXPECT_EQ(current_config.gamma, 0);
    // The next game without a file of its own gets the main file again.
    ASSERT_EQ(load("other.bin"), 1) << menu_error_msg;
    EXPECT_EQ(current_config.frameskip, 3);
    EXPECT_EQ(current_config.gamma, 2);
}

// Loading the disc reads its settings before it is known whether the load will succeed, so a
// failure has to put back the record, the core's globals and the loaded profile number.
TEST_F(Config, ADiscWhoseBiosIsMissingLeavesTheSettingsOfTheRunningGame)
{
    put_rom("game.bin");
    ASSERT_EQ(load("game.bin"), 1) << menu_error_msg;
    const emu_config running = current_config;
    // The disc's own settings are read to choose its BIOS, then the BIOS is
    // not there.
    std::vector<u8> disc(2048, 0);
    // These 14 characters at the start of the image mark it as a Sega CD disc; the terminating NUL
    // is not copied.
    std::memcpy(disc.data(), "SEGADISCSYSTEM", 14);
    put_bytes("disc.iso", disc);
    emu_config game = defaults();
    game.frameskip = 6;
    // Region 8 selects the European BIOS, so the EU in the error message below proves that the
    // disc's own settings had been applied by then.
    game.region_override = 8;
    game.sound_rate = 11025;
    put_bytes("cfg/disc.kbcfg", record_bytes(game));
    // A number no file here was loaded under, so that a profile number changed by the failed load
    // and not put back would be noticed.
    config_profile_loaded = 4;

    EXPECT_EQ(load("disc.iso"), 0);
    EXPECT_STREQ(menu_error_msg, "no EU BIOS files found, read docs");
    EXPECT_EQ(record_bytes(current_config), record_bytes(running));
    EXPECT_EQ(KesuRegionOverride, 0);
    EXPECT_EQ(KesuSoundRate, 22050);
    EXPECT_EQ(config_profile_loaded, 4);
}

TEST_F(Config, AFailedWriteKeepsTheOldFile)
{
    ASSERT_EQ(emu_WriteConfig(0), 1);
    const std::vector<u8> before = bytes_of(CONFIG_FILE_NAME);
    // The temporary file cannot be made.
    std::filesystem::create_directory(dir + "/kesuconfig.bin.tmp");
    // The record now differs from the file, so a write that went through despite the error would
    // change the bytes compared below.
    current_config.frameskip = 7;
    EXPECT_EQ(emu_WriteConfig(0), 0);
    EXPECT_EQ(bytes_of(CONFIG_FILE_NAME), before);
    EXPECT_NE(log_text().find("emu_WriteConfig: kesuconfig.bin (failed)\n"), std::string::npos) << log_text();
}

// At exit the stored file is read, given the new path and written back. Settings changed during
// the run but not saved stay out of it: frameskip 8 is in memory, yet the file keeps 3.
TEST_F(Config, AtExitOnlyTheLastRomPathChangesAndADamagedFileIsReplacedWhole)
{
    emu_config stored = defaults();
    stored.frameskip = 3;
    put_bytes(CONFIG_FILE_NAME, record_bytes(stored));
    current_config.frameskip = 8;
    std::strcpy(current_config.last_rom_file, "ms0:/ROMS/new.bin");
    ASSERT_EQ(emu_WriteLastRom(), 1);
    emu_config expected = stored;
    std::strcpy(expected.last_rom_file, "ms0:/ROMS/new.bin");
    EXPECT_EQ(bytes_of(CONFIG_FILE_NAME), record_bytes(expected));

    std::vector<u8> damaged = record_bytes(stored);
    // With the stored record cut to 600 bytes there is nothing valid to carry over, so the running
    // record is written in full, its unsaved frameskip included.
    damaged.resize(600);
    put_bytes(CONFIG_FILE_NAME, damaged);
    current_config.frameskip = 8;
    ASSERT_EQ(emu_WriteLastRom(), 1);
    EXPECT_EQ(bytes_of(CONFIG_FILE_NAME), record_bytes(current_config));
    EXPECT_EQ(current_config.frameskip, 8);
}

}  // namespace
